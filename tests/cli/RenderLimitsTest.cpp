// What keeps a render from harming the machine it runs on, through the real program: it never takes
// the last free space of a disk, a signal ends it without leaving anything half-written, and the
// file a document names is replaced only when it is a WAVE file.

#include "RecorderDocument.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
std::vector<std::string> resultCommands(const CliResult& result)
{
    std::vector<std::string> commands;
    for (const auto& line : jsonLines(result.out))
        commands.push_back(line["cmd"].text);
    return commands;
}

// What the run's folder (or `below` in it) holds, without the files the runner gives the program as
// its streams.
std::set<std::string> folderNames(const CliRunner& cli, const std::string& below = {})
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(cli.folder() / below))
    {
        const std::string name = entry.path().filename().string();
        if (name != ".stdin" && name != ".stdout" && name != ".stderr")
            names.insert(name);
    }
    return names;
}

// A small file system of the test's own, mounted at `at` while it lives: its free space is what the
// test's runs leave, never what other programs write or free meanwhile.
class OwnDisk
{
public:
    OwnDisk(const fs::path& at, int mebibytes) : at_(at)
    {
        fs::create_directory(at_);
        const std::string options = "size=" + std::to_string(mebibytes) + "m,mode=0755";
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~OwnDisk()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    OwnDisk(const OwnDisk&) = delete;
    OwnDisk& operator=(const OwnDisk&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

// A WAVE file of two 16-bit samples: what an earlier render left.
// A document of a tone feeding recorders, each writing to the absolute path given for that many
// seconds, in the format given ("0" 16-bit, "1" float; 16-bit when none is given).
void saveRecorders(const CliRunner& cli, const std::string& document, const std::vector<fs::path>& outputs,
                   const std::string& seconds, const std::vector<std::string>& formats = {})
{
    std::vector<std::string> args = {"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t"};
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const std::string alias = std::string("r").append(std::to_string(i));
        const std::string pin = std::string("$").append(alias).append(":");
        const std::vector<std::string> recorder = {"--add-module",
                                                   "Wave Recorder",
                                                   std::to_string(200 + 100 * i).append(",0"),
                                                   "--as",
                                                   alias,
                                                   "--connect",
                                                   "$t:Signal Out",
                                                   pin + "Left (Mono)",
                                                   "--set-pin",
                                                   pin + "File Name",
                                                   outputs[i].string(),
                                                   "--set-pin",
                                                   pin + "Time Limit",
                                                   seconds,
                                                   "--set-pin",
                                                   pin + "Format",
                                                   i < formats.size() ? formats[i] : "0"};
        args.insert(args.end(), recorder.begin(), recorder.end());
    }
    args.insert(args.end(), {"--save-as", document});
    const CliResult saved = cli.run(args);
    ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
}

// The same with recorders that would never stop by themselves.
void saveEndlessRecorders(const CliRunner& cli, const std::string& document, const std::vector<fs::path>& outputs,
                          const std::vector<std::string>& formats = {})
{
    saveRecorders(cli, document, outputs, "1e30", formats);
}

} // namespace

TEST(RenderLimits, ARenderThatWouldTakeTheDisksReserveFailsAndWritesNothing)
{
    CliRunner cli;
    cli.folder().write("tone.wav", earlierRecording());
    const std::set<std::string> before = folderNames(cli);
    // A reserve larger than any disk: no recording may start.
    const CliResult result =
        cli.run(toneRenderArguments("tone.wav", "0.1"), {}, {"WIREBENCH_DISK_RESERVE_MB=100000000000"});
    EXPECT_EQ(result.exitCode, 1);
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_EQ(json["cmd"].text, "render-audio");
    EXPECT_FALSE(json["ok"].boolean);
    const std::string path = (cli.folder() / "tone.wav").string();
    EXPECT_EQ(json["error"].text.rfind("Not enough free disk space to record '" + path + "'", 0), 0u)
        << json["error"].text;
    EXPECT_NE(json["error"].text.find("the 100000000000 MB a render leaves free (WIREBENCH_DISK_RESERVE_MB)"),
              std::string::npos)
        << json["error"].text;
    EXPECT_EQ(cli.folder().read("tone.wav"), earlierRecording());
    EXPECT_EQ(folderNames(cli), before);

    // The document's own recorders, which would write for ever, stop the same way.
    const fs::path endless = cli.folder() / "endless.wav";
    saveEndlessRecorders(cli, "endless.wirebench", {endless, cli.folder() / "endless2.wav"});
    const std::set<std::string> saved = folderNames(cli);
    // (The dump asks for results in JSON.)
    const CliResult autorender = cli.run({"--load", "endless.wirebench", "--dump", "tree.json", "--autorender"}, {},
                                         {"WIREBENCH_DISK_RESERVE_MB=100000000000"});
    EXPECT_EQ(autorender.exitCode, 1);
    const JsonValue failed = lastJsonResult(autorender.out);
    EXPECT_EQ(failed["cmd"].text, "autorender");
    EXPECT_FALSE(failed["ok"].boolean);
    EXPECT_NE(failed["error"].text.find("Not enough free disk space"), std::string::npos) << failed["error"].text;
    std::set<std::string> dumped = saved;
    dumped.insert("tree.json");
    EXPECT_EQ(folderNames(cli), dumped);
}

TEST(RenderLimits, ASignalEndsTheRenderWithItsFailureAndLeavesNothingHalfWritten)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        CliRunner cli;
        const fs::path first = cli.folder() / "first.wav";
        const fs::path second = cli.folder() / "second.wav";
        saveEndlessRecorders(cli, "endless.wirebench", {first, second});
        cli.folder().write("first.wav", earlierRecording());
        const std::set<std::string> before = folderNames(cli);

        const CliRunner::Started run =
            cli.start({"--load", "endless.wirebench", "--autorender", "--dump", "after.json"});
        const std::string out = rendertest::waitForOutput(cli, "Wave Recorder: Writing to file: " + second.string());
        ASSERT_NE(out.find("Wave Recorder: Writing to file: " + second.string()), std::string::npos) << out;
        ASSERT_EQ(kill(run.pid, signal), 0);
        const CliResult result = cli.finish(run);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // The render reports its failure, and the verbs after it do not run.
        EXPECT_EQ(resultCommands(result), (std::vector<std::string>{"load", "autorender"})) << result.out;
        const JsonValue json = lastJsonResult(result.out);
        EXPECT_FALSE(json["ok"].boolean);
        EXPECT_EQ(json["error"].text,
                  "the render was stopped by " + name + "; its unfinished recordings were thrown away");
        EXPECT_EQ(cli.folder().read("first.wav"), earlierRecording());
        EXPECT_EQ(folderNames(cli), before);
    }
}

TEST(RenderLimits, AFileThatIsNotAWaveFileIsNeverReplacedByARecording)
{
    CliRunner cli;
    const std::string profile = "export PATH=$HOME/bin:$PATH\n";
    cli.folder().write("profile.sh", profile);
    cli.folder().write("notes.txt", profile);
    const fs::path bashrc = cli.folder() / "profile.sh";

    // The document names the file, as a document from anywhere may.
    saveEndlessRecorders(cli, "taker.wirebench", {bashrc});
    const CliResult autorender = cli.run({"--load", "taker.wirebench", "--dump", "tree.json", "--autorender"});
    EXPECT_EQ(autorender.exitCode, 1);
    const JsonValue refused = lastJsonResult(autorender.out);
    EXPECT_EQ(refused["cmd"].text, "autorender");
    EXPECT_FALSE(refused["ok"].boolean);
    EXPECT_NE(refused["error"].text.find("File open error: '" + bashrc.string() + "' (it is not a WAVE file"),
              std::string::npos)
        << refused["error"].text;

    const CliResult render = cli.run(toneRenderArguments("notes.txt", "0.1"));
    EXPECT_EQ(render.exitCode, 1);
    const JsonValue json = lastJsonResult(render.out);
    EXPECT_FALSE(json["ok"].boolean);
    EXPECT_NE(json["error"].text.find("File open error: '" + (cli.folder() / "notes.txt").string() +
                                      "' (it is not a WAVE file"),
              std::string::npos)
        << json["error"].text;

    EXPECT_EQ(cli.folder().read("profile.sh"), profile);
    EXPECT_EQ(cli.folder().read("notes.txt"), profile);

    // A WAVE file there is an earlier recording: it is replaced.
    cli.folder().write("take.wav", earlierRecording());
    const CliResult again = cli.run(toneRenderArguments("take.wav", "0.1"));
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(u32(fileBytes(cli.folder() / "take.wav"), 40), 4409u * 2);
}

// A name as long as the file system allows: the temporary written beside it must not be longer.
TEST(RenderLimits, NamesAsLongAsTheFileSystemAllowsAreWritten)
{
    CliRunner cli;
    auto longName = [](const std::string& extension) { return std::string(250 - extension.size(), 'n') + extension; };
    const std::string document = longName(".wirebench");
    const std::string sound = longName(".wav");
    const std::string picture = longName(".png");
    ASSERT_EQ(document.size(), 250u);
    const CliResult result =
        cli.run({"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--save-as", document, "--render-audio",
                 sound, "--from", "$t:Signal Out", "--duration", "0.01", "--screenshot", picture});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> results = jsonLines(result.out);
    ASSERT_EQ(results.size(), 5u) << result.out;
    for (const auto& json : results)
        EXPECT_TRUE(json["ok"].boolean) << json["cmd"].text << " " << json["error"].text;
    EXPECT_EQ(folderNames(cli), (std::set<std::string>{"data", "documents", document, sound, picture}));
    EXPECT_EQ(fileBytes(cli.folder() / sound).substr(0, 4), "RIFF");
}

// However a run fails, none of its recordings replaces an earlier file, and the recorder that did
// not fail stops with it: it neither finishes nor keeps its file.
TEST(RenderLimits, AFailedRunKeepsEveryEarlierRecording)
{
    const struct
    {
        const char* name;
        std::vector<std::string> formats;
        bool secondIsText;        // the second file is not a WAVE file, so that recorder cannot start
        uint64_t fileSizeMax;     // past it a write fails, as on a full disk
        int64_t reserveBelowFree; // MiB: the disk reserve this far below the free space
        std::string error;
    } cases[] = {
        // The float recorder writes twice as fast and meets the limit first.
        {"a write fails", {"0", "1"}, false, 1536 * 1024, 0, "Error writing audio data (File too large)"},
        {"the disk reserve is reached", {"1", "1"}, false, 0, 8, "Not enough free disk space to record '"},
        {"a recorder cannot open its file", {"0", "0"}, true, 0, 0, "File open error: '"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        // The reserve is judged on a disk of the test's own: on a shared one, what others write or
        // free meanwhile decides whether the run meets it.
        std::unique_ptr<OwnDisk> disk;
        std::string below;
        if (c.reserveBelowFree > 0)
        {
            disk = std::make_unique<OwnDisk>(cli.folder() / "disk", 40);
            if (!disk->mounted())
            {
                std::printf("note: %s skipped: no file system of its own can be mounted (%s)\n", c.name,
                            std::strerror(disk->error()));
                continue;
            }
            below = "disk";
        }
        const fs::path first = cli.folder() / below / "first.wav";
        const fs::path second = cli.folder() / below / "second.wav";
        saveEndlessRecorders(cli, "endless.wirebench", {first, second}, c.formats);
        const std::string secondBefore = c.secondIsText ? "not a recording\n" : earlierRecording();
        cli.folder().write((fs::path(below) / "first.wav").string(), earlierRecording());
        cli.folder().write((fs::path(below) / "second.wav").string(), secondBefore);
        const std::set<std::string> before = folderNames(cli);
        const std::set<std::string> beforeBelow = folderNames(cli, below);

        std::vector<std::string> environment;
        if (c.reserveBelowFree > 0)
        {
            const int64_t freeMebibytes = static_cast<int64_t>(fs::space(cli.folder() / below).available >> 20);
            ASSERT_GT(freeMebibytes, 4 * c.reserveBelowFree);
            environment.push_back("WIREBENCH_DISK_RESERVE_MB=" + std::to_string(freeMebibytes - c.reserveBelowFree));
        }
        cli.limitFileSize(c.fileSizeMax);
        const CliResult result = cli.run({"--load", "endless.wirebench", "--autorender"}, {}, environment);
        cli.limitFileSize(0);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const JsonValue json = lastJsonResult(result.out);
        EXPECT_EQ(json["cmd"].text, "autorender");
        EXPECT_FALSE(json["ok"].boolean);
        EXPECT_NE(json["error"].text.find(c.error), std::string::npos) << json["error"].text;
        // The first recorder did start: it is the one whose earlier file was at stake.
        EXPECT_NE(result.out.find("Wave Recorder: Writing to file: " + first.string()), std::string::npos)
            << result.out;
        // (Compared whole, but a replaced file is only described: it may be large.)
        const std::string firstAfter = cli.folder().read((fs::path(below) / "first.wav").string());
        const std::string secondAfter = cli.folder().read((fs::path(below) / "second.wav").string());
        EXPECT_TRUE(firstAfter == earlierRecording()) << "first.wav now holds " << firstAfter.size() << " bytes";
        EXPECT_TRUE(secondAfter == secondBefore) << "second.wav now holds " << secondAfter.size() << " bytes";
        EXPECT_EQ(folderNames(cli), before);
        EXPECT_EQ(folderNames(cli, below), beforeBelow);
    }
}

// A run that ends well replaces every earlier recording it was given.
TEST(RenderLimits, ARunThatEndsWellReplacesEveryEarlierRecording)
{
    CliRunner cli;
    const fs::path first = cli.folder() / "first.wav";
    const fs::path second = cli.folder() / "second.wav";
    saveRecorders(cli, "short.wirebench", {first, second}, "0.1", {"0", "1"});
    cli.folder().write("first.wav", earlierRecording());
    cli.folder().write("second.wav", earlierRecording());
    const CliResult result = cli.run({"--load", "short.wirebench", "--autorender"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // 0.1 s at 44100 Hz: 4409 frames, of 16 bits in the first file and of float in the second.
    EXPECT_EQ(u32(fileBytes(first), 40), 4409u * 2);
    EXPECT_EQ(u32(fileBytes(second), 40), 4409u * 4);
}
