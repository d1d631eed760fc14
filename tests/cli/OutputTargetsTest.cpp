// What the output verbs do with a target that is no regular file (a FIFO, a character device, a
// cache or settings file linked to one), the reasons they give when they cannot write, and the
// folder sync that makes a replaced file outlast a power cut, through the real program.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
mode_t fileKind(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// A character device that takes and drops every byte, like /dev/null, made in the test's own
// folder; false when this process may not make device nodes.
bool makeNullDevice(const fs::path& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

std::string reason(int error)
{
    return std::strerror(error);
}
} // namespace

TEST(OutputTargets, ADeviceNamedAsAnOutputIsWrittenIntoNotReplaced)
{
    CliRunner cli;
    const fs::path device = cli.folder() / "null";
    if (!makeNullDevice(device))
        GTEST_SKIP() << "this process may not make a device node: " << reason(errno);
    const CliResult result = cli.run({"--new", "--add-module", "Oscillator", "--save-as", "null", "--dump", "null",
                                      "--list-modules", "null", "--screenshot", "null"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 6u) << result.out;
    for (const JsonValue& object : objects)
        EXPECT_TRUE(object["ok"].boolean)
            << object["cmd"].text << ": " << (object.has("error") ? object["error"].text : "");
    EXPECT_EQ(fileKind(device), static_cast<mode_t>(S_IFCHR));
}

TEST(OutputTargets, AFifoWithAReaderGetsTheBytesAndStaysAFifo)
{
    CliRunner cli;
    const fs::path document = cli.folder() / "doc.fifo";
    const fs::path tree = cli.folder() / "tree.fifo";
    ASSERT_EQ(::mkfifo(document.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(tree.c_str(), 0644), 0);
    // Opened before the run: the program finds a reader, and the small outputs fit the pipes.
    const int documentReader = ::open(document.c_str(), O_RDONLY | O_NONBLOCK);
    const int treeReader = ::open(tree.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(documentReader, 0);
    ASSERT_GE(treeReader, 0);

    const CliResult result =
        cli.run({"--new", "--add-module", "Oscillator", "--save-as", "doc.fifo", "--dump", "tree.fifo"});
    const std::string saved = wbtest::bytesWaitingIn(documentReader);
    const std::string dumped = wbtest::bytesWaitingIn(treeReader);
    ::close(documentReader);
    ::close(treeReader);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u) << saved;
    EXPECT_NE(saved.find("Oscillator"), std::string::npos);
    const auto json = parseStrictJson(dumped);
    ASSERT_TRUE(json.has_value()) << dumped;
    EXPECT_EQ((*json)["modules"].items.size(), 1u) << dumped;
    EXPECT_EQ(fileKind(document), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(fileKind(tree), static_cast<mode_t>(S_IFIFO));
}

// Nobody reads it: waiting would hold the run for ever, so each verb fails at once and says why.
TEST(OutputTargets, AFifoNobodyReadsIsRefusedWithTheReason)
{
    CliRunner cli;
    ASSERT_EQ(::mkfifo((cli.folder() / "f").c_str(), 0644), 0);
    const CliResult result = cli.run({"--new", "--add-module", "Oscillator", "--save-as", "f", "--dump", "f",
                                      "--list-modules", "f", "--screenshot", "f"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 6u) << result.out;
    for (size_t i = 2; i < objects.size(); ++i)
        EXPECT_FALSE(objects[i]["ok"].boolean) << objects[i]["cmd"].text;
    EXPECT_NE(objects[2]["error"].text.find(reason(ENXIO)), std::string::npos) << objects[2]["error"].text;
    EXPECT_EQ(objects[3]["error"].text, "cannot open output file \"f\": " + reason(ENXIO));
    EXPECT_EQ(objects[5]["error"].text, "failed to save PNG to f: " + reason(ENXIO));
    EXPECT_EQ(fileKind(cli.folder() / "f"), static_cast<mode_t>(S_IFIFO));
}

// A link to a device is the usual way to switch a file off: every start and end writes through it.
TEST(OutputTargets, AModuleCacheAndSettingsFileLinkedToADeviceStayLinked)
{
    CliRunner cli;
    const fs::path device = cli.folder() / "null";
    if (!makeNullDevice(device))
        GTEST_SKIP() << "this process may not make a device node: " << reason(errno);
    const fs::path folder = cli.folder() / "data" / "Wirebench";
    fs::create_directories(folder);
    for (const char* name : {"Plugin-Cache-16.xml", "Wirebench16.settings.xml"})
        fs::create_symlink(device, folder / name);

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        const CliResult result = cli.run({"--new", "--save-as", "d.wirebench"});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        for (const char* name : {"Plugin-Cache-16.xml", "Wirebench16.settings.xml"})
        {
            EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
        }
        EXPECT_EQ(fileKind(device), static_cast<mode_t>(S_IFCHR));
    }
}

TEST(OutputTargets, ADumpOrPictureThatCannotBeWrittenSaysWhy)
{
    CliRunner cli;
    fs::create_directory(cli.folder() / "taken.json");
    fs::create_directory(cli.folder() / "taken.png");
    fs::create_directory(cli.folder() / "taken.xml");
    const CliResult result =
        cli.run({"--new", "--add-module", "Oscillator", "--dump", "taken.json", "--dump", "no/such/folder/tree.json",
                 "--screenshot", "taken.png", "--list-modules", "taken.xml", "--list-modules", "no/such/folder/m.xml"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 7u) << result.out;
    // Each names its file and the cause.
    const std::string expected[] = {
        "cannot open output file \"taken.json\": a folder of that name is in the way",
        "cannot open output file \"no/such/folder/tree.json\": the folder \"no\" does not exist",
        "failed to save PNG to taken.png: a folder of that name is in the way",
        "cannot write output file \"taken.xml\": a folder of that name is in the way",
        "cannot write output file \"no/such/folder/m.xml\": the folder \"no\" does not exist",
    };
    for (size_t i = 2; i < objects.size(); ++i)
    {
        SCOPED_TRACE(objects[i]["cmd"].text);
        EXPECT_FALSE(objects[i]["ok"].boolean);
        EXPECT_EQ(objects[i]["error"].text, expected[i - 2]);
        EXPECT_TRUE(objects[i].has("path"));
    }
    EXPECT_TRUE(fs::is_directory(cli.folder() / "taken.json"));
    EXPECT_TRUE(fs::is_directory(cli.folder() / "taken.png"));
    EXPECT_TRUE(fs::is_directory(cli.folder() / "taken.xml"));
}

// A recording is a WAVE file: a render named after a device or a FIFO (or a link to one) is refused
// before it runs, rather than write "<name>.wav" beside it, and leaves the target as it was; one
// whose own file (the name with ".wav" added, or a name with an extension) is a FIFO or a device is
// refused by the recorder's open, before anything is recorded.
TEST(OutputTargets, ARenderIntoADeviceOrFifoIsRefusedAndWritesNothing)
{
    CliRunner cli;
    struct Case
    {
        std::string name;
        std::string error;
    };
    const auto namedAs = [](const std::string& name, const std::string& kind)
    { return "render-audio writes a WAVE file, and \"" + name + "\" is " + kind + "; give the name of a file"; };
    const auto recorderRefuses = [&](const std::string& name, const std::string& kind)
    {
        return "File open error: '" + (cli.folder() / name).string() + "' (it is " + kind +
               ", and a recording is written into a WAVE file only)";
    };
    ASSERT_EQ(::mkfifo((cli.folder() / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((cli.folder() / "other.wav").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((cli.folder() / "plain.wav").c_str(), 0644), 0);
    cli.folder().write("plain", "notes\n");
    fs::create_symlink("pipe", cli.folder() / "link");
    std::vector<Case> cases = {{"pipe", namedAs("pipe", "a FIFO")},
                               {"other.wav", recorderRefuses("other.wav", "a FIFO")},
                               {"link", namedAs("link", "a FIFO")},
                               {"plain", recorderRefuses("plain.wav", "a FIFO")}};
    if (makeNullDevice(cli.folder() / "null"))
        cases.push_back({"null", namedAs("null", "a character device")});
    else
        std::cout << "not tried with a character device: this process may not make a device node\n";
    // A disk's block device node (nothing is ever opened through it).
    if (::mknod((cli.folder() / "disk").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0 &&
        ::mknod((cli.folder() / "disk.wav").c_str(), S_IFBLK | 0600, makedev(7, 251)) == 0)
    {
        cases.push_back({"disk", namedAs("disk", "a block device")});
        cases.push_back({"disk.wav", recorderRefuses("disk.wav", "a block device")});
    }
    else
        std::cout << "not tried with a block device: this process may not make a device node\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CliResult result =
            cli.run({"--new", "--add-module", "Oscillator", "--as", "o", "--render-audio", c.name, "--from",
                     "$o:Audio Out", "--duration", "0.1", "--save-as", "after.wirebench"});
        EXPECT_EQ(result.exitCode, 1);
        const std::vector<JsonValue> objects = jsonLines(result.out);
        ASSERT_EQ(objects.size(), 4u) << result.out;
        EXPECT_FALSE(objects[2]["ok"].boolean);
        EXPECT_EQ(objects[2]["error"].text, c.error);
        EXPECT_EQ(result.out.find("Writing to file"), std::string::npos) << result.out;
        EXPECT_EQ(cli.folder().read("after.wirebench").find("Wave Recorder"), std::string::npos);
        if (!c.name.ends_with(".wav"))
        {
            EXPECT_NE(fileKind(cli.folder() / (c.name + ".wav")), static_cast<mode_t>(S_IFREG)) << c.name;
        }
    }
    for (const char* fifo : {"pipe", "other.wav", "plain.wav"})
        EXPECT_EQ(fileKind(cli.folder() / fifo), static_cast<mode_t>(S_IFIFO)) << fifo;
    EXPECT_EQ(cli.folder().read("plain"), "notes\n");
}

// Watched with strace: the new file is synced before the rename that puts it in place, and after
// the rename comes a sync of its folder, for a single file and for a render's recordings put in
// place together.
TEST(OutputTargets, AReplacedFileIsSyncedAndFollowedByASyncOfItsFolder)
{
    const fs::path strace = "/usr/bin/strace";
    if (!fs::exists(strace))
        GTEST_SKIP() << "strace is not installed";
    const struct
    {
        const char* name;
        std::vector<std::string> verbs; // writing out/<file>
        const char* file;
    } cases[] = {
        {"save-as", {"--new", "--save-as", "OUT"}, "d.wirebench"},
        {"render", toneRenderArguments("OUT", "0.05"), "a.wav"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        const fs::path out = cli.folder() / "out";
        fs::create_directory(out);
        const fs::path target = out / c.file;
        const fs::path log = cli.folder() / "trace.txt";
        // The leak checker cannot work under a tracer.
        std::vector<std::string> args{"-f",
                                      "-y",
                                      "-qq",
                                      "-s",
                                      "4096",
                                      "-e",
                                      "trace=fsync,rename,renameat,renameat2",
                                      "-o",
                                      log.string(),
                                      "-E",
                                      "ASAN_OPTIONS=detect_leaks=0",
                                      WB_CLI_BINARY};
        for (const std::string& verb : c.verbs)
            args.push_back(verb == "OUT" ? target.string() : verb);
        cli.useBinary(strace);
        const CliResult result = cli.run(args);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

        // rename("<from>", "<to>"), or renameat*(N<folder>, "<from>", N<folder>, "<to>"...): a name in
        // the folder held open.
        const std::regex renaming(R"re(rename(?:at2?)?\((?:\d+<([^>]*)>, )?"([^"]*)", (?:\d+<([^>]*)>, )?"([^"]*)")re");
        const std::regex syncing(R"re(fsync\(\d+<([^>]*)>\))re");
        const auto pathOf = [](const std::ssub_match& folder, const std::ssub_match& name)
        { return folder.matched ? (fs::path(folder.str()) / name.str()).string() : name.str(); };
        std::ifstream lines(log);
        std::set<std::string> syncedFiles;
        std::string line;
        bool renamed = false;
        bool fileSynced = false;
        bool synced = false;
        while (std::getline(lines, line))
        {
            // strace pads a short call before its result.
            const bool succeeded = line.size() >= 3 && line.compare(line.size() - 3, 3, "= 0") == 0;
            if (!succeeded)
                continue;
            std::smatch match;
            if (std::regex_search(line, match, syncing))
            {
                syncedFiles.insert(match[1].str());
                synced = synced || (renamed && match[1].str() == out.string());
            }
            else if (!renamed && std::regex_search(line, match, renaming) &&
                     pathOf(match[3], match[4]) == target.string())
            {
                renamed = true;
                fileSynced = syncedFiles.count(pathOf(match[1], match[2])) > 0;
            }
        }
        EXPECT_TRUE(renamed) << "no rename onto " << target;
        EXPECT_TRUE(fileSynced) << "the file renamed onto " << target << " was not synced before:\n"
                                << captureInFolder(cli, "cat trace.txt");
        EXPECT_TRUE(synced) << "no sync of " << out << " after the rename:\n" << captureInFolder(cli, "cat trace.txt");
    }
}
