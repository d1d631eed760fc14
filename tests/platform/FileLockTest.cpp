#include "platform/FileLock.h"

#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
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

TEST(FileLock, ASecondHolderIsToldItWaitsThenHoldsTheLockOnceTheFirstLetsGo)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / ".lock";
    auto first = std::make_unique<FileLock>();
    std::string error;
    ASSERT_TRUE(first->lock(lockFile, error)) << error;

    std::promise<void> waiting;
    FileLock second;
    std::string secondError;
    auto taken = std::async(std::launch::async,
                            [&] { return second.lock(lockFile, secondError, [&] { waiting.set_value(); }); });
    waiting.get_future().wait(); // the second found the lock taken
    EXPECT_FALSE(second.locked());
    first.reset();
    EXPECT_TRUE(taken.get()) << secondError;
    EXPECT_TRUE(second.locked());
}

TEST(FileLock, ALockFileThatIsALinkIsNeverFollowed)
{
    wbtest::TempFolder temp;
    std::filesystem::create_symlink(temp / "elsewhere", temp / "x.lock");
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.lock(temp / "x.lock", error));
    EXPECT_EQ(lock.error(), ELOOP);
    EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere"));
}
