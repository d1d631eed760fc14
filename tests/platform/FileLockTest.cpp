#include "platform/FileLock.h"

#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using wb::platform::FileLock;

TEST(FileLock, AnotherProcessCannotTakeTheLockUntilItIsReleased)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / "shared.lock";
    // flock(1) -n fails at once, with 1, while someone else holds the lock.
    const auto otherCanLock = [&] {
        return wbtest::runProcess({"flock", "-n", lockFile.string(), "true"}).exitCode == 0;
    };
    {
        FileLock lock;
        std::string error;
        ASSERT_TRUE(lock.lock(lockFile, error)) << error;
        EXPECT_TRUE(lock.locked());
        EXPECT_FALSE(otherCanLock());
    }
    EXPECT_TRUE(otherCanLock());
    // The lock file stays: another run may be waiting on it.
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST(FileLock, ALockFileThatCannotBeMadeIsAnError)
{
    wbtest::TempFolder temp;
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.lock(temp / "missing" / "x.lock", error));
    EXPECT_FALSE(lock.locked());
    EXPECT_NE(error.find("missing/x.lock: No such file or directory"), std::string::npos) << error;
}
