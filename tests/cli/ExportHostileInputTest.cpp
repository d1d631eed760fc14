// The plug-in export given hostile project folders, settings and output folders, through the
// real program: links never carry a file in or a write out, a FIFO never stalls it, an embedded
// file never takes the place of the export's own, and every text that goes into a property list,
// preset or pipeline is one its format's parser reads. Each run has a time limit, so a hang fails.

#include "ExportSupport.h"

#include "cli/JsonResult.h"
#include "platform/FolderOwner.h"

#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/ScopedUmask.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::readFile;

namespace
{
const std::string okLine = "{\"cmd\":\"export-plugin\",\"ok\":true,\"type\":3}";
const std::string failedLine = "{\"cmd\":\"export-plugin\",\"ok\":false,\"type\":3";

// Runs of the folder's program end after a minute at most (exit code 124).
void limitRunTime(ExportFolder& fx)
{
    const fs::path wrapper = fx.cli.folder() / "timed-program";
    std::ofstream(wrapper) << "#!/bin/sh\nexec timeout 60 '" << WB_CLI_BINARY << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    fx.cli.useBinary(wrapper);
}

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under the folders whose bytes are these.
std::vector<std::string> filesHolding(const std::vector<fs::path>& folders, const std::string& bytes)
{
    std::vector<std::string> found;
    for (const fs::path& folder : folders)
        for (const std::string& file : filesUnder(folder))
            if (readFile(folder / file) == bytes)
                found.push_back((folder / file).string());
    return found;
}

const char* plistCheck = "import plistlib,sys\n"
                         "for f in sys.argv[1:]:\n"
                         "    plistlib.load(open(f,'rb'))\n"
                         "print('parsed', len(sys.argv)-1)\n";
} // namespace

TEST(ExportHostileInput, SkinImagesComeOnlyFromInsideTheDocumentsSkinFolder)
{
    // The document is kept in a home folder, beside the user's key.
    struct Case
    {
        const char* name;
        bool link;
        const char* target; // relative to the skin folder, for a link
        bool exported;
    };
    const std::vector<Case> cases{
        {"a file in the skin folder", false, "", true},
        {"a link to a file of the skin folder", true, "art/bg.png", true},
        {"a link to the key in the home folder", true, "../.ssh/id_rsa", false},
        {"a link to a file of the document's folder", true, "../art/bg.png", false},
        {"a link to a file outside", true, "../../secret.png", false},
        {"a link to a file outside, by its absolute path", true, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        const fs::path home = fx.cli.folder() / "home";
        fs::create_directories(home);
        fx.makeSong("home/doc.wirebench");
        const std::string secret = "-----BEGIN PRIVATE KEY----- not to be shipped";
        const std::string art = "background art";
        write(fx.cli.folder() / "secret.png", secret);
        write(home / ".ssh" / "id_rsa", secret);
        write(home / "art" / "bg.png", art);
        const fs::path skin = home / "doc.skin";
        write(skin / "art" / "bg.png", art);
        if (!c.link)
            write(skin / "background.png", art);
        else if (*c.target)
            fs::create_symlink(c.target, skin / "background.png");
        else
            fs::create_symlink(fx.cli.folder() / "secret.png", skin / "background.png");

        const auto result = fx.run({"--load", "home/doc.wirebench", "--autosavevst3", "--dump", "d.json"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
        EXPECT_TRUE(filesHolding({fx.bundle(), fx.component()}, secret).empty());
        for (const fs::path& resources : {fx.bundle() / "Resources", fx.component() / "Resources"})
        {
            EXPECT_EQ(fs::exists(resources / "PSS__background.png"), c.exported) << resources;
            if (c.exported)
            {
                EXPECT_EQ(readFile(resources / "PSS__background.png"), art);
            }
        }
    }
}

TEST(ExportHostileInput, TheDocumentsSkinFolderAsALinkToElsewhereBringsNothingIn)
{
    ExportFolder fx;
    limitRunTime(fx);
    fs::create_directories(fx.cli.folder() / "project");
    fx.makeSong("project/doc.wirebench");
    const std::string secret = "id_rsa bytes";
    write(fx.cli.folder() / "home" / ".ssh" / "background.png", secret);
    fs::create_directory_symlink(fx.cli.folder() / "home" / ".ssh", fx.cli.folder() / "project" / "doc.skin");

    const auto result = fx.run({"--load", "project/doc.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_NE(result.exitCode, 124) << "the export did not end";
    EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
    EXPECT_TRUE(filesHolding({fx.bundle(), fx.component()}, secret).empty());
}

TEST(ExportHostileInput, ImagesNamedByAbsolutePathsNeverLeaveTheirSkinFolders)
{
    // A module's GUI may register any path; here each names one file by its absolute path. The
    // document is kept in a home folder, beside the user's key; it is loaded by a relative and by
    // an absolute path.
    for (const bool absoluteLoad : {false, true})
    {
        SCOPED_TRACE(absoluteLoad ? "loaded by its absolute path" : "loaded by a relative path");
        ExportFolder fx;
        limitRunTime(fx);
        const fs::path modules = fx.cli.folder() / "modules";
        fs::create_directories(modules);
        fs::copy(wbtest::builtTestPlugin("Image.wbm"), modules / "Image.wbm");
        fx.cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                              "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
        const fs::path home = fx.cli.folder() / "home";
        const fs::path skins = fx.documents() / "Wirebench Projects" / "skins";
        const std::string secret = "-----BEGIN PRIVATE KEY----- not to be shipped";
        const std::string art = "knob art";
        write(home / ".ssh" / "id_rsa", secret);
        write(fx.cli.folder() / "secret.png", secret);
        write(home / "doc.skin" / "knob.png", art);
        fs::create_directory_symlink(home / ".ssh", home / "doc.skin" / "keys");

        const fs::path knob = home / "doc.skin" / "knob.png";
        const fs::path throughDocumentSkin = home / "doc.skin" / "keys" / "id_rsa";
        const fs::path throughSkin = skins / "evil" / "id_rsa";
        const fs::path outside = fx.cli.folder() / "secret.png";
        std::vector<std::string> make;
        int number = 0;
        for (const fs::path& image : {knob, throughDocumentSkin, throughSkin, outside})
        {
            const std::string as = "i" + std::to_string(++number);
            make.insert(make.end(),
                        {"--add-module", "WBT Image", "--as", as, "--set-pin", "$" + as + ":Image", image.string()});
        }
        for (int i = 1; i <= number; ++i)
            make.insert(make.end(), {"--select", "$i" + std::to_string(i)});
        make.push_back("--containerise");
        ASSERT_NO_FATAL_FAILURE(
            fx.makeDocument("home/doc.wirebench", make,
                            {{"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}, {"vst_version", "1.2.3"}}));
        // The skins are installed by the first run; one of them leads out of the skins folder.
        ASSERT_TRUE(fs::is_directory(skins / "default"));
        fs::create_directory_symlink(home / ".ssh", skins / "evil");

        const std::string document = absoluteLoad ? (home / "doc.wirebench").string() : "home/doc.wirebench";
        const auto result = fx.run({"--load", document, "--autosavevst3", "--dump", "d.json"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
        EXPECT_TRUE(filesHolding({fx.bundle(), fx.component()}, secret).empty()) << result.out;
        EXPECT_EQ(filesHolding({fx.bundle(), fx.component()}, art).size(), 2u) << result.out;
        for (const fs::path& linked : {throughDocumentSkin, throughSkin})
            EXPECT_NE(result.out.find("Not exported (a link out of its skin folder): " + linked.string()),
                      std::string::npos)
                << result.out;
        EXPECT_NE(result.out.find("Not exported (outside the skin, document and program folders): " + outside.string()),
                  std::string::npos)
            << result.out;
    }
}

TEST(ExportHostileInput, APresetsFolderWithFifosSubFoldersAndLinksOutExportsTheGoodPresets)
{
    ExportFolder fx;
    limitRunTime(fx);
    fx.makeSong();
    const fs::path presets = fx.cli.folder() / "p";
    const fs::path outside = fx.cli.folder() / "outside";
    fs::create_directories(presets);
    write(outside / "Far.xmlpreset", "<Preset name=\"Far\"/>\n");
    write(presets / "Good.xmlpreset", "<Preset name=\"Good\"/>\n");
    write(presets / "Pad.xmlpreset", "<Preset name=\"Pad\"/>\n");
    // A link that stays in the folder is a preset like any other.
    fs::create_symlink("Good.xmlpreset", presets / "Alias.xmlpreset");

    const std::string notRegular = "not a regular file";
    const std::string linkOut = "a link to a file outside the presets folder";
    const std::vector<std::pair<std::string, std::string>> passedOver{
        {"x.xmlpreset", notRegular},   {"y.vstpreset", notRegular},     {"z.aupreset", notRegular},
        {"Sub.xmlpreset", notRegular}, {"Sub.vstpreset", notRegular},   {"Sub.aupreset", notRegular},
        {"Linked.xmlpreset", linkOut}, {"Absolute.xmlpreset", linkOut},
    };
    for (const char* fifo : {"x.xmlpreset", "y.vstpreset", "z.aupreset"})
        ASSERT_EQ(::mkfifo((presets / fifo).c_str(), 0600), 0);
    for (const char* folder : {"Sub.xmlpreset", "Sub.vstpreset", "Sub.aupreset"})
        write(presets / folder / "Inner.xmlpreset", "<Preset name=\"Inner\"/>\n");
    fs::create_symlink("../outside/Far.xmlpreset", presets / "Linked.xmlpreset");
    fs::create_symlink(outside / "Far.xmlpreset", presets / "Absolute.xmlpreset");

    const auto result = fx.run({"Song.wirebench", "--autosavepresets", presets.string(), "--autosavevst3"});
    ASSERT_NE(result.exitCode, 124) << "the export did not end";
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
    const fs::path vst3Presets = fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth";
    EXPECT_EQ(filesUnder(vst3Presets),
              (std::vector<std::string>{"Alias.vstpreset", "Good.vstpreset", "Pad.vstpreset"}));
    EXPECT_EQ(filesUnder(fx.macExport() / "Presets" / "Wirebench" / "My Synth"),
              (std::vector<std::string>{"Alias.aupreset", "Good.aupreset", "Pad.aupreset"}));
    for (const auto& [name, reason] : passedOver)
        EXPECT_NE(result.out.find("Preset not exported, " + reason + ": " + (presets / name).string()),
                  std::string::npos)
            << name << "\n"
            << result.out;
}

TEST(ExportHostileInput, PresetsTooLargeOrLinkedOutOfTheFolderAreRefusedWithAReason)
{
    ExportFolder fx;
    limitRunTime(fx);
    fx.makeSong();
    const fs::path presets = fx.cli.folder() / "p";
    fs::create_directories(presets);
    write(presets / "Good.xmlpreset", "<Preset name=\"Good\"/>\n");
    write(fx.cli.folder() / "secret.txt", "private notes");
    fs::create_symlink(fx.cli.folder() / "secret.txt", presets / "Linked.xmlpreset");
    // A sparse file: its size is what counts, not its bytes.
    for (const char* huge : {"Huge.xmlpreset", "Huge.vstpreset"})
    {
        write(presets / huge, std::string(huge) == "Huge.xmlpreset" ? "<Preset/>" : "VST3");
        fs::resize_file(presets / huge, 200u << 20);
    }

    const auto result = fx.run({"Song.wirebench", "--autosavepresets", presets.string(), "--autosavevst3"});
    ASSERT_NE(result.exitCode, 124) << "the export did not end";
    EXPECT_EQ(filesUnder(fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth"),
              std::vector<std::string>{"Good.vstpreset"});
    for (const char* huge : {"Huge.xmlpreset", "Huge.vstpreset"})
        EXPECT_NE(result.out.find("Preset not exported, larger than any preset (16 MB at most): " +
                                  (presets / huge).string()),
                  std::string::npos)
            << huge << "\n"
            << result.out;
    EXPECT_NE(result.out.find("Preset not exported, a link to a file outside the presets folder: " +
                              (presets / "Linked.xmlpreset").string()),
              std::string::npos)
        << result.out;
}

TEST(ExportHostileInput, AnEmbeddedFileNamedLikeOneOfTheExportsOwnIsRefused)
{
    for (const char* name : {"dsp.wb.xml", "factory.wb.xml", "gui.wb.json", "database.wb.xml", "parameters.wb.xml",
                             "License.txt", "DSP.WB.XML", "sub/factory.wb.xml"})
    {
        SCOPED_TRACE(name);
        ExportFolder fx;
        limitRunTime(fx);
        fx.makeSong("Song.wirebench", {{"vst_embedded_file_list", name}});
        write(fx.cli.folder() / name, "the user's own text");
        const auto before = filesUnder(fx.documents());
        const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(failedLine + ",\"error\":" +
                                  jsonQuote("Can't embed \"" + std::string(name) +
                                            "\" in the plugin: the export writes its own file of that name.") +
                                  "}"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(filesUnder(fx.documents()), before);
        EXPECT_TRUE(filesUnder(fx.vst3()).empty());
    }
}

TEST(ExportHostileInput, SettingsACharacterTheFilesCannotHoldAreRefusedBeforeAnythingIsWritten)
{
    for (const char* setting : {"vst_copyright", "vst_website", "vst_4char_id", "vst_dll_name", "vst_product"})
        for (const std::string text : {"a\001b", "a\357\277\276b", "a\357\277\277b"})
            for (const char* kind : {"--autosavevst3", "--autosavejuce"})
            {
                SCOPED_TRACE(std::string(setting) + " " + kind + " " + text);
                ExportFolder fx;
                limitRunTime(fx);
                fs::create_directories(fx.cli.folder() / "X" / "WB_Project");
                fx.makeSong("X/WB_Project/Song.wirebench", {{setting, text}});
                const auto before = filesUnder(fx.documents());
                const auto result = fx.run({"X/WB_Project/Song.wirebench", kind, "--dump", "d.json"});
                EXPECT_EQ(result.exitCode, 1) << result.out;
                EXPECT_NE(result.out.find("Can't export the plugin: " + std::string(setting) +
                                          " can't be written into the plugin's files"),
                          std::string::npos)
                    << result.out;
                EXPECT_EQ(filesUnder(fx.documents()), before);
                EXPECT_TRUE(filesUnder(fx.vst3()).empty());
                EXPECT_FALSE(fs::exists(fx.cli.folder() / "X" / "pipelines"));
                EXPECT_FALSE(fs::exists(fx.cli.folder() / "X" / "Resources"));
            }
}

TEST(ExportHostileInput, PresetTextsTheFilesCannotHoldAreRefusedAndEveryWrittenPresetParses)
{
    ExportFolder fx;
    limitRunTime(fx);
    fx.makeSong();
    const fs::path presets = fx.cli.folder() / "p";
    const std::vector<std::pair<std::string, std::string>> bad{
        {"Control", "<Preset name=\"a\001b\"/>"},
        {"NonCharacter", "<Preset name=\"a\357\277\276b\"/>"},
        {"Nul", std::string("<Preset name=\"a\0b\"/>", 20)},
        {"NotUtf8", "<Preset name=\"a\377b\"/>"},
        {"Surrogate", "<Preset name=\"a\355\240\200b\"/>"},
        {"ReferenceOutOfRange", "<Preset name=\"a&#x110000;b\"/>"},
        {"ReferenceToControl", "<Preset name=\"a&#1;b\"/>"},
    };
    for (const auto& [name, text] : bad)
        write(presets / (name + ".xmlpreset"), text);
    write(presets / "Good.xmlpreset", "<Preset name=\"caf\xC3\xA9 &#xE9; &amp; \xF0\x9F\x8E\xB9\"/>\n");

    const auto result = fx.run({"Song.wirebench", "--autosavepresets", presets.string(), "--autosavevst3"});
    ASSERT_NE(result.exitCode, 124) << "the export did not end";
    EXPECT_EQ(result.exitCode, 1) << result.out;
    for (const auto& [name, text] : bad)
    {
        EXPECT_NE(result.out.find("Preset not exported, "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find((presets / (name + ".xmlpreset")).string()), std::string::npos) << name;
    }
    const fs::path vst3Presets = fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth";
    const fs::path auPresets = fx.macExport() / "Presets" / "Wirebench" / "My Synth";
    EXPECT_EQ(filesUnder(vst3Presets), std::vector<std::string>{"Good.vstpreset"});
    EXPECT_EQ(filesUnder(auPresets), std::vector<std::string>{"Good.aupreset"});
    EXPECT_TRUE(wbtest::xmllintAccepts(auPresets / "Good.aupreset"));
    EXPECT_EQ(exporttest::python(plistCheck, {(auPresets / "Good.aupreset").string()}), "parsed 1\n");
    // The export answered false: no bundle was put in place.
    EXPECT_FALSE(fs::exists(fx.bundle()));
    EXPECT_FALSE(fs::exists(fx.component()));
}

TEST(ExportHostileInput, APresetCountPastTheProgramsEndsPromptly)
{
    ExportFolder fx;
    limitRunTime(fx);
    fx.makeSong("Song.wirebench", {{"vst_preset_count", "2147483647"}});
    const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_NE(result.exitCode, 124) << "the export did not end";
    EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
    EXPECT_EQ(filesUnder(fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth"),
              std::vector<std::string>{"Init.vstpreset"});
}

// Another user's links in the output folders, to what is not theirs: one at a folder the export
// walks through refuses the export with a line naming it, one at a file is replaced by the file,
// one where a built folder goes is in the way; nothing is written or deleted where they lead.
TEST(ExportHostileInput, AnotherUsersLinksInTheOutputFoldersLeadNowhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user are made as root";
    constexpr uid_t nobody = 65534;
    enum class Outcome
    {
        refused,  // the walk's line names the link; the export fails
        inTheWay, // a built folder goes there: the export fails
        replaced, // the new file takes the link's place; the export answers ok
    };
    struct Case
    {
        const char* name;
        const char* kind;
        // Where the link goes, below the run's folder; it points at "outside".
        std::string link;
        bool linkIsFolder;
        Outcome outcome;
    };
    const std::vector<Case> cases{
        {"the VST3 bundle folder", "--autosavevst3", "vst3/My Synth.vst3", true, Outcome::refused},
        {"the Mac export folder", "--autosavevst3", "documents/Wirebench Projects/Mac Export", true, Outcome::refused},
        {"the component", "--autosavevst3", "documents/Wirebench Projects/Mac Export/My Synth.component", true,
         Outcome::inTheWay},
        {"the export log", "--autosavevst3", "documents/Wirebench Projects/Mac Export/export_log.txt", false,
         Outcome::replaced},
        {"a preset", "--autosavevst3", "documents/VST3 Presets/Wirebench/My Synth/Init.vstpreset", false,
         Outcome::replaced},
        {"an AU preset", "--autosavevst3",
         "documents/Wirebench Projects/Mac Export/Presets/Wirebench/My Synth/Init.aupreset", false, Outcome::replaced},
        {"the JUCE resources folder", "--autosavejuce", "X/Resources", true, Outcome::inTheWay},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        fs::create_directories(fx.cli.folder() / "X" / "WB_Project");
        fx.makeSong("X/WB_Project/Song.wirebench");
        const fs::path outside = fx.cli.folder() / "outside";
        const std::string kept = "must stay";
        if (c.linkIsFolder)
        {
            write(outside / "Contents" / "keep.txt", kept);
            write(outside / "keep.txt", kept);
        }
        else
            write(outside, kept);
        const fs::path link = fx.cli.folder() / c.link;
        fs::create_directories(link.parent_path());
        fs::create_symlink(outside, link);
        ASSERT_EQ(::lchown(link.c_str(), nobody, nobody), 0);

        const auto result = fx.run({"X/WB_Project/Song.wirebench", c.kind, "--dump", "d.json"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        switch (c.outcome)
        {
        case Outcome::refused:
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_NE(result.out.find("Not followed: the link " + link.string() + " (to " + outside.string() +
                                      ") belongs to another user and leads to what is not theirs."),
                      std::string::npos)
                << result.out;
            EXPECT_TRUE(fs::is_symlink(link));
            break;
        case Outcome::inTheWay:
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_NE(result.out.find(c.link + " : a file of that name is in the way"), std::string::npos)
                << result.out;
            EXPECT_TRUE(fs::is_symlink(link));
            break;
        case Outcome::replaced:
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_FALSE(fs::is_symlink(link));
            EXPECT_TRUE(fs::is_regular_file(link));
            break;
        }
        if (c.linkIsFolder)
        {
            EXPECT_EQ(filesUnder(outside), (std::vector<std::string>{"Contents/keep.txt", "keep.txt"}));
        }
        else
        {
            EXPECT_EQ(readFile(outside), kept);
        }
    }
}

// A stranger put a file or a link first at a name an export writes or makes a folder at, in folders
// the runner owns that every user may reach and write (a hand-over made at umask 000: 0777, not
// sticky): the user's
// run and root's refuse it with a line naming the stranger and that the folder's owner may remove
// it. Nothing of the stranger's is written in place, nothing is written where their link leads,
// and a JUCE project missing a source is not made complete.
TEST(ExportHostileInput, AStrangersEntryAtAFileTheExportWritesIsRefusedNamingThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's files are made as root";
    constexpr uid_t user = 4242;
    constexpr uid_t stranger = 65534;
    const std::string project = "Wirebench Projects/JUCE_Export/Song/";
    struct Case
    {
        const char* name;
        uid_t runAs; // 0: root
        const char* kind;
        std::string planted; // below the documents folder
        bool link;           // a link to a file in the stranger's own folder, else a 0666 file
        bool exportFails;    // else only start-up's line (the version file) says it
    };
    const std::vector<Case> cases{
        {"a user, the resource version file", user, "--autosavevst3", "Wirebench Projects/.resource_version", false,
         false},
        {"a user, the export log", user, "--autosavevst3", "Wirebench Projects/Mac Export/export_log.txt", false, true},
        {"a user, a source of the project", user, "--autosavejuce", project + "Source/ExtraModules.cpp", false, true},
        {"a user, a pipeline of the project", user, "--autosavejuce", project + "pipelines/P_00.yml", false, true},
        {"root, the export log", 0, "--autosavevst3", "Wirebench Projects/Mac Export/export_log.txt", false, true},
        {"root, a link at the resource version file", 0, "--autosavevst3", "Wirebench Projects/.resource_version", true,
         false},
        {"root, a link at a source of the project", 0, "--autosavejuce", project + "Source/ExtraModules.cpp", true,
         true},
        // A file at a folder's name, named as a folder of the stranger's there is.
        {"a user, a file at the Mac export folder", user, "--autosavevst3", "Wirebench Projects/Mac Export", false,
         true},
        {"root, a file at the JUCE export folder", 0, "--autosavejuce", "Wirebench Projects/JUCE_Export", false, true},
        {"a user, a file at the project's resources folder", user, "--autosavejuce", project + "Resources", false,
         true},
    };
    const std::string strangerName = wb::platform::shownUserName(stranger);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wbtest::ScopedUmask mask(022);
        ExportFolder fx;
        limitRunTime(fx);
        ASSERT_EQ(::chmod((fx.cli.folder() / "timed-program").c_str(), 0755), 0); // the user runs it too
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        const fs::path documents = fx.cli.folder() / "docs";
        const fs::path planted = documents / c.planted;
        // Every folder on the way the runner's, as an earlier export at umask 000 left them.
        fs::create_directories(planted.parent_path());
        for (fs::path folder = planted.parent_path(); folder != fx.cli.folder().path(); folder = folder.parent_path())
        {
            ASSERT_EQ(::chown(folder.c_str(), c.runAs, c.runAs), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        }
        const fs::path theirs = fx.cli.folder() / "theirs" / "file";
        write(theirs, "STRANGER");
        ASSERT_EQ(::chown(theirs.parent_path().c_str(), stranger, stranger), 0);
        ASSERT_EQ(::chown(theirs.c_str(), stranger, stranger), 0);
        if (c.link)
            fs::create_symlink(theirs, planted);
        else
        {
            write(planted, "STRANGER");
            ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
        }
        ASSERT_EQ(::lchown(planted.c_str(), stranger, stranger), 0);
        const fs::path vst3 = fx.cli.folder() / "own-vst3";
        const fs::path home = fx.cli.folder() / "home";
        for (const fs::path& folder : {vst3, home})
        {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), c.runAs, c.runAs), 0);
        }
        if (c.runAs != 0)
            fx.cli.runAs(c.runAs, c.runAs);
        const auto result =
            fx.cli.run({"Song.wirebench", c.kind}, {},
                       {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
                        "WIREBENCH_DOCUMENTS_DIR=" + documents.string(), "WIREBENCH_VST3_DIR=" + vst3.string()});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        if (c.exportFails)
        {
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_NE(result.out.find("{\"cmd\":\"export-plugin\",\"ok\":false"), std::string::npos) << result.out;
        }
        EXPECT_NE(result.out.find(planted.string() + ": it belongs to " + strangerName + ", and its folder \"" +
                                  planted.parent_path().string() + "\" may be reached and written by every user"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(", or " + wb::platform::shownUserName(c.runAs) +
                                  ", the owner of that folder, which is not sticky, may remove it"),
                  std::string::npos)
            << result.out;
        struct stat status = {};
        ASSERT_EQ(::lstat(planted.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, stranger);
        EXPECT_EQ(S_ISLNK(status.st_mode), c.link);
        EXPECT_EQ(readFile(c.link ? theirs : planted), "STRANGER");
        EXPECT_EQ(filesUnder(theirs.parent_path()), std::vector<std::string>{"file"});
        if (std::string(c.kind) == "--autosavejuce")
        {
            EXPECT_FALSE(fs::exists(documents / project / "CMakeLists.txt"));
        }
    }
}

// What a stranger leaves in a JUCE project that every user may write (an earlier export at umask
// 000) is never taken in by the next export of the project's owner or of root: a link in the earlier
// `Resources` is never written through nor carried over, a file or folder there never becomes the
// runner's, a file under `Source` or `pipelines` of a complete project never stays in its build;
// each is refused naming the stranger, and the earlier project stays as it was. The runner's own
// link there is replaced by the file the export writes, never written through.
TEST(ExportHostileInput, WhatAStrangerLeavesInTheEarlierJuceProjectIsNeverTakenIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's files are made as root";
    constexpr uid_t user = 4242;
    constexpr uid_t stranger = 65534;
    enum class Planted
    {
        linkToPrivate, // a link to the runner's private file
        file,
        folder, // holding a file
    };
    const struct
    {
        const char* name;
        uid_t runAs; // 0: root
        const char* planted;
        Planted kind;
        uid_t owner; // of what is planted
    } cases[] = {
        {"a user, a link at the resources' build list", user, "Resources/CMakeLists.txt", Planted::linkToPrivate,
         stranger},
        {"root, a link at a data file of the resources", 0, "Resources/dsp.wb.xml", Planted::linkToPrivate, stranger},
        {"a user, a presets folder in the resources", user, "Resources/presets", Planted::folder, stranger},
        {"root, a file in the resources", 0, "Resources/extra.cmake", Planted::file, stranger},
        {"a user, a source of the complete project", user, "Source/ExtraModules.cpp", Planted::file, stranger},
        {"root, a pipeline of the complete project", 0, "pipelines/P_01.yml", Planted::file, stranger},
        {"a user's own link at the resources' build list", user, "Resources/CMakeLists.txt", Planted::linkToPrivate,
         user},
    };
    const std::string strangerName = wb::platform::shownUserName(stranger);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        ASSERT_EQ(::chmod((fx.cli.folder() / "timed-program").c_str(), 0755), 0); // the user runs it too
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        const fs::path home = fx.cli.folder() / "home";
        const fs::path documents = home / "docs";
        const fs::path secret = home / "private" / "secret.txt";
        write(secret, "the runner's own line\n");
        fs::create_directories(documents);
        for (const fs::path& entry : {home, documents, secret.parent_path(), secret})
            ASSERT_EQ(::chown(entry.c_str(), c.runAs, c.runAs), 0);
        ASSERT_EQ(::chmod(secret.parent_path().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(documents.c_str(), 0777), 0);
        if (c.runAs != 0)
            fx.cli.runAs(c.runAs, c.runAs);
        const auto exportProject = [&](mode_t umask)
        {
            const wbtest::ScopedUmask mask(umask);
            return fx.cli.run({"Song.wirebench", "--autosavejuce"}, {},
                              {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
                               "WIREBENCH_DOCUMENTS_DIR=" + documents.string()});
        };
        const auto first = exportProject(0);
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        const fs::path project = documents / "Wirebench Projects" / "JUCE_Export" / "Song";
        const fs::path planted = project / c.planted;
        ASSERT_TRUE(fs::is_regular_file(project / "CMakeLists.txt")); // complete
        std::error_code ec;
        fs::remove(planted, ec);
        switch (c.kind)
        {
        case Planted::linkToPrivate:
            fs::create_symlink(secret, planted);
            break;
        case Planted::file:
            write(planted, "STRANGER\n");
            break;
        case Planted::folder:
            write(planted / "Evil.xmlpreset", "STRANGER\n");
            ASSERT_EQ(::chown((planted / "Evil.xmlpreset").c_str(), c.owner, c.owner), 0);
            break;
        }
        ASSERT_EQ(::lchown(planted.c_str(), c.owner, c.owner), 0);
        const std::string resourcesList = readFile(project / "Resources" / "CMakeLists.txt");

        const auto result = exportProject(022);
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_EQ(readFile(secret), "the runner's own line\n");
        if (c.owner != stranger)
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted))) << "the export's own file replaced the link";
            EXPECT_NE(readFile(planted), "the runner's own line\n");
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find("\"cmd\":\"export-plugin\",\"ok\":false"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Can't export the JUCE project: " + planted.string() + ": it belongs to " +
                                  strangerName + ", and its folder \"" + planted.parent_path().string() +
                                  "\" may be reached and written by every user"),
                  std::string::npos)
            << result.out;
        // The earlier project as it was: the stranger's entry theirs, nothing of it listed anew.
        struct stat status = {};
        ASSERT_EQ(::lstat(planted.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, stranger);
        EXPECT_EQ(readFile(project / "Resources" / "CMakeLists.txt"), resourcesList);
        EXPECT_EQ(filesHolding({project}, "STRANGER\n").size(), c.kind == Planted::linkToPrivate ? 0u : 1u);
    }
}

// Root's JUCE project every user may write (root's first export at umask 000), whose `Resources` a
// stranger moved aside and replaced by a folder of his own: root's export carries nothing of his
// folder over (his link is never written through, his files never become root's) and says truly
// that his folder and the files in it were removed.
TEST(ExportHostileInput, AStrangersFolderAtRootsResourcesIsNotCarriedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's files are made as root";
    constexpr uid_t stranger = 65534;
    ExportFolder fx;
    limitRunTime(fx);
    fx.makeSong();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0); // every user may reach the project
    const fs::path home = fx.cli.folder() / "home";
    const fs::path documents = home / "docs";
    const fs::path secret = home / "private" / "secret.txt";
    write(secret, "root's own line\n");
    fs::create_directories(documents);
    ASSERT_EQ(::chmod(secret.parent_path().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(documents.c_str(), 0777), 0);
    const auto exportProject = [&](mode_t umask)
    {
        const wbtest::ScopedUmask mask(umask);
        return fx.cli.run({"Song.wirebench", "--autosavejuce"}, {},
                          {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
                           "WIREBENCH_DOCUMENTS_DIR=" + documents.string()});
    };
    ASSERT_EQ(exportProject(0).exitCode, 0);
    const fs::path project = documents / "Wirebench Projects" / "JUCE_Export" / "Song";
    const fs::path resources = project / "Resources";
    fs::rename(resources, project / ".moved");
    fs::create_directories(resources / "presets");
    fs::create_symlink(secret, resources / "dsp.wb.xml");
    write(resources / "presets" / "evil.xmlpreset", "STRANGER\n");
    for (const fs::path& entry :
         {resources, resources / "dsp.wb.xml", resources / "presets", resources / "presets" / "evil.xmlpreset"})
        ASSERT_EQ(::lchown(entry.c_str(), stranger, stranger), 0);

    const auto result = exportProject(022);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(readFile(secret), "root's own line\n");
    EXPECT_FALSE(fs::exists(resources / "presets"));
    EXPECT_EQ(readFile(resources / "CMakeLists.txt").find("evil"), std::string::npos);
    struct stat status = {};
    ASSERT_EQ(::lstat((resources / "dsp.wb.xml").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_NE(
        result.out.find(resources.string() + " was " + wb::platform::shownUserName(stranger) + "'s and is now root's"),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(wb::platform::shownUserName(stranger) + "'s folder and the files in it were removed"),
              std::string::npos)
        << result.out;
}

// Another user's link met in the document's skin folder (at the folder, or at a file in it) that
// leads to what is not theirs gives the plug-in nothing of it: the export fails, naming the link,
// and places no bundle. One to what is theirs is followed, and the skin travels.
TEST(ExportHostileInput, AnotherUsersSkinLinkTheRuleDoesNotFollowFailsTheExportNamingIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user are made as root";
    constexpr uid_t nobody = 65534;
    struct Case
    {
        const char* name;
        const char* link;   // below the run's folder
        const char* target; // below the run's folder
        const char* styles; // below the run's folder: the global.txt it leads to
        bool theirs;        // the target and that file belong to the link's owner
    };
    const Case cases[] = {
        {"the skin folder, to a folder not theirs", "Song.skin", "outside", "outside/global.txt", false},
        {"the skin's global.txt, to a file beside it not theirs", "Song.skin/global.txt", "Song.skin/styles.txt",
         "Song.skin/styles.txt", false},
        {"the skin folder, to a folder of theirs", "Song.skin", "outside", "outside/global.txt", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        fx.makeSong();
        const fs::path target = fx.cli.folder() / c.target;
        const fs::path styles = fx.cli.folder() / c.styles;
        write(styles, "FONT_CATEGORY linkedskin\nfont-size 9\n");
        ASSERT_EQ(::chmod(styles.c_str(), 0600), 0);
        if (c.theirs)
        {
            for (const fs::path& entry : {target, styles})
                ASSERT_EQ(::chown(entry.c_str(), nobody, nobody), 0);
        }
        const fs::path link = fx.cli.folder() / c.link;
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), nobody, nobody), 0);

        const auto result = fx.run({(fx.cli.folder() / "Song.wirebench").string(), "--autosavevst3"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        if (c.theirs)
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_NE(readFile(fx.bundle() / "Resources" / "PSS__global.txt").find("\"linkedskin\""), std::string::npos)
                << result.out;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(failedLine + ",\"error\":\"Can't export the document's skin folder: the link " +
                                  link.string() + " (to " + target.string() +
                                  ") belongs to another user and leads to what is not theirs"),
                  std::string::npos)
            << result.out;
        EXPECT_FALSE(fs::exists(fx.vst3() / "My Synth.vst3")) << result.out;
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// The program's skin folders hold what start-up installs there and the user's own files. In a
// documents tree every user may write, a stranger's file there (a skin image, the skin's text
// styles) is never used nor exported: the export fails naming them, and nothing of theirs reaches
// the bundle or the component. The user's own file in such a folder travels as ever.
TEST(ExportHostileInput, AStrangersFileInTheProgramsSkinFoldersIsNeverExported)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's files are made as root";
    constexpr uid_t nobody = 65534;
    const struct
    {
        const char* name;
        const char* planted; // the stranger's file in the default skin; none: the user's own image only
    } cases[] = {
        {"the user's own image", nullptr},
        {"a stranger's image", "knob.png"},
        {"a stranger's text styles", "global.txt"},
    };
    const std::string art = "knob art";
    const std::string marker = "FONT_CATEGORY strangers_marker";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        const fs::path modules = fx.cli.folder() / "modules";
        fs::create_directories(modules);
        fs::copy(wbtest::builtTestPlugin("Image.wbm"), modules / "Image.wbm");
        fx.cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                              "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
        const fs::path projects = fx.documents() / "Wirebench Projects";
        const fs::path skin = projects / "skins" / "default";
        const fs::path knob = skin / "knob.png";
        ASSERT_NO_FATAL_FAILURE(
            fx.makeDocument("doc.wirebench",
                            {"--add-module", "WBT Image", "--as", "i", "--set-pin", "$i:Image", knob.string(),
                             "--select", "$i", "--containerise"},
                            {{"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}, {"vst_version", "1.2.3"}}));
        // The skins were installed by that run; the default skin is one every user may write.
        for (const fs::path& folder : {fx.cli.folder().path(), fx.documents(), projects, projects / "skins"})
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(skin.c_str(), 0777), 0);
        write(knob, art);
        if (c.planted)
        {
            const fs::path planted = skin / c.planted;
            if (std::string(c.planted) == "global.txt")
                write(planted, readFile(planted) + marker + "\n");
            ASSERT_EQ(::chown(planted.c_str(), nobody, nobody), 0);
        }

        const auto result = fx.run({"doc.wirebench", "--autosavevst3"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        if (!c.planted)
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_EQ(filesHolding({fx.bundle(), fx.component()}, art).size(), 2u) << result.out;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(failedLine), std::string::npos) << result.out;
        EXPECT_NE(result.out.find((skin / c.planted).string() + ": it belongs to nobody, and its folder \"" +
                                  skin.string() + "\" may be reached and written by every user"),
                  std::string::npos)
            << result.out;
        EXPECT_FALSE(fs::exists(fx.vst3() / "My Synth.vst3")) << result.out;
        EXPECT_FALSE(fs::exists(fx.macExport() / "My Synth.component")) << result.out;
    }
}

// The user's own links at the output folders (the projects kept on another disk) are followed: the
// export goes where they lead, and the links stay.
TEST(ExportHostileInput, TheUsersOwnLinksAtTheOutputFoldersAreFollowed)
{
    struct Case
    {
        const char* name;
        const char* kind;
        std::string link;     // below the run's folder, to "elsewhere"
        std::string expected; // a file the export writes, below "elsewhere"
    };
    const std::vector<Case> cases{
        {"Wirebench Projects", "--autosavevst3", "documents/Wirebench Projects",
         "Mac Export/My Synth.component/Contents/Info.plist"},
        {"Mac Export", "--autosavevst3", "documents/Wirebench Projects/Mac Export", "export_log.txt"},
        {"VST3 Presets", "--autosavevst3", "documents/VST3 Presets", "Wirebench/My Synth/Init.vstpreset"},
        {"the bundle folder", "--autosavevst3", "vst3/My Synth.vst3", "Contents/Resources/dsp.wb.xml"},
        {"JUCE_Export", "--autosavejuce", "documents/Wirebench Projects/JUCE_Export", "Song/Resources/CMakeLists.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        fx.makeSong("Song.wirebench");
        const fs::path elsewhere = fx.cli.folder() / "elsewhere";
        fs::create_directories(elsewhere);
        const fs::path link = fx.cli.folder() / c.link;
        fs::remove_all(link); // the skins installed by the first run
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(elsewhere, link);

        const auto result = fx.run({"Song.wirebench", c.kind, "--dump", "d.json"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_regular_file(elsewhere / c.expected)) << result.out;
    }
}

// A file of the user's where the export puts a built folder whole stays, and the export fails.
TEST(ExportHostileInput, AFileWhereABuiltFolderGoesIsKeptAndTheExportRefused)
{
    struct Case
    {
        const char* kind;
        std::string file; // below the run's folder
    };
    const std::vector<Case> cases{
        {"--autosavevst3", "vst3/My Synth.vst3/Contents"},
        {"--autosavevst3", "documents/Wirebench Projects/Mac Export/My Synth.component"},
        {"--autosavejuce", "X/Resources"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ExportFolder fx;
        limitRunTime(fx);
        fs::create_directories(fx.cli.folder() / "X" / "WB_Project");
        fx.makeSong("X/WB_Project/Song.wirebench");
        const fs::path file = fx.cli.folder() / c.file;
        write(file, "notes");

        const auto result = fx.run({"X/WB_Project/Song.wirebench", c.kind, "--dump", "d.json"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_EQ(result.exitCode, 1) << result.out;
        // Named as the folder above it was (a JUCE project's by the document's path).
        EXPECT_NE(result.out.find(c.file + " : a file of that name is in the way"), std::string::npos) << result.out;
        EXPECT_EQ(readFile(file), "notes");
    }
}

TEST(ExportHostileInput, PresetNamesThatAreNotUtf8OrMeetInOneFileNameAreRefusedWithTheirNames)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files; // beside Good.xmlpreset, each holding a preset of its own
        std::vector<std::string> written;
        std::vector<std::string> lines; // with <p> for the presets folder
        int exitCode;
    };
    const std::vector<Case> cases{
        {"two Latin-1 names",
         {"a\xE4.xmlpreset", "a\xF6.xmlpreset"},
         {"Good.vstpreset"},
         {"Preset not exported, a name that is not valid UTF-8: <p>/a\\xE4.xmlpreset",
          "Preset not exported, a name that is not valid UTF-8: <p>/a\\xF6.xmlpreset"},
         0},
        {"a Latin-1 name beside its look-alike",
         {"a\xE4.xmlpreset", "a\xEF\xBF\xBD.xmlpreset"},
         {"Good.vstpreset", "a\xEF\xBF\xBD.vstpreset"},
         {"Preset not exported, a name that is not valid UTF-8: <p>/a\\xE4.xmlpreset"},
         0},
        {"two names that become one",
         {"Lead.xmlpreset", "Le:ad.xmlpreset", "Le?ad.xmlpreset"},
         {"Good.vstpreset"},
         {"Presets not exported, each would be written as \"Lead\": <p>/Le:ad.xmlpreset, <p>/Le?ad.xmlpreset, "
          "<p>/Lead.xmlpreset"},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        limitRunTime(fx);
        fx.makeSong();
        const fs::path presets = fx.cli.folder() / "p";
        write(presets / "Good.xmlpreset", "<Preset name=\"Good\"/>\n");
        for (std::size_t i = 0; i < c.files.size(); ++i)
            write(presets / c.files[i], "<Preset name=\"p" + std::to_string(i) + "\"/>\n");

        const auto result = fx.run({"Song.wirebench", "--autosavepresets", presets.string(), "--autosavevst3"});
        ASSERT_NE(result.exitCode, 124) << "the export did not end";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        const fs::path vst3Presets = fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth";
        EXPECT_EQ(filesUnder(vst3Presets), c.written);
        const auto out = exporttest::lines(result.out);
        for (std::string line : c.lines)
        {
            for (auto at = line.find("<p>"); at != std::string::npos; at = line.find("<p>"))
                line.replace(at, 3, presets.string());
            EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line << "\n" << result.out;
        }
    }
}
