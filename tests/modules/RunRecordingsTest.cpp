// The recordings of one engine run replace their earlier files together, once the last recorder of
// the run has closed, and never when the run failed.

#include "modules/io/RunRecordings.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace
{
// A finished recording of `bytes` that is to replace `target`.
std::unique_ptr<wb::platform::ReplacingFile> recording(const std::filesystem::path& target, const std::string& bytes)
{
    auto file = std::make_unique<wb::platform::ReplacingFile>();
    EXPECT_TRUE(file->openIn(wbtest::heldFolder(target.parent_path()), target.filename()));
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file->stream()), bytes.size());
    return file;
}

size_t entriesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}
} // namespace

TEST(RunRecordings, FilesReplaceTheirsWhenTheLastRecorderLeavesAndOnlyWhenTheRunDidNotFail)
{
    const struct
    {
        const char* name;
        bool fail;
    } cases[] = {{"ends well", false}, {"fails", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("a.wav", "earlier a");
        folder.write("b.wav", "earlier b");
        int engine = 0; // stands for the engine both recorders run in
        std::shared_ptr<RunRecordings> first = RunRecordings::Join(&engine);
        std::shared_ptr<RunRecordings> second = RunRecordings::Join(&engine);
        ASSERT_EQ(first, second);

        first->Keep(recording(folder / "a.wav", "new a"), 7);
        wb::platform::ReplaceFailure failure;
        failure.error = -1;
        EXPECT_TRUE(first->Leave(failure));
        EXPECT_EQ(failure.error, 0);
        // The other recorder is still writing: nothing is replaced yet.
        EXPECT_EQ(folder.read("a.wav"), "earlier a");
        EXPECT_TRUE(first->PlacedFiles().empty());
        second->Keep(recording(folder / "b.wav", "new b"), 9);
        if (c.fail)
            second->Fail();
        EXPECT_TRUE(second->Leave(failure));
        EXPECT_EQ(folder.read("a.wav"), c.fail ? "earlier a" : "new a");
        EXPECT_EQ(folder.read("b.wav"), c.fail ? "earlier b" : "new b");
        EXPECT_EQ(entriesIn(folder.path()), 2u); // no temporary is left either way
        // Each recorder learns where its file went from the placing, and only when it was placed.
        std::vector<std::pair<int32_t, std::filesystem::path>> placed;
        for (const RunRecordings::Placed& file : second->PlacedFiles())
            placed.emplace_back(file.recorder, file.file);
        using Placed = std::vector<std::pair<int32_t, std::filesystem::path>>;
        const Placed expected = c.fail ? Placed{} : Placed{{7, folder / "a.wav"}, {9, folder / "b.wav"}};
        EXPECT_EQ(placed, expected);

        // The next run of an engine at the same address is a run of its own.
        std::shared_ptr<RunRecordings> next = RunRecordings::Join(&engine);
        EXPECT_NE(next, first);
        EXPECT_FALSE(next->Failed());
        EXPECT_TRUE(next->Leave(failure));
    }
}

// The second recording's folder is gone by the end of the run: the first does not replace its
// earlier file either, and the run learns which file could not be put in place.
TEST(RunRecordings, ARecordingThatCannotBePutInPlaceCostsNoOtherItsEarlierFile)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    folder.write("a.wav", "earlier a");
    int engine = 0;
    std::shared_ptr<RunRecordings> run = RunRecordings::Join(&engine);
    ASSERT_EQ(RunRecordings::Join(&engine), run);
    run->Keep(recording(folder / "a.wav", "new a"), 1);
    run->Keep(recording(folder / "sub" / "b.wav", "new b"), 2);
    std::filesystem::remove_all(folder / "sub");

    wb::platform::ReplaceFailure failure;
    EXPECT_TRUE(run->Leave(failure));
    EXPECT_FALSE(run->Leave(failure));
    EXPECT_EQ(failure.file, folder / "sub" / "b.wav");
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_TRUE(run->Failed());
    EXPECT_TRUE(run->PlacedFiles().empty());
    EXPECT_EQ(folder.read("a.wav"), "earlier a");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

// The run is over once every recorder that held it has reached its time limit, whichever finishes
// first; a recorder with no limit never ends it, and one that finishes before another has said
// whether it holds the run does not end it either.
TEST(RunRecordings, TheRunIsOverWhenEveryRecorderThatHeldItHasReachedItsLimit)
{
    // What one of the run's recorders does next.
    enum Step
    {
        hold,
        pass,
        reach,
    };
    const struct
    {
        const char* name;
        int recorders; // expected at the start
        std::vector<Step> steps;
        std::vector<int32_t> news; // what each step tells
        bool limited;
    } cases[] = {
        {"one recorder", 1, {hold, reach}, {RunRecordings::allDecided, RunRecordings::limitsReached}, true},
        {"the shorter limit first",
         2,
         {hold, hold, reach, reach},
         {RunRecordings::nothingNew, RunRecordings::allDecided, RunRecordings::nothingNew,
          RunRecordings::limitsReached},
         true},
        {"a short limit before the other is named",
         2,
         {hold, reach, hold, reach},
         {RunRecordings::nothingNew, RunRecordings::nothingNew, RunRecordings::allDecided,
          RunRecordings::limitsReached},
         true},
        {"a short limit before the other turns out to have none",
         2,
         {hold, reach, pass},
         {RunRecordings::nothingNew, RunRecordings::nothingNew,
          RunRecordings::allDecided | RunRecordings::limitsReached},
         true},
        {"one without a limit beside one with",
         2,
         {pass, hold, reach},
         {RunRecordings::nothingNew, RunRecordings::allDecided, RunRecordings::limitsReached},
         true},
        {"no limit anywhere", 2, {pass, pass}, {RunRecordings::nothingNew, RunRecordings::allDecided}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int engine = 0;
        std::shared_ptr<RunRecordings> run = RunRecordings::Join(&engine);
        for (int i = 1; i < c.recorders; ++i)
            ASSERT_EQ(RunRecordings::Join(&engine), run);
        for (int i = 0; i < c.recorders; ++i)
            run->Expect();
        ASSERT_EQ(c.steps.size(), c.news.size());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            int32_t news = -1;
            switch (c.steps[i])
            {
            case hold:
                news = run->Hold();
                break;
            case pass:
                news = run->Pass();
                break;
            case reach:
                news = run->LimitReached();
                break;
            }
            EXPECT_EQ(news, c.news[i]) << "step " << i;
        }
        EXPECT_EQ(run->Limited(), c.limited);
        wb::platform::ReplaceFailure failure;
        for (int i = 0; i < c.recorders; ++i)
            EXPECT_TRUE(run->Leave(failure));
    }
}
