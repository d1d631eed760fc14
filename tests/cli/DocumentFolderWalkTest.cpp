// The document's folder is the folder the walk of its path reached, as the system walks it: a ".."
// after a link climbs from where the link leads, never taken away as text. The file read is the
// one the system names, the upgrade replaces exactly that file, and an export takes the document's
// files and skin from that folder.

#include "ExportSupport.h"
#include "PausedRun.h"

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::readFile;

namespace documentfolderwalktest
{
constexpr const char* remark = "<!-- an older writer's remark -->\n";

// The names of the modules a dump lists.
std::vector<std::string> dumpedModules(const fs::path& dump)
{
    std::vector<std::string> names;
    const wbtest::JsonValue tree = wbtest::readJsonFile(dump);
    for (const wbtest::JsonValue& module : tree["modules"].items)
        names.push_back(module["name"].text);
    return names;
}

// top.wirebench holds an Oscillator, sub/top.wirebench a Slider; each ends in a remark the upgrade
// leaves out. "L" is the user's own link to sub/deep, "M" to sub.
void makeTree(const wbtest::CliRunner& cli)
{
    fs::create_directories(cli.folder() / "sub" / "deep");
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "10,10", "--save-as", "top.wirebench"}).exitCode, 0);
    ASSERT_EQ(cli.run({"--new", "--add-module", "Slider", "10,10", "--save-as", "sub/top.wirebench"}).exitCode, 0);
    for (const char* document : {"top.wirebench", "sub/top.wirebench"})
        cli.folder().write(document, cli.folder().read(document) + remark);
    fs::create_directory_symlink("sub/deep", cli.folder() / "L");
    fs::create_directory_symlink("sub", cli.folder() / "M");
}

TEST(DocumentFolderWalk, TheUpgradeReplacesExactlyTheFileThatWasRead)
{
    struct Case
    {
        const char* name;
        std::string load;
        bool absolute; // the path as the working folder's full path followed by `load`
    };
    const Case cases[] = {
        {"the user's own link, then ..", "L/../top.wirebench", false},
        {"the same by its full path", "L/../top.wirebench", true},
        {"a plain ..", "sub/../top.wirebench", false},
        {"a link at the last folder", "M/top.wirebench", false},
        {"a link, then .. inside where it leads", "M/deep/../top.wirebench", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        ASSERT_NO_FATAL_FAILURE(makeTree(cli));
        const std::string load = c.absolute ? (cli.folder() / c.load).string() : c.load;
        // The file the system names, told by device and inode before the run.
        std::map<std::string, std::string> before;
        std::string named;
        for (const char* document : {"top.wirebench", "sub/top.wirebench"})
        {
            before[document] = cli.folder().read(document);
            if (fs::equivalent(cli.folder() / load, cli.folder() / document))
                named = document;
        }
        ASSERT_FALSE(named.empty());

        const auto result = cli.run({"--load", load, "--dump", "d.json", "--upgrade"});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE(wbtest::lastJsonResult(result.out)["ok"].boolean) << result.out;
        EXPECT_EQ(dumpedModules(cli.folder() / "d.json"),
                  std::vector<std::string>{named == "top.wirebench" ? "Oscillator" : "Slider"});
        for (const auto& [document, bytes] : before)
        {
            const std::string now = cli.folder().read(document);
            if (document == named)
                EXPECT_EQ(now.find(remark), std::string::npos) << document << " was not upgraded";
            else
                EXPECT_EQ(now, bytes) << document << " changed";
        }
        EXPECT_EQ(wbtest::namesIn(cli.folder() / "sub"), (std::set<std::string>{"deep", "top.wirebench"}));
    }
}

// The upgrade goes into the folder the document was read from: a folder put at its name while the
// run goes on takes nothing.
TEST(DocumentFolderWalk, TheUpgradeGoesIntoTheFolderTheDocumentWasReadFrom)
{
    wbtest::CliRunner cli;
    fs::create_directories(cli.folder() / "proj");
    fs::create_directories(cli.folder() / "out");
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "10,10", "--save-as", "proj/doc.wirebench"}).exitCode, 0);
    cli.folder().write("proj/doc.wirebench", cli.folder().read("proj/doc.wirebench") + remark);

    // Held once the dump's file is made, after the load and before the upgrade.
    signaltest::PausedRun held("mkstemp", cli.folder() / "out");
    const auto run =
        cli.start({"--load", "proj/doc.wirebench", "--dump", "out/d.json", "--upgrade"}, {}, held.environment());
    ASSERT_GT(held.awaitCall(), 0) << cli.finish(run).out;
    fs::rename(cli.folder() / "proj", cli.folder() / "moved");
    fs::create_directories(cli.folder() / "proj");
    cli.folder().write("proj/doc.wirebench", "a file put in its place\n");
    held.resume();
    const auto result = cli.finish(run);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(cli.folder().read("proj/doc.wirebench"), "a file put in its place\n");
    EXPECT_EQ(cli.folder().read("moved/doc.wirebench").find(remark), std::string::npos) << "not upgraded";
}

// The export takes the embedded file and the document's own skin from the folder the walk
// reached, not from the folder the path's text would name once its ".." is taken away.
TEST(DocumentFolderWalk, AnExportTakesTheDocumentsFilesFromTheFolderTheWalkReached)
{
    ExportFolder fx;
    fs::create_directories(fx.cli.folder() / "sub" / "deep");
    for (const char* song : {"top.wirebench", "sub/top.wirebench"})
        ASSERT_NO_FATAL_FAILURE(fx.makeSong(song, {{"vst_embedded_file_list", "notes.txt"}}));
    fx.cli.folder().write("notes.txt", "the notes beside the text's folder");
    fx.cli.folder().write("sub/notes.txt", "the notes beside the document read");
    fs::create_directories(fx.cli.folder() / "top.skin");
    fs::create_directories(fx.cli.folder() / "sub" / "top.skin");
    fx.cli.folder().write("top.skin/global.txt", "FONT_CATEGORY besidetext\nfont-size 9\n");
    fx.cli.folder().write("sub/top.skin/global.txt", "FONT_CATEGORY besideread\nfont-size 9\n");
    fs::create_directory_symlink("sub/deep", fx.cli.folder() / "L");

    const auto result = fx.run({"--load", "L/../top.wirebench", "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(readFile(fx.bundle() / "Resources" / "notes.txt"), "the notes beside the document read");
    EXPECT_NE(result.out.find("From the document's folder: " + (fx.cli.folder() / "L/../notes.txt").string()),
              std::string::npos)
        << result.out;
    const std::string global = readFile(fx.bundle() / "Resources" / "PSS__global.txt");
    EXPECT_NE(global.find("FONT_CATEGORY \"besideread\""), std::string::npos) << global;
    EXPECT_EQ(global.find("besidetext"), std::string::npos) << global;
}
} // namespace documentfolderwalktest
