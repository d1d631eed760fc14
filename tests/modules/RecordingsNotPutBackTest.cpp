// When a run's recordings cannot all be put in place and the earlier files cannot all be put back
// either, the recorder's answer names every one of them with the file that now holds it.

#include "ModuleRig.h"

#include "core/TextEncoding.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "modules/io/RunRecordings.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/RenameFaults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// The reasons the recorder gave the application for failing its run.
std::vector<std::string> failedRunReasons(const MemoryQueue& queue)
{
    std::vector<std::string> reasons;
    for (const auto& message : readMessages(queue))
    {
        std::wstring text;
        if (message.handle == applicationHandle && message.id == runFailureMessageId &&
            readConsoleLinePayload(message.payload, text))
            reasons.push_back(wideToUtf8(text));
    }
    return reasons;
}

// The file the answer says holds the earlier `file`; empty when it names none.
fs::path keptAsIn(const std::string& answer, const fs::path& file)
{
    const std::string named =
        "the earlier '" + file.string() + "' could not be put back (" + std::strerror(EIO) + ") and is kept as '";
    const size_t at = answer.find(named);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + named.size();
    const size_t end = answer.find('\'', begin);
    return end == std::string::npos ? fs::path() : fs::path(answer.substr(begin, end - begin));
}

// The reasons a recorder into `take` gives when its recording cannot be put in place and every
// put-back fails; `others` are more recordings of the same run, finished first, each holding "new".
std::vector<std::string> reasonsWhenNothingGoesBack(const fs::path& take, const std::vector<fs::path>& others)
{
    ModuleRig rig(L"Wave Recorder", 64);
    rig.StreamAudio(0, [](int64_t) { return 0.5f; });
    rig.SetDouble(4, 0.01); // time limit, seconds
    rig.SetText(2, take.wstring());
    rig.Open();
    // The recorder's own recording is put in place last.
    const auto run = RunRecordings::Join(static_cast<WbAudioMaster*>(&rig.master));
    for (const fs::path& path : others)
    {
        auto file = std::make_unique<wb::platform::ReplacingFile>();
        EXPECT_TRUE(file->openIn(heldFolder(path.parent_path()), path.filename())) << path;
        std::fputs("new", file->stream());
        run->Keep(std::move(file), -1);
    }
    wb::platform::ReplaceFailure failure;
    EXPECT_TRUE(run->Leave(failure));

    RenameFaults faults;
    faults.failOnto(take, EIO, true); // and every put-back fails
    rig.RunOutputs(1024, {});
    rig.module->Close();
    return failedRunReasons(rig.master.shell.queue);
}
} // namespace

TEST(RecordingsNotPutBack, TheAnswerNamesEveryEarlierFileAndWhereItIsKept)
{
    TempFolder folder;
    const fs::path take = folder / "take.wav";
    const std::vector<fs::path> earlier{folder / "a.wav", folder / "b.wav"};
    for (const fs::path& path : earlier)
        folder.write(path.filename().string(), "earlier " + path.filename().string());

    const std::vector<std::string> reasons = reasonsWhenNothingGoesBack(take, earlier);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].rfind("Could not put the recording '" + take.string() + "' in place", 0), 0u) << reasons[0];
    for (const fs::path& path : earlier)
    {
        const fs::path keptAs = keptAsIn(reasons[0], path);
        ASSERT_FALSE(keptAs.empty()) << path << " is not named in: " << reasons[0];
        EXPECT_EQ(fileBytes(keptAs), "earlier " + path.filename().string());
    }
}

TEST(RecordingsNotPutBack, ANewRecordingThatCannotBeTakenAwayAgainIsNamedAsStaying)
{
    TempFolder folder;
    const fs::path take = folder / "take.wav";
    const fs::path fresh = folder / "fresh.wav"; // no earlier file

    const std::vector<std::string> reasons = reasonsWhenNothingGoesBack(take, {fresh});
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("the new '" + fresh.string() +
                              "', which had no earlier file, could not be taken away again (" + std::strerror(EIO) +
                              ") and stays"),
              std::string::npos)
        << reasons[0];
    EXPECT_EQ(reasons[0].find("kept as"), std::string::npos) << reasons[0];
    EXPECT_EQ(fileBytes(fresh), "new");
}
