// A render answers ok only for a take its recorder put in place, whole and synced with its folder:
// what was written is known from the writing. In the program's own process, so that the folder
// sync of the take's folder can be made to fail.

#include "app/WirebenchApp.h"
#include "cli/RunContext.h"
#include "cli/VerbExecutor.h"
#include "engine/IO_None.h"
#include "platform/FileSystemCalls.h"
#include "support/CliRunner.h"
#include "support/StrictJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace wbtest;

namespace
{
// The folder whose sync fails (EIO), as on a disk that fails.
struct stat unsyncable = {};

int failingSync(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) == 0 && status.st_dev == unsyncable.st_dev && status.st_ino == unsyncable.st_ino)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(folder);
}

// A run of verbs in this process, with its folders in a temporary folder.
struct InProcessRun
{
    InProcessRun()
    {
        ::setenv("WIREBENCH_DATA_DIR", (temp / "data").c_str(), 1);
        ::setenv("WIREBENCH_DOCUMENTS_DIR", (temp / "documents").c_str(), 1);
        options.jsonMode = true;
        application = std::make_unique<WirebenchApp>();
        application->GetEngine().AddDevice(std::make_unique<IO_None>());
    }
    ~InProcessRun()
    {
        application.reset();
        ::unsetenv("WIREBENCH_DATA_DIR");
        ::unsetenv("WIREBENCH_DOCUMENTS_DIR");
    }
    // The result line of the verb.
    JsonValue run(const VerbRecord& verb)
    {
        std::ostringstream json;
        std::ostringstream log;
        RunContext context(json, log, options);
        executeVerb(*application, verb, context);
        return lastJsonResult(json.str());
    }

    TempFolder temp;
    CommandLineOptions options;
    std::unique_ptr<WirebenchApp> application;
};
} // namespace

TEST(RenderPlacement, ATakeWhoseFolderCannotBeSyncedIsNotWritten)
{
    InProcessRun run;
    run.temp.write("takes/take.wav", earlierRecording());
    ASSERT_EQ(::stat((run.temp / "takes").c_str(), &unsyncable), 0);
    ASSERT_TRUE(run.run({"new", {}, {}})["ok"].boolean);
    const std::string take = (run.temp / "takes" / "take.wav").string();
    const VerbRecord render{"render-audio", {take, "", "0.01", "", ""}, {}};

    wb::platform::setFolderSyncCallForTests(&failingSync);
    const JsonValue failed = run.run(render);
    wb::platform::setFolderSyncCallForTests(nullptr);
    EXPECT_FALSE(failed["ok"].boolean);
    EXPECT_EQ(failed["error"].text,
              "Could not put the recording '" + take + "' in place (Input/output error); no earlier file was replaced");
    EXPECT_TRUE(run.temp.read("takes/take.wav") == earlierRecording());
    EXPECT_EQ(namesIn(run.temp / "takes"), std::set<std::string>{"take.wav"});

    // The same render with a folder that syncs puts the take in place.
    const JsonValue placed = run.run(render);
    EXPECT_TRUE(placed["ok"].boolean) << placed["error"].text;
    EXPECT_EQ(run.temp.read("takes/take.wav").size(), 44u + 440 * 2);
}
