// Forked helpers of the tests wait for their child only so long: a hang fails the test that waits.

#include "support/KilledInPlaceWrite.h"
#include "support/OtherProcess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
// A child as a killed write leaves it: ended half way, after `pause` seconds.
pid_t writeEndingAfter(unsigned pause)
{
    // fork copies unwritten stdio buffers, so they are emptied first and no output can appear
    // twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never returns into the test runner nor runs its exit
    // handlers.
    if (child == 0)
    {
        ::sleep(pause);
        ::_exit(9);
    }
    return child;
}
} // namespace

TEST(ChildDeadline, AKilledWriteThatHangsPastItsDeadlineIsKilledAndFailsTheTest)
{
    const pid_t child = writeEndingAfter(30);
    ASSERT_GT(child, 0);
    // Starts as the outcome not expected, so that `failed` at the end can only come from
    // howItEnded.
    wbtest::KilledWrite ended = wbtest::KilledWrite::endedHalfWay;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(ended = wbtest::killedwrite::howItEnded(child, 500ms),
                            "the in-place write in a child process did not end within 0.5 s: it hung, and was killed");
    // Ten seconds lies well between the 0.5 s deadline and the child's 30 s sleep, so passing
    // shows that the wait was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(ended, wbtest::KilledWrite::failed);
}

TEST(ChildDeadline, AKilledWriteThatEndsInTimeIsToldAsBefore)
{
    const pid_t child = writeEndingAfter(0);
    ASSERT_GT(child, 0);
    EXPECT_EQ(wbtest::killedwrite::howItEnded(child, 20s), wbtest::KilledWrite::endedHalfWay);
}

TEST(ChildDeadline, AnOtherProcessThatNeverAnswersIsKilledAndFailsTheTest)
{
    // Optional, so that the object can be built inside the macro and still be asked for its answer
    // afterwards.
    std::optional<wbtest::OtherProcess> other;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(other.emplace(
                                []
                                {
                                    ::sleep(30);
                                    return 7;
                                },
                                500ms),
                            "the other process of the test did not answer within 0.5 s: it hung, and was killed");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(other->answer(), -1);
    // Destroying it must not wait out the child's sleep either; the time is still counted from the
    // start.
    other.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

TEST(ChildDeadline, AnOtherProcessThatAnswersInTimeIsHeardAndLetGo)
{
    wbtest::OtherProcess other([] { return 7; }, 20s);
    EXPECT_EQ(other.answer(), 7);
    other.letGo();
}
