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
#include "support/BoundedCall.h"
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

// A lock of `type` on the one byte at `start` of the file open as `descriptor`, without waiting: a
// lock of another program's that holds off a lock of the whole file and leaves the rest free. 0, or
// the errno value.
int lockByte(int descriptor, short type, off_t start)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Another process that opens `file` (for writing too where it takes a write lock) and locks its
// first byte: 0 when it holds it.
std::unique_ptr<wbtest::OtherProcess> otherHoldingFirstByte(const fs::path& file, short type)
{
    return std::make_unique<wbtest::OtherProcess>(
        [&]
        {
            const int descriptor = ::open(file.c_str(), (type == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            return descriptor < 0 ? errno : lockByte(descriptor, type, 0);
        });
}

// Whether a fresh opening of `file` could take a write lock on a byte past the first now (0), or
// is held off (EAGAIN): by a lock of the whole file, where the first byte is another's.
int freshOpeningWritesPastFirstByte(const fs::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int answer = lockByte(descriptor, F_WRLCK, 8);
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
        fs::create_symlink("song.wirebench", link());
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
    // A link to the file, as a user may name it: lines name the file so.
    fs::path link() const { return folder / "link.wirebench"; }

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
    // How long the test waits for calls that wait at most `bound` (a few times over).
    static constexpr std::chrono::milliseconds testWait{30000};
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
        bool read = false;
        std::string reason;
        int writeError = 0;
        bool written = false;
        // Read through a link, as a user may name the file.
        EXPECT_TRUE(wbtest::endsWithin(
            testWait,
            [&]
            {
                read = wb::platform::readFileBytes(link().string(), bytes, error, wb::platform::documentBound);
                written = writeAsTeammate("<Document>the teammate's song</Document>", reason, writeError);
            },
            [&] { holder->letGo(); }))
            << "a wait went on past its bound";
        holder->letGo();

        std::vector<std::string> lines;
        if (c.writer == HeldUp::writing)
        {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, EBUSY);
            lines.push_back("Waiting for another run or program writing " + link().string() +
                            " to finish before reading it... (at most 150 ms)");
            lines.push_back("Not read: another run or program has been writing " + link().string() +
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
    ASSERT_TRUE(wb::platform::takeReadTurn(reader, file().string(), error)) << std::strerror(error);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), 0); // a reader never waits on a reader
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), EAGAIN);

    {
        wb::platform::WriteTurn turn;
        int waits = 0;
        ASSERT_EQ(turn.take(writer, 0ms, [&](wb::platform::HeldFor) { ++waits; }), 0);
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdRead), EAGAIN);
        EXPECT_TRUE(wb::platform::takeReadTurn(laterReader, file().string(), error)) << std::strerror(error);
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

// While the run's writer waits for another program's reader, the run still reads the file: its read
// locks are lifted only for each try at the write lock, so between tries no third program's writer
// finds the file free. Once the reader goes the writer takes the lock, and after it the read turn
// has its lock again.
TEST_F(HeldFiles, TheRunsReadLocksHoldThroughItsWritersWait)
{
    const int reader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    const int writer = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    int error = 0;
    ASSERT_TRUE(wb::platform::takeReadTurn(reader, file().string(), error)) << std::strerror(error);
    const auto holder = otherHoldingFirstByte(file(), F_RDLCK);
    ASSERT_EQ(holder->answer(), 0);

    int duringWait = -1;
    int taken = -1;
    int whileWritten = -1;
    EXPECT_TRUE(wbtest::endsWithin(
        testWait,
        [&]
        {
            wb::platform::WriteTurn turn;
            // Told between the first try and the first pause: the reader can go now.
            taken = turn.take(writer, std::chrono::hours(1),
                              [&](wb::platform::HeldFor)
                              {
                                  duringWait = freshOpeningWritesPastFirstByte(file());
                                  holder->letGo();
                              });
            whileWritten = freshOpeningLocks(file(), Kind::ofdRead);
        },
        [&] { holder->letGo(); }))
        << "the writer went on waiting after the reader went";
    EXPECT_EQ(duringWait, EAGAIN);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(whileWritten, EAGAIN);
    EXPECT_EQ(freshOpeningWritesPastFirstByte(file()), EAGAIN); // the read turn's lock is back
    wb::platform::endReadTurn(reader);
    EXPECT_EQ(freshOpeningLocks(file(), Kind::ofdWrite), 0);
    EXPECT_TRUE(wbtest::keptNotices().empty());
    ::close(reader);
    ::close(writer);
}

// A writer of the run that still waits for its lock holds nothing off: a reader of the run meanwhile
// waits for another program's writer as any reader does. Once the run's writer holds the lock, a
// reader of the run reads at once.
TEST_F(HeldFiles, AReaderCountsTheRunsWriterAsItsOwnOnlyOnceItHoldsTheLock)
{
    const int writer = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    const int waitingReader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    const int laterReader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_GE(waitingReader, 0);
    ASSERT_GE(laterReader, 0);
    const auto holder = otherHoldingFirstByte(file(), F_WRLCK);
    ASSERT_EQ(holder->answer(), 0);

    bool readDuringWait = true;
    int readError = 0;
    int taken = -1;
    bool readOnceTaken = false;
    int laterError = 0;
    EXPECT_TRUE(wbtest::endsWithin(
        testWait,
        [&]
        {
            wb::platform::WriteTurn turn;
            taken = turn.take(writer, std::chrono::hours(1),
                              [&](wb::platform::HeldFor)
                              {
                                  readDuringWait =
                                      wb::platform::takeReadTurn(waitingReader, file().string(), readError);
                                  holder->letGo();
                              });
            readOnceTaken = wb::platform::takeReadTurn(laterReader, file().string(), laterError);
            wb::platform::endReadTurn(laterReader);
        },
        [&] { holder->letGo(); }))
        << "a wait went on past its bound";
    EXPECT_FALSE(readDuringWait);
    EXPECT_EQ(readError, EBUSY);
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(readOnceTaken) << std::strerror(laterError);
    EXPECT_EQ(wbtest::keptNotices(),
              (std::vector<std::string>{"Waiting for another run or program writing " + file().string() +
                                            " to finish before reading it... (at most 150 ms)",
                                        "Not read: another run or program has been writing " + file().string() +
                                            " for longer than 150 ms"}));
    for (const int descriptor : {writer, waitingReader, laterReader})
        ::close(descriptor);
}

namespace
{
// Another opening's write lock on a byte past the first, taken at the first try of a write turn,
// while the run's read locks are lifted for it: it keeps them from being taken back.
fs::path fileTriedFor;
int grabbedAtTry = -1;

void grabAtFirstTry()
{
    if (grabbedAtTry >= 0)
        return;
    grabbedAtTry = ::open(fileTriedFor.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(lockByte(grabbedAtTry, F_WRLCK, 8), 0);
}
} // namespace

// Another program that takes a write lock in the moment the run's read lock is lifted for a try:
// the read lock cannot be taken back, and a line says so, once for the whole wait.
TEST_F(HeldFiles, AReadLockThatCannotBeTakenBackIsSaidOnce)
{
    const int reader = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    const int writer = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    int error = 0;
    ASSERT_TRUE(wb::platform::takeReadTurn(reader, link().string(), error)) << std::strerror(error);
    fileTriedFor = file();
    grabbedAtTry = -1;
    wb::platform::setWriteTryCallForTests(&grabAtFirstTry);
    struct Unhook
    {
        ~Unhook() { wb::platform::setWriteTryCallForTests(nullptr); }
    } unhook;

    int taken = -1;
    EXPECT_TRUE(wbtest::endsWithin(
        testWait,
        [&]
        {
            wb::platform::WriteTurn turn;
            taken = turn.take(writer, bound);
        },
        [] {}))
        << "a wait went on past its bound";
    EXPECT_EQ(taken, ETIMEDOUT);
    EXPECT_EQ(wbtest::keptNotices(),
              std::vector<std::string>{"This run's read lock on " + link().string() +
                                       ", lifted for a try at writing it, could not be taken back (another run or "
                                       "program took its write lock meanwhile): it may be written while this run "
                                       "still reads it"});
    ::close(grabbedAtTry);
    wb::platform::endReadTurn(reader);
    ::close(reader);
    ::close(writer);
}
