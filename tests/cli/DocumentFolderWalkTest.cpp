// The document's folder is the folder the walk of its path reached, as the system walks it: a ".."
// after a link climbs from where the link leads, never taken away as text. The file read is the
// one the system names, the upgrade replaces exactly that file, and an export takes the document's
// files and skin from that folder.

#include "ExportSupport.h"
#include "PausedRun.h"

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/OwnedEntries.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// A teammate's link to a folder is followed for reading when every user may read what is read
// through it: the load reads the document through it without a line, and the folder it reached is
// held on the link's terms. What is read from there later must be one every user may read, and
// nothing is written there: the upgrade walks as any writer does, and the link rule refuses the
// link. A teammate's link to the teammate's own folder is held as any other.
TEST(DocumentFolderWalk, AFolderReachedThroughATeammatesLinkIsHeldOnTheLinksTerms)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link and folder need root to make";
    struct Setup
    {
        fs::path root;
        fs::path song;      // the document where it lies
        fs::path link;      // the teammate's link to its folder
        std::string before; // the document's bytes
        wbtest::CliResult run;
    };
    struct Case
    {
        const char* name;
        uid_t folderOwner;              // root's (every user may read it) or the link owner's own
        mode_t notesMode;               // of the embedded notes.txt
        std::vector<std::string> verbs; // after the load through the link
        std::function<void(const Setup&)> check;
    };
    const auto noLineSaysNotFollowed = [](const Setup& s)
    { EXPECT_EQ(s.run.out.find("Not followed"), std::string::npos) << s.run.out; };
    const std::string notForAll =
        ") belongs to another user and leads to what is not theirs, which not everyone may read";
    const Case cases[] = {
        {"a folder every user may read: loaded, without a line",
         0,
         0644,
         {"--dump", "d.json"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 0) << s.run.out;
             noLineSaysNotFollowed(s);
             const std::vector<wbtest::JsonValue> answers = wbtest::jsonLines(s.run.out);
             ASSERT_EQ(answers.size(), 2u) << s.run.out;
             EXPECT_TRUE(answers[0]["ok"].boolean);
             EXPECT_EQ(dumpedModules(s.root / "d.json"), std::vector<std::string>{"Container"});
         }},
        {"a folder every user may read: the upgrade is refused by the link rule",
         0,
         0644,
         {"--upgrade"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 1) << s.run.out;
             EXPECT_EQ(s.run.out.find("Failed to open document"), std::string::npos) << s.run.out;
             const wbtest::JsonValue upgrade = wbtest::lastJsonResult(s.run.out);
             EXPECT_EQ(upgrade["cmd"].text, "export-plugin");
             EXPECT_FALSE(upgrade["ok"].boolean);
             EXPECT_NE(s.run.out.find("Not followed: the link " + s.link.string() + " (to " +
                                      s.song.parent_path().string() +
                                      ") belongs to another user and leads to what is not theirs."),
                       std::string::npos)
                 << s.run.out;
             EXPECT_EQ(wbtest::fileBytes(s.song), s.before);
             EXPECT_EQ(wbtest::namesIn(s.song.parent_path()),
                       (std::set<std::string>{"notes.txt", "song.skin", "song.wirebench"}));
         }},
        {"a folder every user may read: the export carries what every user may read",
         0,
         0644,
         {"--autosavevst3"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 0) << s.run.out;
             noLineSaysNotFollowed(s);
             EXPECT_EQ(readFile(s.root / "vst3" / "My Synth.vst3" / "Contents" / "Resources" / "notes.txt"),
                       "the notes beside the song");
             EXPECT_NE(s.run.out.find("From the document's folder: " + (s.link / "notes.txt").string()),
                       std::string::npos)
                 << s.run.out;
             const std::string global =
                 readFile(s.root / "vst3" / "My Synth.vst3" / "Contents" / "Resources" / "PSS__global.txt");
             EXPECT_NE(global.find("FONT_CATEGORY \"besidesong\""), std::string::npos) << global;
         }},
        {"a folder every user may read: a file not every user may read is not embedded",
         0,
         0640,
         {"--autosavevst3"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 1) << s.run.out;
             EXPECT_FALSE(wbtest::lastJsonResult(s.run.out)["ok"].boolean) << s.run.out;
             EXPECT_NE(s.run.out.find("Can't embed \"notes.txt\" in the plugin: the link " + s.link.string() + " (to " +
                                      s.song.parent_path().string() + notForAll),
                       std::string::npos)
                 << s.run.out;
             EXPECT_FALSE(fs::exists(s.root / "vst3" / "My Synth.vst3" / "Contents" / "Resources" / "notes.txt"));
         }},
        {"the teammate's own folder: the upgrade replaces the file read",
         wbtest::nobody,
         0640,
         {"--upgrade"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 0) << s.run.out;
             noLineSaysNotFollowed(s);
             EXPECT_EQ(wbtest::fileBytes(s.song).find(remark), std::string::npos) << "not upgraded";
         }},
        {"the teammate's own folder: the export carries what the user may read",
         wbtest::nobody,
         0640,
         {"--autosavevst3"},
         [&](const Setup& s)
         {
             EXPECT_EQ(s.run.exitCode, 0) << s.run.out;
             EXPECT_EQ(readFile(s.root / "vst3" / "My Synth.vst3" / "Contents" / "Resources" / "notes.txt"),
                       "the notes beside the song");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        Setup s;
        s.root = fx.cli.folder().path();
        ASSERT_EQ(::chmod(s.root.c_str(), 0755), 0);
        s.song = s.root / "songs" / "song.wirebench";
        ASSERT_TRUE(wbtest::folderOwnedBy(c.folderOwner, s.song.parent_path()));
        ASSERT_NO_FATAL_FAILURE(fx.makeSong("songs/song.wirebench", {{"vst_embedded_file_list", "notes.txt"}}));
        ASSERT_TRUE(wbtest::fileOwnedBy(c.folderOwner, s.song, fx.cli.folder().read("songs/song.wirebench") + remark));
        ASSERT_TRUE(wbtest::fileOwnedBy(c.folderOwner, s.song.parent_path() / "notes.txt", "the notes beside the song",
                                        c.notesMode));
        ASSERT_TRUE(wbtest::folderOwnedBy(c.folderOwner, s.song.parent_path() / "song.skin"));
        ASSERT_TRUE(wbtest::fileOwnedBy(c.folderOwner, s.song.parent_path() / "song.skin" / "global.txt",
                                        "FONT_CATEGORY besidesong\nfont-size 9\n"));
        fs::create_directories(s.root / "team");
        s.link = s.root / "team" / "songs";
        ASSERT_TRUE(wbtest::linkOwnedBy(wbtest::nobody, s.song.parent_path().string(), s.link));
        s.before = wbtest::fileBytes(s.song);

        std::vector<std::string> arguments{"--load", (s.link / "song.wirebench").string()};
        arguments.insert(arguments.end(), c.verbs.begin(), c.verbs.end());
        s.run = fx.run(arguments);
        c.check(s);
    }
}
} // namespace documentfolderwalktest
