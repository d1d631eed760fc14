// A verb that fails says why, through the real program: the verbs that need a document after a load
// that failed, every file verb with the file and the cause, a folder that takes no new file, a file
// another user keeps in a sticky folder (refused before anything renders), another user's FIFO, a
// link on the way that the link rule does not follow, and a file a run as root left in the user's
// folder.

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// Runs from now on run as `nobody`, in a folder that user may write.
void runAsNobody(CliRunner& cli)
{
    for (const fs::path& folder : {cli.folder().path(), cli.folder() / "data", cli.folder() / "documents"})
    {
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0) << folder;
    }
    cli.runAs(nobody, nogroup);
}

const JsonValue* resultOf(const std::vector<JsonValue>& results, const std::string& verb)
{
    for (const JsonValue& result : results)
        if (result["cmd"].text == verb)
            return &result;
    return nullptr;
}
} // namespace

// A load that fails leaves no document: each verb that needs one says so and names the load.
TEST(FailedVerbReasons, AfterAFailedLoadEveryVerbThatNeedsADocumentSaysWhy)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new",
                                      "--add-module",
                                      "Oscillator",
                                      "100,100",
                                      "--load",
                                      "missing.wirebench",
                                      "--save-as",
                                      "kept.wirebench",
                                      "--dump",
                                      "d.json",
                                      "--screenshot",
                                      "s.png",
                                      "--render-audio",
                                      "r.wav",
                                      "--add-module",
                                      "Oscillator",
                                      "10,10",
                                      "--set-pin",
                                      "1:0",
                                      "x",
                                      "--delete",
                                      "1",
                                      "--containerise",
                                      "--connect",
                                      "1:0",
                                      "2:0",
                                      "--autosavevst3",
                                      "--new",
                                      "--save-as",
                                      "later.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 15u) << result.out;
    EXPECT_EQ(objects[2]["cmd"].text, "load");
    EXPECT_EQ(objects[2]["error"].text, "Can't open \"missing.wirebench\": there is no such file.");
    const std::string noDocument =
        "no document loaded: loading \"missing.wirebench\" failed, and a failed load leaves no document open";
    const struct
    {
        const char* verb;
        const char* path; // the file a file verb names; null for the others
    } refused[] = {
        {"save-as", "kept.wirebench"}, {"dump", "d.json"},         {"screenshot", "s.png"}, {"render-audio", "r.wav"},
        {"add-module", nullptr},       {"set-pin", nullptr},       {"delete", nullptr},     {"containerise", nullptr},
        {"connect", nullptr},          {"export-plugin", nullptr},
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
    {
        const JsonValue& object = objects[3 + i];
        SCOPED_TRACE(refused[i].verb);
        EXPECT_EQ(object["cmd"].text, refused[i].verb);
        EXPECT_FALSE(object["ok"].boolean);
        EXPECT_EQ(object["error"].text, noDocument);
        if (refused[i].path)
        {
            EXPECT_EQ(object["path"].text, refused[i].path);
        }
    }
    // A new document ends it.
    EXPECT_TRUE(objects[13]["ok"].boolean);
    EXPECT_TRUE(objects[14]["ok"].boolean) << result.out;
    EXPECT_FALSE(fs::exists(cli.folder() / "kept.wirebench"));
    EXPECT_TRUE(fs::exists(cli.folder() / "later.wirebench"));
}

// Every file verb that fails names its file, as the "path" of its result and in its error, and the
// cause.
TEST(FailedVerbReasons, EveryFailingFileVerbNamesItsFileAndTheCause)
{
    CliRunner cli;
    cli.folder().write("file", "not a folder\n");
    const std::string absolute = cli.folder().path().string();
    const struct
    {
        std::vector<std::string> verb;
        std::string path;
        std::string error;
    } cases[] = {
        {{"--load", "no/such/d.wirebench"},
         "no/such/d.wirebench",
         "Can't open \"no/such/d.wirebench\": there is no such file."},
        {{"--save-as", "no/such/s.wirebench"},
         "no/such/s.wirebench",
         "Can't save \"no/such/s.wirebench\": the folder \"no\" does not exist."},
        {{"--dump", "no/such/d.json"},
         "no/such/d.json",
         "cannot open output file \"no/such/d.json\": the folder \"no\" does not exist"},
        {{"--list-modules", "no/such/m.xml"},
         "no/such/m.xml",
         "cannot write output file \"no/such/m.xml\": the folder \"no\" does not exist"},
        {{"--script", "no/such/s.txt"},
         "no/such/s.txt",
         "cannot open script file \"no/such/s.txt\": " + reasonOf(ENOENT)},
        {{"--render-audio", "no/such/r.wav", "--from", "$o:Audio Out", "--duration", "0.1"},
         absolute + "/no/such/r.wav",
         "File open error: '" + absolute + "/no/such/r.wav' (the folder \"" + absolute + "/no\" does not exist)"},
        {{"--screenshot", "file/p.png"},
         "file/p.png",
         "failed to save PNG to file/p.png: \"" + absolute + "/file\" is not a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.verb[0]);
        std::vector<std::string> arguments{"--new", "--add-module", "Oscillator", "100,100", "--as", "o"};
        arguments.insert(arguments.end(), c.verb.begin(), c.verb.end());
        const CliResult result = cli.run(arguments);
        EXPECT_EQ(result.exitCode, 1);
        const JsonValue last = lastJsonResult(result.out);
        EXPECT_EQ(last["cmd"].text, c.verb[0].substr(2));
        EXPECT_FALSE(last["ok"].boolean);
        EXPECT_TRUE(last.has("path") && last.has("error")) << result.out;
        EXPECT_EQ(last["path"].text, c.path);
        EXPECT_EQ(last["error"].text, c.error);
    }
}

// A folder that takes no new file: a new file there is refused, naming the folder; a file there
// handed over to the user is written in place, as the shell writes it, with a line for each (the
// reason once), its earlier bytes kept meanwhile in the user's data folder. A run that uses no data
// folder does not write such a file, and says why.
TEST(FailedVerbReasons, AFolderThatTakesNoNewFileIsNamedAndItsWritableFilesAreWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    CliRunner cli;
    runAsNobody(cli);
    TempFolder data; // the user's own, unlike the run folder's, which every user may write
    ASSERT_EQ(::chown(data.path().c_str(), nobody, nogroup), 0);
    const std::vector<std::string> usersData{"WIREBENCH_DATA_DIR=" + data.path().string()};
    const fs::path locked = cli.folder() / "locked";
    fs::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    std::map<std::string, ino_t> inodes;
    for (const char* name : {"doc.wirebench", "doc.json", "m.xml"})
    {
        cli.folder().write(std::string("locked/") + name, "earlier\n");
        ASSERT_EQ(::chown((locked / name).c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod((locked / name).c_str(), 0666), 0);
        struct stat status = {};
        ASSERT_EQ(::stat((locked / name).c_str(), &status), 0);
        inodes[name] = status.st_ino;
    }
    const CliResult unused = cli.run({"--new", "--dump", "locked/doc.json"});
    EXPECT_EQ(
        jsonLines(unused.out).back()["error"].text,
        "cannot open output file \"locked/doc.json\": its earlier bytes could not be kept on the disk while it is "
        "written in place: there is no data folder this run to keep them in; nobody's file was to be written "
        "in place (its folder takes no new file) and is as it was")
        << unused.out;
    EXPECT_EQ(fileBytes(locked / "doc.json"), "earlier\n");

    const CliResult result = cli.run({"--new", "--save-as", "locked/new.wirebench", "--dump", "locked/new.json",
                                      "--list-modules", "locked/new.xml", "--save-as", "locked/doc.wirebench", "--dump",
                                      "locked/doc.json", "--list-modules", "locked/m.xml"},
                                     {}, usersData);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 7u) << result.out << result.err;
    const std::string denied = "the folder \"" + locked.string() + "\" may not be written (" + reasonOf(EACCES) + ")";
    EXPECT_EQ(objects[1]["error"].text, "Can't save \"locked/new.wirebench\": " + denied + ".");
    EXPECT_EQ(objects[2]["error"].text, "cannot open output file \"locked/new.json\": " + denied);
    EXPECT_EQ(objects[3]["error"].text, "cannot write output file \"locked/new.xml\": " + denied);
    for (std::size_t i = 4; i < objects.size(); ++i)
        EXPECT_TRUE(objects[i]["ok"].boolean) << objects[i]["error"].text;
    EXPECT_EQ(namesIn(locked), (std::set<std::string>{"doc.json", "doc.wirebench", "m.xml"}));
    for (const auto& [name, inode] : inodes)
    {
        SCOPED_TRACE(name);
        EXPECT_NE(fileBytes(locked / name), "earlier\n");
        struct stat status = {};
        ASSERT_EQ(::stat((locked / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_ino, inode);
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
    }
    for (const std::string& line :
         {"locked/doc.wirebench was written in place, since its folder " + locked.string() +
              " takes no new file: the same file, still nobody's, its earlier bytes kept on the disk until the new "
              "ones were there\n",
          std::string("locked/doc.json was written in place as well, still nobody's\n"),
          std::string("locked/m.xml was written in place as well, still nobody's\n")})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    EXPECT_TRUE(xmllintAccepts(locked / "doc.wirebench"));
    EXPECT_TRUE(xmllintAccepts(locked / "m.xml"));
}

// A sticky folder keeps each file to its owner: another user's recording there that the user may
// not write could never be put in place, so the render is refused when its recorder opens, before a
// sample is recorded. Another user's file there that the user may write is written in place, as
// the shell writes it, and stays theirs; the user's own file there is replaced as ever.
TEST(FailedVerbReasons, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheRenderOrWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    CliRunner cli;
    runAsNobody(cli);
    const fs::path shared = cli.folder() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    cli.folder().write("shared/take.wav", earlierRecording());
    cli.folder().write("shared/doc.wirebench", "root's document\n");
    cli.folder().write("shared/mine.json", "nobody's\n");
    ASSERT_EQ(::chmod((shared / "take.wav").c_str(), 0644), 0);
    for (const char* name : {"doc.wirebench", "mine.json"})
        ASSERT_EQ(::chmod((shared / name).c_str(), 0666), 0);
    ASSERT_EQ(::chown((shared / "mine.json").c_str(), nobody, nogroup), 0);
    struct stat document = {};
    ASSERT_EQ(::stat((shared / "doc.wirebench").c_str(), &document), 0);

    const CliResult result = cli.run({"--new", "--add-module", "Oscillator", "100,100", "--as", "o", "--render-audio",
                                      "shared/take.wav", "--from", "$o:Audio Out", "--duration", "2", "--save-as",
                                      "shared/doc.wirebench", "--dump", "shared/mine.json"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    const std::string take = (shared / "take.wav").string();
    const JsonValue* render = resultOf(objects, "render-audio");
    ASSERT_NE(render, nullptr) << result.out;
    EXPECT_FALSE((*render)["ok"].boolean);
    EXPECT_EQ((*render)["error"].text,
              "File open error: '" + take + "' (it belongs to root, and its folder \"" + shared.string() +
                  "\" keeps each file to its owner (the sticky bit), so only root may replace it: ask root to give "
                  "it back (chown) or to remove it, or save it under another name)");
    // Refused at the recorder's open: it never wrote.
    EXPECT_NE(result.out.find("Wave Recorder: failed to open: " + take + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Writing to file"), std::string::npos) << result.out;
    const JsonValue* save = resultOf(objects, "save-as");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE((*save)["ok"].boolean) << (*save)["error"].text;
    EXPECT_NE(result.out.find("shared/doc.wirebench was written in place, since a new file could not keep its owner "
                              "root and group root: the same file, still root's, its earlier bytes kept on the disk "
                              "until the new ones were there\n"),
              std::string::npos)
        << result.out;
    const JsonValue* dump = resultOf(objects, "dump");
    ASSERT_NE(dump, nullptr);
    EXPECT_TRUE((*dump)["ok"].boolean) << (*dump)["error"].text;

    EXPECT_EQ(fileBytes(shared / "take.wav"), earlierRecording());
    EXPECT_TRUE(xmllintAccepts(shared / "doc.wirebench"));
    struct stat after = {};
    ASSERT_EQ(::stat((shared / "doc.wirebench").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, document.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(namesIn(shared), (std::set<std::string>{"doc.wirebench", "mine.json", "take.wav"}));
}

// A file a run as root left in the user's own folder (a save or a take under sudo): each verb that
// would write over it names its owner and that the user may remove it, and the file stays as it is.
TEST(FailedVerbReasons, AFileARunAsRootLeftInTheUsersFolderIsNamedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    CliRunner cli;
    runAsNobody(cli);
    const fs::path mine = cli.folder() / "mine";
    fs::create_directory(mine);
    ASSERT_EQ(::chown(mine.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);
    const std::string rootsFile = "root's file\n";
    for (const char* name : {"take.wav", "doc.wirebench", "d.json", "shot.png"})
    {
        cli.folder().write(std::string("mine/") + name, rootsFile);
        ASSERT_EQ(::chmod((mine / name).c_str(), 0644), 0);
    }
    const CliResult result = cli.run({"--new", "--add-module", "Oscillator", "100,100", "--as", "o", "--render-audio",
                                      "mine/take.wav", "--from", "$o:Audio Out", "--duration", "1", "--save-as",
                                      "mine/doc.wirebench", "--dump", "mine/d.json", "--screenshot", "mine/shot.png"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    const std::string why = reasonOf(EACCES) + "; it belongs to root, and nobody may not write it, but may remove it";
    const struct
    {
        const char* verb;
        std::string error;
    } verbs[] = {
        {"render-audio", "File open error: '" + (mine / "take.wav").string() + "' (" + why + ")"},
        {"save-as", "Can't save \"mine/doc.wirebench\": " + why + "."},
        {"dump", "cannot open output file \"mine/d.json\": " + why},
        {"screenshot", "failed to save PNG to mine/shot.png: " + why},
    };
    for (const auto& v : verbs)
    {
        SCOPED_TRACE(v.verb);
        const JsonValue* answer = resultOf(objects, v.verb);
        ASSERT_NE(answer, nullptr) << result.out;
        EXPECT_FALSE((*answer)["ok"].boolean);
        EXPECT_EQ((*answer)["error"].text, v.error);
    }
    for (const char* name : {"take.wav", "doc.wirebench", "d.json", "shot.png"})
        EXPECT_EQ(fileBytes(mine / name), rootsFile) << name;
    EXPECT_EQ(namesIn(mine), (std::set<std::string>{"d.json", "doc.wirebench", "shot.png", "take.wav"}));
}

// Run from inside a folder of root's that the user may not write: a new file there is refused
// naming the folder in full, never as "."; root's own file there with the writer's reason, which
// every verb gives as the render does. Nothing there changes.
TEST(FailedVerbReasons, ARefusedWriteInAFolderOfRootsKeepsItsReasonAndNamesTheFolderInFull)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    CliRunner cli;
    for (const fs::path& folder : {cli.folder() / "data", cli.folder() / "documents"})
        ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    cli.runAs(nobody, nogroup);
    const std::map<std::string, std::string> roots{
        {"take.wav", earlierRecording()}, {"doc.wirebench", "root's document\n"}, {"d.json", "root's dump\n"}};
    for (const auto& [name, bytes] : roots)
    {
        cli.folder().write(name, bytes);
        ASSERT_EQ(::chmod((cli.folder() / name).c_str(), 0644), 0);
    }

    const CliResult result =
        cli.run({"--new",         "--add-module", "Oscillator", "100,100",        "--as",     "o",      "--save-as",
                 "new.wirebench", "--dump",       "new.json",   "--render-audio", "take.wav", "--from", "$o:Audio Out",
                 "--duration",    "0.1",          "--save-as",  "doc.wirebench",  "--dump",   "d.json"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 7u) << result.out << result.err;
    const std::string folder = cli.folder().path().string();
    const std::string denied = "the folder \"" + folder + "\" may not be written (" + reasonOf(EACCES) + ")";
    const std::string why = reasonOf(EACCES) + "; it belongs to root, and nobody may not write it: ask root to give it "
                                               "back (chown) or to remove it, or save it under another name";
    const std::string expected[] = {
        "Can't save \"new.wirebench\": " + denied + ".",
        "cannot open output file \"new.json\": " + denied,
        "File open error: '" + folder + "/take.wav' (" + why + ")",
        "Can't save \"doc.wirebench\": " + why + ".",
        "cannot open output file \"d.json\": " + why,
    };
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(objects[i + 2]["cmd"].text);
        EXPECT_FALSE(objects[i + 2]["ok"].boolean);
        EXPECT_EQ(objects[i + 2]["error"].text, expected[i]);
    }
    for (const auto& [name, bytes] : roots)
        EXPECT_EQ(fileBytes(cli.folder() / name), bytes) << name;
    EXPECT_EQ(namesIn(cli.folder().path()), (std::set<std::string>{".stderr", ".stdin", ".stdout", "d.json", "data",
                                                                   "doc.wirebench", "documents", "take.wav"}));
}

// Another user's FIFO, with a reader holding it open: nothing is written into it, and each verb says
// so.
TEST(FailedVerbReasons, AnotherUsersFifoHeldOpenIsRefusedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a FIFO of another user needs root to make";
    CliRunner cli;
    fs::create_directory(cli.folder() / "shared");
    std::vector<int> readers;
    for (const char* name : {"list.txt", "p.wirebench", "d.json"})
    {
        const fs::path fifo = cli.folder() / "shared" / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(::chown(fifo.c_str(), nobody, nogroup), 0);
        readers.push_back(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
        ASSERT_GE(readers.back(), 0);
    }
    const CliResult result = cli.run({"--new", "--add-module", "Oscillator", "100,100", "--list-modules",
                                      "shared/list.txt", "--save-as", "shared/p.wirebench", "--dump", "shared/d.json"});
    std::vector<std::string> taken;
    for (const int reader : readers)
    {
        taken.push_back(bytesWaitingIn(reader));
        ::close(reader);
    }
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 5u) << result.out;
    const auto refusal = [](const std::string& name)
    { return "a FIFO of another user is shared/" + name + ", and nothing is written into it"; };
    EXPECT_EQ(objects[2]["error"].text, "cannot write output file \"shared/list.txt\": " + refusal("list.txt"));
    EXPECT_EQ(objects[3]["error"].text, "Can't save \"shared/p.wirebench\": " + refusal("p.wirebench") + ".");
    EXPECT_EQ(objects[4]["error"].text, "cannot open output file \"shared/d.json\": " + refusal("d.json"));
    for (std::size_t i = 0; i < taken.size(); ++i)
        EXPECT_TRUE(taken[i].empty()) << i << ": " << taken[i].size() << " bytes";
}

// The writer's own walk decides about the folders on the way: a link there that the rule does not
// follow is named, and nothing is written where it leads.
TEST(FailedVerbReasons, ALinkOnTheWayThatTheRuleDoesNotFollowIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    CliRunner cli;
    const fs::path shared = cli.folder() / "shared";
    const fs::path rootOnly = cli.folder() / "rootonly";
    fs::create_directory(shared);
    fs::create_directory(rootOnly);
    ASSERT_EQ(::chown(shared.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(rootOnly.c_str(), (shared / "sub").c_str()), 0);
    ASSERT_EQ(::lchown((shared / "sub").c_str(), nobody, nogroup), 0);

    const CliResult result = cli.run({"--new", "--save-as", "shared/sub/doc.wirebench", "--dump", "shared/sub/d.json"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    const std::string link =
        "the link shared/sub (to " + rootOnly.string() + ") belongs to another user and leads to what is not theirs";
    EXPECT_EQ(objects[1]["error"].text, "Can't save \"shared/sub/doc.wirebench\": " + link + ".");
    EXPECT_EQ(objects[2]["error"].text, "cannot open output file \"shared/sub/d.json\": " + link);
    EXPECT_TRUE(namesIn(rootOnly).empty());
}
