// Files an export takes from the document's folder, through the real program: the document is
// kept in a home folder beside the user's key; hidden files and folders never travel, however
// they are named, and every file that does travel is named in the output and the export log. A
// file swapped for a link after the export looked at it brings in nothing else.

#include "ExportSupport.h"
#include "PausedRun.h"

#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::lines;
using exporttest::readFile;

namespace exportdocumentfoldertest
{
const std::string secret = "-----BEGIN PRIVATE KEY----- not to be shipped";

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under the run's folder, but the key itself, that holds the key.
std::vector<std::string> filesHoldingTheKey(const ExportFolder& fx)
{
    std::vector<std::string> found;
    for (const fs::path& folder : {fx.vst3(), fx.documents()})
        for (const std::string& file : filesUnder(folder))
            if (readFile(folder / file).find(secret) != std::string::npos)
                found.push_back((folder / file).string());
    return found;
}

// home/.ssh/id_rsa, and two ways to it that look visible; home/.netrc, hidden by its last name
// only, and a way to it that looks visible.
fs::path makeHome(const ExportFolder& fx)
{
    const fs::path home = fx.cli.folder() / "home";
    write(home / ".ssh" / "id_rsa", secret);
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    fs::create_symlink(home / ".ssh" / "id_rsa", home / "notes.txt");
    write(home / ".netrc", secret);
    fs::create_symlink(".netrc", home / "login.txt");
    return home;
}

bool hasLine(const std::string& text, const std::string& line)
{
    const auto all = lines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
}

TEST(ExportDocumentFolder, AnEmbeddedHiddenFileIsRefusedHoweverItIsNamed)
{
    for (const std::string item : {".ssh/id_rsa", "keys/id_rsa", "notes.txt", ".netrc", "login.txt"})
    {
        SCOPED_TRACE(item);
        ExportFolder fx;
        const fs::path home = makeHome(fx);
        ASSERT_NO_FATAL_FAILURE(fx.makeSong("home/doc.wirebench", {{"vst_embedded_file_list", item}}));
        const auto result = fx.run({"--load", "home/doc.wirebench", "--autosavevst3"});
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_TRUE(hasLine(result.out, "Can't embed \"" + item +
                                            "\" in the plugin: hidden files and folders (names beginning with \".\") "
                                            "of the document's folder are never exported."))
            << result.out;
        EXPECT_TRUE(filesHoldingTheKey(fx).empty());
    }
}

TEST(ExportDocumentFolder, OnlyVisibleFilesTravelAndEachIsNamed)
{
    ExportFolder fx;
    fx.useTestPlugin("Image.wbm");
    const fs::path home = makeHome(fx);
    write(home / "art" / "knob.png", "knob art");
    write(home / "manual.txt", "the manual");

    std::vector<std::string> make;
    const std::vector<fs::path> images{home / ".ssh" / "id_rsa", home / "keys" / "id_rsa", home / "notes.txt",
                                       home / ".netrc",          home / "login.txt",       home / "art" / "knob.png"};
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        const std::string as = "i" + std::to_string(i);
        make.insert(make.end(),
                    {"--add-module", "WBT Image", "--as", as, "--set-pin", "$" + as + ":Image", images[i].string()});
    }
    for (std::size_t i = 0; i < images.size(); ++i)
        make.insert(make.end(), {"--select", "$i" + std::to_string(i)});
    make.push_back("--containerise");
    ASSERT_NO_FATAL_FAILURE(fx.makeDocument(
        "home/doc.wirebench", make,
        {{"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}, {"vst_embedded_file_list", "manual.txt"}}));

    const auto result = fx.run({"--load", "home/doc.wirebench", "--autosavevst3"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(filesHoldingTheKey(fx).empty()) << result.out;
    for (std::size_t i = 0; i + 1 < images.size(); ++i)
        EXPECT_TRUE(hasLine(result.out,
                            "Not exported (a hidden file or folder of the document's folder): " + images[i].string()))
            << images[i] << "\n"
            << result.out;
    for (const fs::path& carried : {home / "art" / "knob.png", home / "manual.txt"})
        EXPECT_TRUE(hasLine(result.out, "From the document's folder: " + carried.string())) << result.out;

    const auto log = lines(readFile(fx.macExport() / "export_log.txt"));
    EXPECT_NE(std::find(log.begin(), log.end(), "art/knob.png                  [From the document's folder]"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "manual.txt                    [From the document's folder]"),
              log.end());
    EXPECT_EQ(readFile(fx.bundle() / "Resources" / "manual.txt"), "the manual");
}
TEST(ExportDocumentFolder, AFileSwappedForALinkAfterItsCheckBringsNothingElseIn)
{
    // Another user who can write the project folder swaps the embedded file for a link to a file
    // only the exporting user may read, while the export is held at one file call.
    struct Case
    {
        const char* name;
        const char* call; // held at the first one under `under`
        bool underMacExport;
        bool exported;
    };
    const Case cases[] = {
        // Between the check before anything is written and the opening for the copy.
        {"before the export opens it", "mkdtemp", false, false},
        // Between the opening and the copy into the bundles: the first file finished in the
        // component's staging folder is a skin file, copied after the embedded files were opened.
        {"once the export has opened it", "fsync", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        const fs::path project = fx.cli.folder() / "project";
        write(project / "emb.bin", "harmless");
        write(fx.cli.folder() / "private" / "secret.txt", secret);
        // An empty presets folder: no preset file is written before the bundles.
        fs::create_directories(fx.cli.folder() / "no-presets");
        ASSERT_NO_FATAL_FAILURE(fx.makeSong("project/doc.wirebench", {{"vst_embedded_file_list", "emb.bin"}}));

        signaltest::PausedRun held(c.call, c.underMacExport ? fx.macExport() : fx.vst3(), true);
        std::vector<std::string> environment = held.environment();
        environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
        const auto run = fx.cli.start({"project/doc.wirebench", "--autosavepresets", "no-presets", "--autosavevst3"},
                                      {}, environment);
        ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).out;
        fs::create_symlink(fx.cli.folder() / "private" / "secret.txt", project / "swap");
        fs::rename(project / "swap", project / "emb.bin");
        held.resume();
        const auto result = fx.cli.finish(run);

        EXPECT_TRUE(filesHoldingTheKey(fx).empty()) << result.out;
        if (c.exported)
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_EQ(readFile(fx.bundle() / "Resources" / "emb.bin"), "harmless");
            EXPECT_EQ(readFile(fx.component() / "Resources" / "emb.bin"), "harmless");
        }
        else
        {
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_TRUE(hasLine(result.out, "Can't embed \"emb.bin\" in the plugin: only files inside the "
                                            "document's folder can be embedded."))
                << result.out;
            EXPECT_FALSE(fs::exists(fx.bundle()));
        }
    }
}
} // namespace exportdocumentfoldertest
