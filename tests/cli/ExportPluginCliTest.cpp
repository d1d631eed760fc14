// The VST3 bundle and AU component export through the real program: what it
// says, the bundles' layout and files (checked with plistlib, xmllint and a
// JSON parser), that the open document stays as it was, presets, runtimes,
// module bundles, the modes of what it copies and the failures that write nothing.

#include "ExportSupport.h"

#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::lines;
using exporttest::python;
using exporttest::readFile;

namespace
{
// Compares whole lines, so text that merely contains the wanted sentence, or has something after
// it, does not count as a match.
bool hasLine(const std::string& out, const std::string& line)
{
    const auto all = lines(out);
    return std::find(all.begin(), all.end(), line) != all.end();
}

// The files the exporter generates for a bundle's Resources folder whatever the skin. The skin
// text and the licence are added by the test that compares the full listing.
const std::vector<std::string> dataFiles{"database.wb.xml", "dsp.wb.xml", "factory.wb.xml", "gui.wb.json",
                                         "parameters.wb.xml"};
} // namespace

// Walks one export from the console lines through the bundle trees to the contents of single
// files. The program under test finds no plugin runtimes in its templates, and the export still
// has to succeed and merely report each of them.
TEST(ExportPluginCli, Vst3AndComponentHoldTheDataFilesInfoPlistsAndLog)
{
    ExportFolder fx;
    fx.makeSong();
    const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(hasLine(result.out, "Exporting Plugin type 3")) << result.out;
    EXPECT_TRUE(hasLine(result.out, "SKIN:default3")) << result.out;
    EXPECT_TRUE(hasLine(result.out, "Exported OK. My Synth.vst3")) << result.out;
    EXPECT_TRUE(hasLine(result.out, "{\"cmd\":\"export-plugin\",\"ok\":true,\"type\":3}")) << result.out;
    for (const char* runtime :
         {"wb_vst3_64.dat", "Wirebench_VST3.vst3/Contents/MacOS/Wirebench_VST3", "WbAu.component/Contents/MacOS/WbAu"})
    {
        // The pattern has to match the complete line, so the line must end in the template's path
        // below Resources/templates. The two ".*" leave the rest of the message and the install
        // directory open.
        const std::regex missing("Plugin runtime not included.*: .*/Resources/templates/" + std::string(runtime));
        bool found = false;
        for (const auto& line : lines(result.out))
            found = found || std::regex_match(line, missing);
        EXPECT_TRUE(found) << runtime << "\n" << result.out;
    }

    // The spelling differs between the two bundles: PlugIns here, Plugins in the component below.
    // On a case-sensitive file system these are different folders.
    for (const char* folder : {"x86_64-win", "MacOS", "PlugIns", "Resources"})
        EXPECT_TRUE(fs::is_directory(fx.bundle() / folder)) << folder;
    // An exact listing, so an extra file fails as well as a missing one. Sorting is needed because
    // the comparison depends on order and uppercase sorts before lowercase: License.txt ends up
    // ahead of database.wb.xml.
    std::vector<std::string> resources = dataFiles;
    resources.insert(resources.begin() + 1, "default__global.txt");
    resources.push_back("License.txt");
    std::sort(resources.begin(), resources.end());
    EXPECT_EQ(filesUnder(fx.bundle() / "Resources"), resources);
    EXPECT_TRUE(fs::is_regular_file(fx.bundle() / "Info.plist"));

    for (const char* folder : {"MacOS", "Plugins", "Resources/English.lproj"})
        EXPECT_TRUE(fs::is_directory(fx.component() / folder)) << folder;
    // directory_iterator gives entries in no specified order, hence the sort. Comparing the
    // complete top level shows that nothing else lands beside these four entries.
    std::vector<std::string> contents;
    for (const auto& entry : fs::directory_iterator(fx.component()))
        contents.push_back(entry.path().filename().string());
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"Info.plist", "MacOS", "Plugins", "Resources"}));
    EXPECT_EQ(filesUnder(fx.component() / "Resources"), resources);
    // Both bundles must carry byte-identical resources, so the content checks further down read
    // the VST3 copy alone.
    for (const auto& name : resources)
        EXPECT_EQ(readFile(fx.bundle() / "Resources" / name), readFile(fx.component() / "Resources" / name)) << name;

    // The song uses no external module file, which leaves the log with its heading and no records.
    EXPECT_EQ(readFile(fx.macExport() / "export_log.txt"), "WBM files required for plugin\n");

    // The script parses both plists with an independent reader and prints three lines. The first
    // two hold chosen values; the third lists top-level strings that still contain a template
    // placeholder, so an empty list means the substitution was complete there. The component's
    // version has its type printed too, because it has to be a plist integer and not a string:
    // 1.2.3 becomes 1 * 65536 + 2 * 256 + 3 = 66051.
    const std::string plists =
        python(R"(
import plistlib, sys
vst3 = plistlib.load(open(sys.argv[1], 'rb'))
au = plistlib.load(open(sys.argv[2], 'rb'))
texts = [v for v in list(vst3.values()) + list(au.values()) if isinstance(v, str)]
left = [t for t in texts if any(p in t for p in ('UNIQ', 'MANU', '[', 'Wirebench_VST3', 'PLUGIN_NAME_HUMAN', 'aumu'))]
c = au['AudioComponents'][0]
print(vst3['CFBundleExecutable'], vst3['CFBundleGetInfoString'], sep='|')
print(c['type'], c['subtype'], c['manufacturer'], c['version'], type(c['version']).__name__, sep='|')
print(left)
)",
               {(fx.bundle() / "Info.plist").string(), (fx.component() / "Info.plist").string()});
    const auto plist = lines(plists);
    ASSERT_EQ(plist.size(), 3u) << plists;
    // The ampersand comes back as a plain character only if the exporter escaped it in the XML; an
    // unescaped one would make plistlib fail.
    EXPECT_EQ(plist[0], "My Synth.vst3|My Synth 1.2.3, A&B");
    // The vendor code of a run without settings is made from the default vendor name.
    EXPECT_EQ(plist[1], "aufx|Ab|Wrbn|66051|int");
    EXPECT_EQ(plist[2], "[]");

    // dsp.wb.xml is stored with each byte XORed with 0x5C. Applying the same XOR again restores
    // the text, which goes into a file of its own because xmllint and tinyxml2 are given paths
    // here.
    const fs::path unscrambled = fx.cli.folder() / "dsp.xml";
    {
        std::string dsp = readFile(fx.bundle() / "Resources" / "dsp.wb.xml");
        for (char& c : dsp)
            c = static_cast<char>(c ^ 0x5C);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the checks below open the file.
        std::ofstream(unscrambled, std::ios::binary) << dsp;
    }
    for (const fs::path& file :
         {fx.bundle() / "Resources" / "factory.wb.xml", fx.bundle() / "Resources" / "parameters.wb.xml",
          fx.bundle() / "Resources" / "database.wb.xml", unscrambled})
        EXPECT_TRUE(wbtest::xmllintAccepts(file)) << file;
    tinyxml2::XMLDocument dsp;
    ASSERT_EQ(dsp.LoadFile(unscrambled.string().c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(dsp.RootElement()->Name(), "Document");
    ASSERT_NE(dsp.RootElement()->FirstChildElement("DSP"), nullptr);

    tinyxml2::XMLDocument factory;
    ASSERT_EQ(factory.LoadFile((fx.bundle() / "Resources" / "factory.wb.xml").string().c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(factory.RootElement()->Attribute("WBVersion"), "1.6 B109");
    const auto* plugin = factory.RootElement()->FirstChildElement("Plugins")->FirstChildElement("Plugin");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->Attribute("PluginID"), "1096949792");
    // The document's three-part version gains a fourth part of 0 here, while the plist text above
    // keeps 1.2.3.
    EXPECT_STREQ(plugin->Attribute("Version"), "1.2.3.0");
    EXPECT_STREQ(plugin->Attribute("subCategories"), "Fx");
    EXPECT_STREQ(plugin->Attribute("macCategory"), "aufx");
    EXPECT_STREQ(plugin->Attribute("Name"), "My Synth");

    const std::string guiText = readFile(fx.bundle() / "Resources" / "gui.wb.json");
    // A line break and a tab before the key show that the JSON is written indented, which the
    // parser below would not notice.
    EXPECT_NE(guiText.find("\n\t\"gui\""), std::string::npos) << guiText;
    const auto gui = wbtest::parseStrictJson(guiText);
    ASSERT_TRUE(gui) << guiText;
    EXPECT_EQ((*gui)["gui"]["width"].integer(), 480);
    EXPECT_EQ((*gui)["gui"]["height"].integer(), 480);
}

// The skin's global.txt travels as the text the editor's resource manager serves for it, not as
// the skin's own file (comments, families it does not resolve): both bundles, whatever kind.
TEST(ExportPluginCli, TheSkinsGlobalTxtTravelsAsTheGeneratedText)
{
    ExportFolder fx;
    fx.makeSong();
    const auto result = fx.run({"Song.wirebench", "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string generated = exporttest::generatedGlobalTxt(fx, L"default");
    // Guards the test itself: if the generated text equalled the skin's own file, the comparison
    // below could not tell a generated copy from a plain one.
    ASSERT_NE(generated, readFile(fx.documents() / "Wirebench Projects" / "skins" / "default" / "global.txt"));
    for (const fs::path& resources : {fx.bundle() / "Resources", fx.component() / "Resources"})
        EXPECT_EQ(readFile(resources / "default__global.txt"), generated) << resources;
}

// Looks for side effects of the export in two ways: in the saved document and in the sound
// rendered afterwards within the same process.
TEST(ExportPluginCli, TheOpenDocumentStaysAsItWas)
{
    ExportFolder fx;
    fx.makeSong();
    // The document saves the same bytes after the export, and a tone outside the container then
    // renders as it does in a run without the export.
    const std::vector<std::string> tone{"Song.wirebench", "--add-module", "1 KHz Tone", "0,0", "--as", "t"};
    // Appends the render arguments last. The program works through its arguments in order, so in
    // the exporting run the audio is rendered after the export.
    auto withRender = [&](std::vector<std::string> args, const std::string& file)
    {
        for (const std::string& a : {std::string("--render-audio"), file, std::string("--from"),
                                     std::string("$t:Signal Out"), std::string("--duration"), std::string("0.05")})
            args.push_back(a);
        return args;
    };
    auto exported = tone;
    // One save on each side of the export, in a single run. Two separate runs would not show a
    // change made to the document held in memory.
    for (const char* a : {"--save-as", "before.wirebench", "--autosavevst3", "--save-as", "after.wirebench"})
        exported.push_back(a);
    const auto result = fx.run(withRender(exported, "after.wav"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(hasLine(result.out, "{\"cmd\":\"export-plugin\",\"ok\":true,\"type\":3}")) << result.out;
    EXPECT_EQ(readFile(fx.cli.folder() / "before.wirebench"), readFile(fx.cli.folder() / "after.wirebench"));

    // The reference run uses the same module and render arguments but no export, and writes to
    // another file so that after.wav stays available for the comparison.
    ASSERT_EQ(fx.run(withRender(tone, "plain.wav")).exitCode, 0);
    const std::string wave = readFile(fx.cli.folder() / "plain.wav");
    // 44 bytes is the size of a plain WAV header. Without this check two files holding no samples
    // would be equal and the comparison below would prove nothing.
    EXPECT_GT(wave.size(), 44u);
    EXPECT_EQ(wave, readFile(fx.cli.folder() / "after.wav"));
}

// An export must be repeatable and must replace the earlier bundle instead of merging into it.
TEST(ExportPluginCli, ASecondExportGivesTheSameTrees)
{
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3"}).exitCode, 0);
    // The first result is set aside because the second export writes to the same places.
    fs::copy(fx.vst3(), fx.cli.folder() / "first-vst3", fs::copy_options::recursive);
    fs::copy(fx.macExport(), fx.cli.folder() / "first-mac", fs::copy_options::recursive);
    // Left-overs of an older export go with the old bundle.
    std::ofstream(fx.bundle() / "Resources" / "stale.txt") << "old";
    ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3"}).exitCode, 0);
    // "diff -r" exits with 0 only when both trees have the same names and contents. stale.txt was
    // added after the snapshot, so if it survived it would be reported as present on one side
    // only.
    for (const auto& [first, second] : {std::pair{fx.cli.folder() / "first-vst3", fx.vst3()},
                                        std::pair{fx.cli.folder() / "first-mac", fx.macExport()}})
    {
        const auto diff = wbtest::runProcess({"diff", "-r", first.string(), second.string()});
        EXPECT_EQ(diff.exitCode, 0) << diff.out;
    }
}

// The first export supplies genuine preset files in both formats, which then serve as the input
// folder for the second.
TEST(ExportPluginCli, PresetsComeFromTheProgramsOrFromAFolder)
{
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3"}).exitCode, 0);
    const fs::path vst3Presets = fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth";
    const fs::path auPresets = fx.macExport() / "Presets" / "Wirebench" / "My Synth";
    // With no presets folder given, the document's own program yields one preset, written once for
    // each plugin format.
    EXPECT_EQ(filesUnder(vst3Presets), std::vector<std::string>{"Init.vstpreset"});
    EXPECT_EQ(filesUnder(auPresets), std::vector<std::string>{"Init.aupreset"});

    // The folder mixes the kinds on purpose: Lead exists only as .vstpreset, Pad only as .aupreset
    // and Bass only as .xmlpreset, so each has to be converted to at least one other format.
    // notes.txt and X.XMLPRESET must be passed over; the latter shows that the extension is
    // matched with regard to case.
    const fs::path folder = fx.cli.folder() / "presets";
    fs::create_directories(folder);
    fs::copy_file(vst3Presets / "Init.vstpreset", folder / "Lead.vstpreset");
    fs::copy_file(auPresets / "Init.aupreset", folder / "Pad.aupreset");
    std::ofstream(folder / "Bass.xmlpreset") << "<Preset name=\"Bass\"/>\n";
    std::ofstream(folder / "notes.txt") << "not a preset\n";
    std::ofstream(folder / "X.XMLPRESET") << "<Preset name=\"X\"/>\n";
    // Clearing the earlier output makes sure that what is listed below was written by the second
    // export.
    fs::remove_all(fx.documents() / "VST3 Presets");
    fs::remove_all(fx.macExport() / "Presets");

    const auto result = fx.run({"Song.wirebench", "--autosavepresets", folder.string(), "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(hasLine(result.out, "Presets from folder on disk:")) << result.out;
    // Init is absent: presets from a folder take the place of the document's programs and are not
    // added to them.
    EXPECT_EQ(filesUnder(vst3Presets), (std::vector<std::string>{"Bass.vstpreset", "Lead.vstpreset", "Pad.vstpreset"}));
    EXPECT_EQ(filesUnder(auPresets), (std::vector<std::string>{"Bass.aupreset", "Lead.aupreset", "Pad.aupreset"}));
    // The preset text travels unchanged from one format into the other.
    EXPECT_NE(readFile(auPresets / "Bass.aupreset").find("&lt;Preset name=\"Bass\"/&gt;"), std::string::npos)
        << readFile(auPresets / "Bass.aupreset");

    // A presets folder that cannot be read fails the export.
    const auto missing =
        fx.run({"Song.wirebench", "--autosavepresets", "nowhere", "--autosavevst3", "--dump", "d.json"});
    // The failure has to reach the exit code, and no bundle may be announced as exported.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("Can't read the presets folder nowhere"), std::string::npos) << missing.out;
    EXPECT_EQ(missing.out.find("Exported OK"), std::string::npos) << missing.out;
}

// Runs a private copy of the program whose templates folder holds small fake runtimes. Adding them
// to the build's own Resources would disturb tests that expect the runtimes to be absent.
TEST(ExportPluginCli, RuntimesInTheTemplatesAreCopiedAndTheComponentGetsAFreshIdentifier)
{
    ExportFolder fx;
    fx.makeSong();
    const fs::path program = fx.cli.folder() / "program";
    fs::create_directories(program);
    const fs::path built = WB_CLI_BINARY;
    fs::copy_file(built, program / "WirebenchCL");
    fs::copy(built.parent_path() / "Resources", program / "Resources", fs::copy_options::recursive);
    fs::copy_file(built.parent_path() / "libwirebench_drawing.so", program / "libwirebench_drawing.so");
    const fs::path templates = program / "Resources" / "templates";
    fs::create_directories(templates / "Wirebench_VST3.vst3" / "Contents" / "MacOS");
    fs::create_directories(templates / "WbAu.component" / "Contents" / "MacOS");
    // The explicit length keeps the zero byte in the middle: 18 characters of text plus three
    // bytes make 21. Built from the literal alone, the string would stop at the zero, and a copy
    // that stops there too would go unnoticed. The next string does the same for a trailing zero.
    const std::string windows = std::string("MZ windows runtime\0\x01\x02", 21);
    const std::string mac = std::string("\xCF\xFA\xED\xFE mac runtime\0", 17);
    // 37 characters. The identifier that replaces it has the same length: an underscore, 32 hex
    // digits and the last four characters, ARTR, left in place.
    const std::string placeholder = "_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR";
    // The placeholder occurs twice, at offset 4 and at 4 + 37 + 5 = 46, with zero bytes between
    // them. A replacement that stops after the first hit or at a zero byte fails the checks below.
    const std::string au =
        std::string("\xCA\xFE\xBA\xBE", 4) + placeholder + std::string("\0mid\0", 5) + placeholder + "tail";
    std::ofstream(templates / "wb_vst3_64.dat", std::ios::binary) << windows;
    std::ofstream(templates / "Wirebench_VST3.vst3" / "Contents" / "MacOS" / "Wirebench_VST3", std::ios::binary) << mac;
    std::ofstream(templates / "WbAu.component" / "Contents" / "MacOS" / "WbAu", std::ios::binary) << au;
    fx.cli.useBinary(program / "WirebenchCL");

    const auto first = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(first.out.find("Plugin runtime not included"), std::string::npos) << first.out;
    // The Windows and macOS runtimes are copied byte for byte and take the plugin's file name; the
    // component's binary keeps the name WbAu and is patched.
    EXPECT_EQ(readFile(fx.bundle() / "x86_64-win" / "My Synth.vst3"), windows);
    EXPECT_EQ(readFile(fx.bundle() / "MacOS" / "My Synth.vst3"), mac);
    const std::string patched = readFile(fx.component() / "MacOS" / "WbAu");
    // Patching may not move anything within the binary, and the fixed offsets used below depend on
    // that as well.
    ASSERT_EQ(patched.size(), au.size());
    const std::regex identifier("_[0-9a-f]{32}ARTR");
    std::string masked = patched;
    // Each identifier is checked for its form and then overwritten with the placeholder again. If
    // the result equals the template, no byte outside the two places was touched.
    for (const std::size_t at : {std::size_t{4}, 4 + placeholder.size() + 5})
    {
        EXPECT_TRUE(std::regex_match(patched.substr(at, placeholder.size()), identifier)) << patched.substr(at, 37);
        masked.replace(at, placeholder.size(), placeholder);
    }
    EXPECT_EQ(masked, au);

    // A further export of the same document must produce a new identifier, so this file is
    // expected to differ between runs.
    ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"}).exitCode, 0);
    const std::string second = readFile(fx.component() / "MacOS" / "WbAu");
    ASSERT_EQ(second.size(), patched.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < second.size(); ++i)
    {
        // The ranges cover the 32 hex digits alone: bytes 5 to 36 and 47 to 78. The underscore
        // before them and the ARTR after them must stay the same in both runs.
        const bool inIdentifier = (i > 4 && i < 4 + 33) || (i > 4 + 37 + 5 && i < 4 + 37 + 5 + 33);
        if (second[i] != patched[i])
        {
            ++differing;
            EXPECT_TRUE(inIdentifier) << "byte " << i;
        }
    }
    // Without this, two exports with the same identifier would pass the loop above.
    EXPECT_GT(differing, 0u);
}

// One way to make the export fail: how the document is built, what is wrong with its attributes or
// with the folders on disk, and the message expected.
struct FailureCase
{
    const char* name;
    std::vector<std::string> args; // after --new, for the document
    // Passed to makeDocument together with the arguments, for example vst_version.
    std::map<std::string, std::string> attributes;
    // Compared with the start of the error, so it may leave out a variable ending such as a path.
    // Null skips the comparison while the general checks still apply.
    const char* message; // a line the program shows
    bool withoutVst3Folder = false;
    bool macExportIsAFile = false;
};

// Each case must end the same way: exit code 1, a JSON answer with the reason, and the output
// folders as they were.
TEST(ExportPluginCli, EachFailureAnswersFalseAndWritesNothing)
{
    const std::vector<std::string> container{"--add-module", "Oscillator", "--select", "$1", "--containerise"};
    const std::map<std::string, std::string> settings{{"vst_dll_name", "My Synth.dll"}, {"vst_version", "1.2.3"}};
    // Returns the valid settings with the given keys replaced, so that a case differs from a
    // working export in the one attribute it is about.
    auto with = [&](std::map<std::string, std::string> changes)
    {
        auto all = settings;
        for (const auto& [k, v] : changes)
            all[k] = v;
        return all;
    };
    const char* versionText = "Plugin version must be in the form major.minor.patch (e.g. 1.2.3) with each component "
                              "between 0 and 255.";
    // In the first case the second Oscillator is $3, not $2, because the --containerise step in
    // between takes up a number. The version cases cover too few parts, too many parts and 256,
    // the first value above the limit.
    const std::vector<FailureCase> cases{
        {"two containers",
         {"--add-module", "Oscillator", "--select", "$1", "--containerise", "--add-module", "Oscillator", "--select",
          "$3", "--containerise"},
         settings,
         "Many Containers in main window, please remove/mute all except the one you wish to export."},
        {"no container",
         {"--add-module", "Oscillator"},
         settings,
         "To save as a VST, your patch should be in a Container, with 'Don't Export' not ticked."},
        {"two-part version", container, with({{"vst_version", "1.2"}}), versionText},
        {"four-part version", container, with({{"vst_version", "1.2.3.4"}}), versionText},
        {"part above 255", container, with({{"vst_version", "1.256.0"}}), versionText},
        {"no VST3 folder", container, settings, "VST3 plugins folder not found:", true},
        {"empty file name", container, with({{"vst_dll_name", ""}}),
         "The plugin's file name (vst_dll_name \"\") is empty or not usable as a file name; set the vst_dll_name "
         "attribute of the root element Document (for example vst_dll_name=\"My Synth.dll\") before exporting."},
        {"file in place of Mac Export", container, settings, nullptr, false, true},
        {"embedded file outside the document's folder", container, with({{"vst_embedded_file_list", "../x.txt"}}),
         "Can't embed \"../x.txt\" in the plugin: only files inside the document's folder can be embedded."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the remains of one failure from influencing the next.
        ExportFolder fx;
        fx.makeDocument("Song.wirebench", c.args, c.attributes);
        std::ofstream(fx.cli.folder() / "x.txt") << "outside";
        if (c.withoutVst3Folder)
            fs::remove_all(fx.vst3());
        if (c.macExportIsAFile)
        {
            // With a regular file at this path the export cannot create its Mac Export folder
            // there.
            fs::create_directories(fx.macExport().parent_path());
            std::ofstream(fx.macExport()) << "a file";
        }
        // Taken after the case has been set up, so a file placed by the test itself belongs to the
        // expected state.
        const auto before = filesUnder(fx.documents());
        const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
        EXPECT_EQ(result.exitCode, 1) << result.out;
        const auto answers = wbtest::jsonLines(result.out);
        // One answer each for opening the document, the export and the dump. The export's is
        // therefore at index 1, and the third shows that the run carries on after the failed
        // export.
        ASSERT_EQ(answers.size(), 3u) << result.out;
        const auto& answer = answers[1];
        EXPECT_EQ(answer.keys(), (std::vector<std::string>{"cmd", "ok", "type", "error"})) << result.out;
        EXPECT_FALSE(answer["ok"].boolean);
        EXPECT_EQ(result.out.find("Exported OK"), std::string::npos) << result.out;
        // The answer gives the reason the run told in its own line.
        EXPECT_NE(result.out.find(answer["error"].text + "\n"), std::string::npos) << result.out;
        if (c.message)
        {
            // rfind with start position 0 can match only at the beginning, which makes this a
            // "starts with" check.
            EXPECT_EQ(answer["error"].text.rfind(c.message, 0), 0u) << result.out;
        }
        EXPECT_EQ(filesUnder(fx.documents()), before);
        EXPECT_TRUE(filesUnder(fx.vst3()).empty());
        // filesUnder lists files, so a bundle folder left behind empty would escape the check
        // above; is_empty sees it. It throws for a path that does not exist, hence the condition.
        if (!c.withoutVst3Folder)
        {
            EXPECT_TRUE(fs::is_empty(fx.vst3()));
        }
    }
}

// Covers modules that live in files of their own: which of them are taken along, where they go and
// what the log says about them.
TEST(ExportPluginCli, ModuleFilesInUseGoIntoTheBundleAndTheLog)
{
    ExportFolder fx;
    const fs::path modules = fx.cli.folder() / "modules";
    fs::create_directories(modules);
    for (const char* name : {"Plain.wbm", "Bundle.gmpi", "Section.gmpi"})
        fs::copy(wbtest::builtTestPlugin(name), modules / name, fs::copy_options::recursive);
    // The settings must exist before makeDocument runs, since the program has to find these
    // modules in order to add them to the document.
    fx.cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                          "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
    // Two modules of one file give one record; Section.gmpi is installed but not used.
    fx.makeDocument("Song.wirebench",
                    {"--add-module", "WBT Plain Gain", "--add-module", "WBT Plain Gain", "--add-module",
                     "WBT Bundle Filter", "--select", "$1", "--select", "$2", "--select", "$3", "--containerise"},
                    {{"vst_dll_name", "My Synth.dll"}});
    const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Bundle.gmpi comes first although its module was added last, so the records do not follow the
    // order in the document.
    EXPECT_EQ(readFile(fx.macExport() / "export_log.txt"), "WBM files required for plugin\n"
                                                           "Bundle.gmpi                   [Copied] (Windows only)\n"
                                                           "Plain.wbm                     [Copied] (Windows only)\n");
    // A module that is a single file gets a bundle layout around it: Plain.wbm becomes a folder,
    // with the file itself below Contents/x86_64-win.
    EXPECT_EQ(readFile(fx.bundle() / "PlugIns" / "Plain.wbm" / "Contents" / "x86_64-win" / "Plain.wbm"),
              readFile(modules / "Plain.wbm"));
    EXPECT_TRUE(
        fs::is_regular_file(fx.bundle() / "PlugIns" / "Bundle.gmpi" / "Contents" / "x86_64-win" / "Bundle.gmpi"));
    EXPECT_FALSE(fs::exists(fx.bundle() / "PlugIns" / "Section.gmpi"));
    // Without a macOS bundle the component carries none.
    EXPECT_TRUE(fs::is_empty(fx.component() / "Plugins"));
}

// Exports with a module bundle that contains things a copy must leave behind, under a strict
// umask, and then examines the modes and contents of what was written.
TEST(ExportPluginCli, CopiesTakeTheUmaskAndAModuleBundleBringsNoLinkOrSpecialFileAlong)
{
    ExportFolder fx;
    const fs::path modules = fx.cli.folder() / "modules";
    const fs::path bundle = modules / "Bundle.gmpi";
    fs::create_directories(modules);
    fs::copy(wbtest::builtTestPlugin("Bundle.gmpi"), bundle, fs::copy_options::recursive);
    // A macOS binary makes it a bundle the export copies whole; thin arm64.
    std::string binary("\xCF\xFA\xED\xFE\x0C\x00\x00\x01", 8);
    // Zero bytes pad the header to 4096 bytes; there is no code in it, and the test needs none.
    binary.resize(4096, '\0');
    fs::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "MacOS" / "Bundle", std::ios::binary) << binary;
    // The source modes are set explicitly so that the expected ones follow by calculation: under
    // umask 077, 0755 becomes 0700 and 0644 becomes 0600.
    fs::permissions(bundle / "Contents" / "MacOS" / "Bundle", fs::perms(0755));
    fs::permissions(bundle / "Contents" / "Resources" / "Bundle.xml", fs::perms(0644));
    fx.cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                          "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
    fx.makeDocument("Song.wirebench", {"--add-module", "WBT Bundle Filter", "--select", "$1", "--containerise"},
                    {{"vst_dll_name", "My Synth.dll"}});
    // Planted once the module is known: a link to a file of the exporting user's, and a FIFO.
    const std::string secret = "private notes of the exporting user";
    fx.cli.folder().write("private.txt", secret);
    fs::create_symlink(fx.cli.folder() / "private.txt", bundle / "Contents" / "Resources" / "notes.txt");
    // Opening a FIFO for reading blocks until something writes to it, so an export that tried to
    // copy this entry would hang.
    ASSERT_EQ(::mkfifo((bundle / "Contents" / "Resources" / "pipe").c_str(), 0600), 0);
    // A name that is not UTF-8 is named by its bytes.
    std::ofstream(bundle / "Contents" / "Resources" / (std::string("b\xE4") + "d.txt")) << "latin-1 name";

    // The umask is set in a wrapper script and not in the test process, where it would also affect
    // the files the test creates. It survives exec and so applies to the program. The timeout
    // turns a hang on the FIFO into a failed exit code.
    const fs::path wrapper = fx.cli.folder() / "umask-077";
    std::ofstream(wrapper) << "#!/bin/sh\numask 077\nexec timeout 60 '" << WB_CLI_BINARY << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    fx.cli.useBinary(wrapper);
    const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--dump", "d.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    // What the program has to print for each entry it passes over. The invalid byte is shown as a
    // backslash, an x and two hex digits, so the output itself stays readable text.
    const struct
    {
        const char* shown;
        const char* why;
    } passedOver[] = {{"notes.txt", "a symbolic link"},
                      {"pipe", "not a regular file or folder"},
                      {"b\\xE4d.txt", "a name that is not valid UTF-8"}};
    for (const auto& entry : passedOver)
        EXPECT_TRUE(hasLine(result.out, std::string("Not copied from the module bundle (") + entry.why +
                                            "): " + (bundle / "Contents" / "Resources").string() + "/" + entry.shown))
            << result.out;
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    const auto modeOf = [](const fs::path& path)
    { return static_cast<unsigned>(fs::status(path).permissions()) & 0777u; };
    for (const fs::path& resources : {fx.bundle() / "Resources", fx.component() / "Resources"})
        EXPECT_EQ(modeOf(resources / "License.txt"), 0600u) << resources;
    // Since the module now has a macOS binary, the component receives the bundle as well, unlike
    // the Windows-only modules in the test before.
    for (const fs::path& copy : {fx.bundle() / "PlugIns" / "Bundle.gmpi", fx.component() / "Plugins" / "Bundle.gmpi"})
    {
        SCOPED_TRACE(copy.string());
        EXPECT_EQ(readFile(copy / "Contents" / "MacOS" / "Bundle"), binary);
        // The executable bit of the owner has to survive, otherwise the copied binary could not be
        // run; the umask removes just the rights of group and others.
        EXPECT_EQ(modeOf(copy / "Contents" / "MacOS" / "Bundle"), 0700u);
        EXPECT_EQ(modeOf(copy / "Contents" / "Resources" / "Bundle.xml"), 0600u);
        EXPECT_EQ(modeOf(copy / "Contents" / "Resources"), 0700u);
        // symlink_status looks at the entry itself. A plain exists would follow a link and report
        // a dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "Contents" / "Resources" / "notes.txt")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "Contents" / "Resources" / "pipe")));
    }
    // Checking for names is not enough: had the link been followed, its target's text could sit in
    // a regular file anywhere in the output, so the contents of the exported files are searched.
    for (const fs::path& folder : {fx.vst3(), fx.documents()})
        for (const std::string& file : filesUnder(folder))
            EXPECT_EQ(readFile(folder / file).find(secret), std::string::npos) << file;
}
