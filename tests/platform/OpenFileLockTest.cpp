// The locks the program takes on files it holds open: a user who may only read a file holds up
// none of its readers, whatever lock they take, and its writer only with a read lock, for a bounded
// wait that says the file is being read; a run never waits on its own read turns or its own writer;
// and the writer's lock keeps every other opening out.

#include "platform/OpenFileLock.h"
#include "platform/FileBytes.h"
#include "platform/Notices.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/OtherProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace openfilelocktest
{
constexpr gid_t lockTeam = 4244;
constexpr uid_t lockStranger = 4242; // not in the team: may only read the team's 0664 files

// Every kind of lock a process may take on a file.
enum class Kind
{
    flockShared,
    flockExclusive,
    ofdRead,
    posixRead,
    ofdWrite,
    posixWrite,
};

// `kind` on the file open as `descriptor`, without waiting. 0, or the errno value.
int lockAs(int descriptor, Kind kind)
{
    if (kind == Kind::flockShared || kind == Kind::flockExclusive)
        return ::flock(descriptor, (kind == Kind::flockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
    struct flock lock = {};
    lock.l_type = kind == Kind::ofdRead || kind == Kind::posixRead ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int command = kind == Kind::ofdRead || kind == Kind::ofdWrite ? F_OFD_SETLK : F_SETLK;
    return ::fcntl(descriptor, command, &lock) == 0 ? 0 : errno;
}

// Another process, of `user` (and `group`), that opens `file` for reading only, or for writing
// too, and takes `kind` on it at once: 0 when it holds it, else the errno value of the step that
// failed (-1: it could not become the user).
std::unique_ptr<wbtest::OtherProcess> otherHolding(const fs::path& file, Kind kind, bool forWriting, uid_t user,
                                                   gid_t group)
{
    return std::make_unique<wbtest::OtherProcess>(
        [&]
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                return -1;
            const int descriptor = ::open(file.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            return descriptor < 0 ? errno : lockAs(descriptor, kind);
        });
}

// A fresh opening of `file` (as another run would have) tries `kind` without waiting. 0, or errno.
int freshOpeningLocks(const fs::path& file, Kind kind)
{
    const bool writes = kind == Kind::ofdWrite || kind == Kind::posixWrite;
    const int descriptor = ::open(file.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int answer = lockAs(descriptor, kind);
    ::close(descriptor);
    return answer;
}

// Root's folder that every user may write, holding root's `song.wirebench` of the team (0664): a
// teammate writes it in place (a new file could not keep root as its owner), a stranger may only
// read it. Waits are bounded at 150 ms here.
class HeldFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "files of several users need root";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        folder.write("song.wirebench", earlier);
        ASSERT_EQ(::chown(file().c_str(), 0, lockTeam), 0);
        ASSERT_EQ(::chmod(file().c_str(), 0664), 0);
        wb::platform::setOpenFileLockBoundForTests(bound);
        wbtest::keepNotices();
    }
    void TearDown() override
    {
        wbtest::stopKeepingNotices();
        wb::platform::setOpenFileLockBoundForTests(0ms);
    }

    fs::path file() const { return folder / "song.wirebench"; }

    // The teammate's in-place write of `bytes` over the file: its answer, and why when it fails.
    bool writeAsTeammate(const std::string& bytes, std::string& reason, int& error)
    {
        const wbtest::ActingAs teammate(wbtest::nobody, wbtest::nogroup, {lockTeam});
        EXPECT_TRUE(teammate.ok());
        wb::platform::ReplacingFile written;
        if (!written.openIn(wbtest::heldFolder(folder.path()), "song.wirebench"))
        {
            reason = written.reason();
            return false;
        }
        EXPECT_TRUE(written.writesInPlace());
        std::fputs(bytes.c_str(), written.stream());
        const bool committed = written.commit();
        reason = written.reason();
        error = written.error();
        return committed;
    }

    static constexpr std::chrono::milliseconds bound{150};
    const std::string earlier = "<Document>the earlier song</Document>";
    wbtest::TempFolder folder;
};
} // namespace openfilelocktest

using namespace openfilelocktest;

// A stranger who may only read the file holds each lock they can take on it (no write lock: the
// system gives that only to a descriptor open for writing). The program's reader reads it at once
// whatever they hold; its writer in place is held up only by a read lock, and then only for the
// bound, with lines that say the file is being read. A teammate who may write it and holds a write
// lock holds up both, and the lines say it is being written.
TEST_F(HeldFiles, AUserWhoMayOnlyReadAFileHoldsUpNoReaderOfItAndItsWriterOnlyForAWhile)
{
    enum class HeldUp
    {
        not_,
        reading,
        writing,
    };
    const struct
    {
        const char* name;
        Kind kind;
        bool holderMayWrite; // a teammate's process, the file opened for writing
        HeldUp writer;       // what holds up the program's writer; the reader is held up by writing only
    } cases[] = {
        {"flock -s of a stranger", Kind::flockShared, false, HeldUp::not_},
        {"flock -x of a stranger", Kind::flockExclusive, false, HeldUp::not_},
        {"an OFD read lock of a stranger", Kind::ofdRead, false, HeldUp::reading},
        {"a classic POSIX read lock of a stranger", Kind::posixRead, false, HeldUp::reading},
        {"an OFD write lock of a teammate", Kind::ofdWrite, true, HeldUp::writing},
        {"a classic POSIX write lock of a teammate", Kind::posixWrite, true, HeldUp::writing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.write("song.wirebench", earlier); // the same file, cut and written again
        wbtest::keepNotices();
        const auto holder =
            otherHolding(file(), c.kind, c.holderMayWrite, c.holderMayWrite ? wbtest::nobody : lockStranger,
                         c.holderMayWrite ? lockTeam : lockStranger);
        ASSERT_EQ(holder->answer(), 0) << std::strerror(holder->answer());

        std::string bytes;
        int error = 0;
        const bool read = wb::platform::readFileBytes(file().string(), bytes, error, wb::platform::documentBound);
        std::string reason;
        int writeError = 0;
        const bool written = writeAsTeammate("<Document>the teammate's song</Document>", reason, writeError);
        holder->letGo();

        std::vector<std::string> lines;
        if (c.writer == HeldUp::writing)
        {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, EBUSY);
            lines.push_back("Waiting for another run or program writing " + file().string() +
                            " to finish before reading it... (at most 150 ms)");
            lines.push_back("Not read: another run or program has been writing " + file().string() +
                            " for longer than 150 ms");
        }
        else
        {
            EXPECT_TRUE(read) << std::strerror(error);
            EXPECT_EQ(bytes, earlier);
        }
        if (c.writer == HeldUp::not_)
        {
            EXPECT_TRUE(written) << reason;
            EXPECT_EQ(wbtest::fileBytes(file()), "<Document>the teammate's song</Document>");
        }
        else
        {
            const std::string doing = c.writer == HeldUp::reading ? "reading" : "writing";
            EXPECT_FALSE(written);
            EXPECT_EQ(writeError, ETIMEDOUT);
            const std::string why = "another run or program has been " + doing + " it for longer than 150 ms; ";
            EXPECT_EQ(reason.substr(0, why.size()), why) << reason;
            EXPECT_NE(reason.find("and is as it was"), std::string::npos) << reason;
            EXPECT_EQ(wbtest::fileBytes(file()), earlier);
            lines.push_back("Waiting for another run or program " + doing + " " + file().string() +
                            " to finish... (at most 150 ms)");
        }
        // The lines of the waits (the write's own line is another matter).
        std::vector<std::string> waits;
        for (const std::string& line : wbtest::keptNotices())
            if (line.rfind("Waiting for ", 0) == 0 || line.rfind("Not read: ", 0) == 0)
                waits.push_back(line);
        EXPECT_EQ(waits, lines);
    }
}

// Whatever a user who may only read the file tries, no write lock is theirs to hold.
TEST_F(HeldFiles, AUserWhoMayOnlyReadAFileCannotTakeAWriteLockOnIt)
{
    for (const Kind kind : {Kind::ofdWrite, Kind::posixWrite})
    {
        EXPECT_EQ(otherHolding(file(), kind, false, lockStranger, lockStranger)->answer(), EBADF);
    }
    const int readOnly = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    wb::platform::WriteTurn turn;
    EXPECT_EQ(turn.take(readOnly, 0ms), EBADF);
    EXPECT_FALSE(turn.held());
    ::close(readOnly);
}

// The in-place writer, ready to place its bytes, holds the write lock: no other opening of the
// file may read it meanwhile, nor write it; once it lets go, they may.
TEST_F(HeldFiles, TheInPlaceWritersLockKeepsEveryOtherOpeningOut)
{
    wb::platform::ReplacingFile written;
    {
        const wbtest::ActingAs teammate(wbtest::nobody, wbtest::nogroup, {lockTeam});
        ASSERT_TRUE(teammate.ok());
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "song.wirebench")) << written.reason();
        ASSERT_TRUE(written.writesInPlace());
        std::fputs("<Document>new</Document>", written.stream());
        ASSERT_TRUE(written.finish()) << written.reason();
        ASSERT_TRUE(written.readyToPlace()) << written.reason();
    }
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), EAGAIN);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::posixRead), EAGAIN);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), EAGAIN);
    written.abandon();
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), 0);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), 0);
    EXPECT_EQ(wbtest::fileBytes(file()), earlier);
}

// A run that reads a file and then writes it: its writer lifts the run's own read locks instead of
// waiting on them, a read turn it takes meanwhile does not wait either, and when the write is done
// the read turns have their locks back (another run's writer is kept out again) without a moment
// free. A second writer of the same file in the run is refused at once.
TEST_F(HeldFiles, ARunNeverWaitsOnItsOwnReadTurnsOrItsOwnWriter)
{
    const int reader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    const int writer = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    const int laterReader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    const int secondWriter = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    ASSERT_GE(laterReader, 0);
    ASSERT_GE(secondWriter, 0);
    int error = 0;
    ASSERT_TRUE(wb::platform::takeReadTurn(reader, error)) << std::strerror(error);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), 0); // a reader never waits on a reader
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), EAGAIN);

    {
        wb::platform::WriteTurn turn;
        int waits = 0;
        ASSERT_EQ(turn.take(writer, 0ms, [&](wb::platform::HeldFor) { ++waits; }), 0);
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), EAGAIN);
        EXPECT_TRUE(wb::platform::takeReadTurn(laterReader, error)) << std::strerror(error);
        wb::platform::WriteTurn second;
        EXPECT_EQ(second.take(secondWriter, 30s), EDEADLK); // a wait on itself would end in ETIMEDOUT
        EXPECT_FALSE(second.held());
        EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), EAGAIN);
    }
    // Both read turns hold their read locks again.
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), EAGAIN);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), 0);
    wb::platform::endReadTurn(reader);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), EAGAIN);
    wb::platform::endReadTurn(laterReader);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), 0);
    EXPECT_TRUE(wbtest::keptNotices().empty());
    for (const int descriptor : {reader, writer, laterReader, secondWriter})
        ::close(descriptor);
}

// Two threads of a run that write one file take turns: the second waits for the first, as for
// another run, and takes the turn once the first lets go.
TEST_F(HeldFiles, AnotherThreadsWriteTurnIsWaitedFor)
{
    const int first = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    const int second = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    auto held = std::make_unique<wb::platform::WriteTurn>();
    ASSERT_EQ(held->take(first, 0ms), 0);
    std::promise<wb::platform::HeldFor> waiting;
    auto taken =
        std::async(std::launch::async,
                   [&]
                   {
                       wb::platform::WriteTurn turn;
                       return turn.take(second, 1h, [&](wb::platform::HeldFor holder) { waiting.set_value(holder); });
                   });
    auto told = waiting.get_future();
    // Bounded: a turn that ends without waiting, or never says it waits, fails here, not at CI's
    // time limit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (told.wait_for(1ms) != std::future_status::ready && taken.wait_for(0ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp)
    {
    }
    const bool waited = told.wait_for(0ms) == std::future_status::ready;
    EXPECT_TRUE(waited) << "the second thread never said it waits";
    held.reset();
    EXPECT_EQ(taken.get(), 0);
    if (waited)
    {
        EXPECT_EQ(told.get(), wb::platform::HeldFor::writing);
    }
    ::close(first);
    ::close(second);
}
