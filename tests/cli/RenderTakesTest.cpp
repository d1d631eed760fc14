// How long a render runs, through the real program: a render of one take records that take alone,
// for the time it was given; a document's own recorders each record the time they were given; and
// a render that nothing would ever end is refused before it writes anything.

#include "RecorderDocument.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// Sample frames a WAVE file of ours holds, as its header states them.
uint32_t frames(const fs::path& file)
{
    const std::string bytes = fileBytes(file);
    EXPECT_GE(bytes.size(), 44u) << file;
    if (bytes.size() < 44 || u16(bytes, 32) == 0)
        return 0;
    EXPECT_EQ(bytes.size(), 44u + u32(bytes, 40)) << file;
    return u32(bytes, 40) / u16(bytes, 32);
}

std::vector<JsonValue> resultsOf(const CliResult& result, const std::string& command)
{
    std::vector<JsonValue> found;
    for (const JsonValue& line : jsonLines(result.out))
        if (line["cmd"].text == command)
            found.push_back(line);
    return found;
}
} // namespace

// The second take is not cut short by the first take's recorder, which stays in the document, and
// that recorder does not record its take again with the second take's sound.
TEST(RenderTakes, EachTakeOfARunHoldsItsOwnLengthAndEarlierTakesStayAsTheyWere)
{
    CliRunner cli;
    const CliResult alone = cli.run({"--new", "--add-module", "Oscillator", "10,10", "--as", "o", "--render-audio",
                                     "alone.wav", "--from", "$o:Audio Out", "--duration", "0.2"});
    ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;

    const CliResult result = cli.run(
        {"--new",   "--add-module",   "Oscillator",   "10,10",      "--as",         "o",          "--render-audio",
         "one.wav", "--from",         "$o:Audio Out", "--duration", "0.2",          "--set-pin",  "$o:Pitch",
         "6",       "--render-audio", "two.wav",      "--from",     "$o:Audio Out", "--duration", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> renders = resultsOf(result, "render-audio");
    ASSERT_EQ(renders.size(), 2u) << result.out;
    EXPECT_TRUE(renders[0]["ok"].boolean && renders[1]["ok"].boolean) << result.out;
    EXPECT_EQ(frames(cli.folder() / "two.wav"), 2 * 44100u - 1);
    EXPECT_EQ(fileBytes(cli.folder() / "one.wav"), fileBytes(cli.folder() / "alone.wav"));
}

// A take records for the time asked whatever recorders the document holds, and they write nothing
// meanwhile. The take's recorder stays in the document: a later autorender runs it beside the
// document's own, and each of them records the time it was given.
TEST(RenderTakes, ADocumentsRecordersSitOutATakeAndEachRecordsItsOwnTimeInAnAutorender)
{
    CliRunner cli;
    const fs::path mine = cli.folder() / "mine.wav";
    const fs::path take = cli.folder() / "take.wav";
    const CliResult result = cli.run({"--new",
                                      "--add-module",
                                      "Oscillator",
                                      "10,10",
                                      "--as",
                                      "o",
                                      "--add-module",
                                      "Wave Recorder",
                                      "200,10",
                                      "--as",
                                      "r",
                                      "--set-pin",
                                      "$r:File Name",
                                      mine.string(),
                                      "--set-pin",
                                      "$r:Time Limit",
                                      "1",
                                      "--connect",
                                      "$o:Audio Out",
                                      "$r:Left (Mono)",
                                      "--render-audio",
                                      take.string(),
                                      "--from",
                                      "$o:Audio Out",
                                      "--duration",
                                      "3",
                                      "--save-as",
                                      "both.wirebench"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(frames(take), 3 * 44100u - 1);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_EQ(result.out.find("Wave Recorder: Writing to file: " + mine.string()), std::string::npos) << result.out;

    fs::remove(take);
    const CliResult autorender = cli.run({"--load", "both.wirebench", "--dump", "tree.json", "--autorender"});
    ASSERT_EQ(autorender.exitCode, 0) << autorender.out << autorender.err;
    EXPECT_EQ(frames(mine), 44100u - 1);
    EXPECT_EQ(frames(take), 3 * 44100u - 1);
}

// Among recorders of one run, one without a limit records until those with one have all finished.
TEST(RenderTakes, ARecorderWithoutALimitRecordsUntilTheOthersHaveFinished)
{
    CliRunner cli;
    const fs::path shorter = cli.folder() / "shorter.wav";
    const fs::path longer = cli.folder() / "longer.wav";
    const fs::path open = cli.folder() / "open.wav";
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{shorter, "0.1"}, {open, "0"}, {longer, "0.3"}}));
    const CliResult result = cli.run({"--load", "r.wirebench", "--dump", "tree.json", "--autorender"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(frames(shorter), 4410u - 1);
    EXPECT_EQ(frames(longer), 13230u - 1);
    EXPECT_GE(frames(open), 13230u - 1);
}

// A recorder with an empty File Name says so on its line and records nothing; it neither fails the
// render nor holds it up, so the others record what they were asked and the render answers ok.
TEST(RenderTakes, ARecorderWithAnEmptyFileNameSitsOutAndTheOthersRecord)
{
    CliRunner cli;
    const fs::path named = cli.folder() / "ok0.wav";
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{named, "0.1"}, {"", "0.2"}}));
    const CliResult result = cli.run({"--load", "r.wirebench", "--dump", "tree.json", "--autorender"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> renders = resultsOf(result, "autorender");
    ASSERT_EQ(renders.size(), 1u) << result.out;
    EXPECT_TRUE(renders[0]["ok"].boolean) << result.out;
    EXPECT_EQ(frames(named), 4410u - 1);
    EXPECT_NE(
        result.out.find("\nWave Recorder: failed to open: " + cli.documentsDir() + "/.wav (the File Name is empty)\n"),
        std::string::npos)
        << result.out;
    std::vector<fs::path> recordings;
    for (const auto& entry : fs::recursive_directory_iterator(cli.folder().path()))
        if (entry.path().extension() == ".wav")
            recordings.push_back(entry.path());
    EXPECT_EQ(recordings, std::vector<fs::path>{named});
}

// Nothing would end a render whose recorders all record until the engine stops: it is refused at
// once, with the reason, and nothing is written. (Were it not, it would write until the file or the
// disk is full: the runs here may write little.)
TEST(RenderTakes, ARenderThatNoRecorderEndsIsRefusedAndWritesNothing)
{
    const struct
    {
        const char* name;
        std::vector<std::string> limits;
        std::size_t unnamedFrom = SIZE_MAX; // recorders from this one on have an empty File Name
    } cases[] = {
        {"a Time Limit of 0", {"0"}},
        {"a negative Time Limit", {"-2"}},
        {"a Time Limit that is a text", {"abc"}},
        {"less than a sample", {"1e-9"}},
        {"two recorders without a limit", {"0", "0"}},
        {"the only Time Limit on a recorder without a File Name", {"0", "0.1"}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        std::vector<rendertest::Recorder> recorders;
        for (size_t i = 0; i < c.limits.size(); ++i)
            recorders.push_back(
                {i < c.unnamedFrom ? cli.folder() / ("take" + std::to_string(i) + ".wav") : fs::path(), c.limits[i]});
        cli.folder().write("r.wirebench", rendertest::recordersDocument(recorders));
        cli.folder().write("take0.wav", earlierRecording());

        cli.limitFileSize(16 << 20);
        const CliResult result = cli.run({"--load", "r.wirebench", "--autorender", "--save-as", "after.wirebench"});
        cli.limitFileSize(0);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::vector<JsonValue> renders = resultsOf(result, "autorender");
        ASSERT_EQ(renders.size(), 1u) << result.out;
        EXPECT_FALSE(renders[0]["ok"].boolean);
        EXPECT_EQ(renders[0]["error"].text,
                  "nothing ends the render: no Wave Recorder that records in it has a Time Limit of one sample or "
                  "more (a Time Limit of 0 records until something else ends the render, and a recorder with an "
                  "empty File Name records nothing)");
        // The run goes on after the refusal.
        EXPECT_TRUE(resultsOf(result, "save-as").at(0)["ok"].boolean) << result.out;
        EXPECT_EQ(cli.folder().read("take0.wav"), earlierRecording());
        for (size_t i = 1; i < recorders.size(); ++i)
            EXPECT_FALSE(fs::exists(recorders[i].file)) << recorders[i].file;
        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
    }
}
