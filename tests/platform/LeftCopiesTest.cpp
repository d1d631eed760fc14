// The copies of earlier bytes that runs left, as later runs meet them: the earlier bytes go back
// only while the file is as the killed run left it, once, and never by a reader that would wait for
// it; one whose file is gone (its inode number now another file's) is never put back nor in a
// write's way; one of a write that finished is never put back, even where it could not be removed;
// one that cannot be told to be the file's is named and never in a write's way; one whose maker may
// no longer write the file is named, and kept by the file's owner where no one else reads it; and
// the put-back follows no teammate's rename of either name.

#include "InPlaceFixtures.h"
#include "platform/EarlierCopy.h"
#include "platform/FileBytes.h"
#include "platform/FileSystemCalls.h"
#include "platform/InPlaceWrite.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/ForgedCopy.h"
#include "support/HeldFolder.h"
#include "support/ImmutableFlag.h"
#include "support/KeptNotices.h"
#include "support/KilledInPlaceWrite.h"
#include "support/OtherProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using inplacetest::KeptForItsOwner;

namespace leftcopiestest
{
// The bytes of `file` replaced by `bytes` where it stands: the same file (inode) holds them.
void overwrite(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The record of the copy `copy` changed by `change`, as the record of another file would read.
template <class Change> bool changeRecord(const fs::path& copy, Change change)
{
    const int descriptor = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status = {};
    wb::platform::CopyRecord record;
    const bool ok = descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
                    wb::platform::readCopyRecord(descriptor, status.st_size, record);
    if (ok)
    {
        change(record);
        wb::platform::writeCopyRecord(descriptor, record);
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return ok;
}

void readAs(uid_t user, gid_t group, const fs::path& file, std::string& read)
{
    wbtest::ActingAs acting(user, group);
    ASSERT_TRUE(acting.ok());
    int error = 0;
    ASSERT_TRUE(wb::platform::readFileBytes(file.string(), read, error, wb::platform::presetBound)) << error;
}

bool writeAs(uid_t user, gid_t group, const fs::path& folder, const std::string& name, const std::string& bytes,
             std::string& reason)
{
    wbtest::ActingAs acting(user, group);
    EXPECT_TRUE(acting.ok());
    wb::platform::ReplacingFile written;
    if (!written.openIn(wbtest::heldFolder(folder), name))
    {
        reason = written.reason();
        return false;
    }
    std::fputs(bytes.c_str(), written.stream());
    const bool committed = written.commit();
    reason = written.reason();
    return committed;
}
// A teammate's write of 3 MiB over "theirs" in `folder`, ended after its first piece: the one copy
// it left beside the file, or an empty path where it left none or more.
fs::path killedAfterFirstPiece(const fs::path& folder, uid_t user, gid_t group)
{
    if (wbtest::writeInPlaceAndEndAfterPiece(folder, "theirs", std::string(std::size_t{3} << 20, 'n'), user, group,
                                             1) != wbtest::KilledWrite::endedHalfWay)
        return {};
    const std::set<std::string> left = inplacetest::namesBut(folder, {"theirs"});
    return left.size() == 1 ? folder / *left.begin() : fs::path();
}
} // namespace leftcopiestest

// A copy left for a file that was removed and made again at the same inode number (its birth time
// and generation another's): a reader puts nothing back over the new file and says nothing of it
// where it may remove the copy, which it does; where it may not (a sticky folder, another's copy) it
// names it once. A write in place goes through either way, its own copy taking a name the left one
// cannot block.
TEST_F(KeptForItsOwner, ACopyOfAFileThatIsGoneIsNeverPutBackNorInAWritesWay)
{
    const struct
    {
        const char* name;
        mode_t folderMode;
        bool mayRemove;
    } cases[] = {
        {"a team folder: the reader may remove it", 0777, true},
        {"a sticky folder: another user's copy stays", 01777, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        make(wbtest::patternBytes(std::size_t{3} << 20, 1), 0, wbtest::nogroup, 0664);
        const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), wbtest::nobody, wbtest::nogroup);
        ASSERT_FALSE(copy.empty());
        // The file is gone and another has its inode number: the owner's newest take.
        ASSERT_TRUE(leftcopiestest::changeRecord(copy,
                                                 [](wb::platform::CopyRecord& record)
                                                 {
                                                     record.generation ^= 1;
                                                     record.birthSeconds -= 60;
                                                 }));
        if (!c.mayRemove)
        {
            ASSERT_EQ(::chown(copy.c_str(), 0, 0), 0);
        }
        const std::string newest = "the owner's newest take\n";
        leftcopiestest::overwrite(file(), newest);

        std::string read;
        for (int reads = 0; reads < 2; ++reads)
        {
            leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
            EXPECT_EQ(read, newest);
        }
        EXPECT_EQ(wbtest::fileBytes(file()), newest);
        EXPECT_EQ(fs::exists(copy), !c.mayRemove);
        if (c.mayRemove)
        {
            EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
        }
        else
        {
            EXPECT_EQ(wbtest::keptNotices(),
                      std::vector<std::string>{
                          copy.string() + " holds the earlier bytes of a file that was at " + file().string() +
                          " and is gone (another file has its inode number now): they are not "
                          "put back, and it could not be removed (" +
                          std::strerror(EPERM) + "); " + inplacetest::userName(0) + " may remove it"});
        }

        std::string reason;
        EXPECT_TRUE(leftcopiestest::writeAs(wbtest::nobody, wbtest::nogroup, folder.path(), "theirs", "new", reason))
            << reason;
        EXPECT_EQ(wbtest::fileBytes(file()), "new");
        EXPECT_EQ(inplacetest::namesBut(folder.path(), {"theirs"}),
                  c.mayRemove ? std::set<std::string>{} : std::set<std::string>{copy.filename().string()});
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
}

namespace leftcopiestest
{
// Marks the folder `immutable` at the file's sync, once the new bytes are over it: the copy can no
// longer be removed.
wbtest::ImmutableFlag* immutable = nullptr;
bool immutableSet = false;
ino_t written = 0;
int syncMakingImmutable(int file)
{
    struct stat synced = {};
    if (::fstat(file, &synced) == 0 && synced.st_ino == written && immutable)
    {
        // As root for a moment: only a privileged process sets the flag.
        const uid_t user = ::geteuid();
        immutableSet = ::seteuid(0) == 0 && immutable->set();
        (void)::seteuid(user);
    }
    return ::fsync(file);
}
} // namespace leftcopiestest

// A write that finished, whose copy could not then be removed: the copy is marked finished, and a
// later run never puts it back over the new bytes; it removes it.
TEST_F(KeptForItsOwner, AFinishedWriteWhoseCopyCouldNotBeRemovedIsNeverUndone)
{
    make("the owner's earlier take\n", 0, wbtest::nogroup, 0664);
    leftcopiestest::written = now().st_ino;
    std::string reason;
    bool committed = false;
    {
        wbtest::ImmutableFlag flag(folder.path());
        leftcopiestest::immutable = &flag;
        wb::platform::setInPlaceSyncCallForTests(&leftcopiestest::syncMakingImmutable);
        committed = leftcopiestest::writeAs(wbtest::nobody, wbtest::nogroup, folder.path(), "theirs",
                                            "the teammate's new take\n", reason);
        wb::platform::setInPlaceSyncCallForTests(nullptr);
        leftcopiestest::immutable = nullptr;
    }
    if (!leftcopiestest::immutableSet)
        GTEST_SKIP() << "the file system here keeps no immutable flag";
    EXPECT_TRUE(committed) << reason;
    const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"theirs"});
    ASSERT_EQ(left.size(), 1u);
    const fs::path copy = folder / *left.begin();
    ASSERT_EQ(wbtest::keptNotices().size(), 2u);
    EXPECT_EQ(wbtest::keptNotices()[1], copy.string() + ", which held the earlier bytes of " + file().string() +
                                            " while it was written, could not be removed (" + std::strerror(EPERM) +
                                            "): the file is whole, and the copy is marked so, never to be put back "
                                            "over it");

    wbtest::keepNotices();
    std::string read;
    leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
    EXPECT_EQ(read, "the teammate's new take\n");
    EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
    EXPECT_FALSE(fs::exists(copy));
}

// A copy that cannot be told to be the file's (one an earlier release left, with no record): named
// to a reader, never put back, and never in a write's way: the write's own copy takes the second
// name, and the one left stays as it is.
TEST_F(KeptForItsOwner, ACopyThatCannotBeToldToBeTheFilesIsNamedAndNeverInAWritesWay)
{
    make("the file as a killed run left it\n", 0, wbtest::nogroup, 0664);
    const fs::path copy = folder / (std::string("theirs.wb-earlier-") + std::to_string(now().st_ino));
    folder.write(copy.filename(), "the earlier bytes, as an earlier release kept them\n");
    ASSERT_EQ(::chown(copy.c_str(), wbtest::nobody, wbtest::nogroup), 0);
    ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);

    std::string read;
    leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
    EXPECT_EQ(read, "the file as a killed run left it\n");
    EXPECT_EQ(wbtest::keptNotices(),
              std::vector<std::string>{
                  file().string() + " may have been written in place by a run that ended before it finished: " +
                  copy.string() + ", which " + inplacetest::userName(wbtest::nobody) +
                  " made, may hold its earlier bytes, but whether it is a copy of this file cannot be told (it has no "
                  "record of the file it was made of, as an earlier release made them), so they are not put back"});

    std::string reason;
    EXPECT_TRUE(leftcopiestest::writeAs(wbtest::nobody, wbtest::nogroup, folder.path(), "theirs", "new", reason))
        << reason;
    EXPECT_EQ(wbtest::fileBytes(file()), "new");
    EXPECT_EQ(wbtest::fileBytes(copy), "the earlier bytes, as an earlier release kept them\n");
    EXPECT_EQ(inplacetest::namesBut(folder.path(), {"theirs"}), std::set<std::string>{copy.filename().string()});
}

namespace leftcopiestest
{
// What a teammate does at the moment the reader tries for the file's write lock, its names and the
// copy's already opened.
std::function<void()>& atLockTry()
{
    static std::function<void()> act;
    return act;
}
void lockTried()
{
    if (const std::function<void()> act = std::exchange(atLockTry(), nullptr))
        act();
}
} // namespace leftcopiestest

// A reader that puts the earlier bytes back has opened the file and the copy when a teammate renames
// the file's name, or the copy's, and puts a link to the reader's private file there: nothing is
// written over the private file, and none of its bytes reach a file the team reads. The file renamed
// is the one the reader holds, its bytes as the killed run left them: the earlier bytes go back into
// it, wherever its name now is; a copy renamed is not followed, and nothing goes back.
TEST_F(KeptForItsOwner, ThePutBackFollowsNoRenameOfEitherName)
{
    const struct
    {
        const char* name;
        bool fileRenamed;
    } cases[] = {
        {"the file's name", true},
        {"the copy's name", false},
    };
    const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
    wbtest::TempFolder home;
    ASSERT_EQ(::chown(home.path().c_str(), wbtest::nobody, wbtest::nogroup), 0);
    ASSERT_EQ(::chmod(home.path().c_str(), 0700), 0);
    wb::platform::setWriteTryCallForTests(&leftcopiestest::lockTried);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        const std::string secret = std::string("the reader's private key ") + c.name + "\n";
        home.write("secret", secret);
        const fs::path secretFile = home / "secret";
        ASSERT_EQ(::chown(secretFile.c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(secretFile.c_str(), 0600), 0);
        make(earlier, 0, wbtest::nogroup, 0664);
        const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), wbtest::nobody, wbtest::nogroup);
        ASSERT_FALSE(copy.empty());
        const std::string half = wbtest::fileBytes(file());
        // The teammate's renames, as a user of the team folder may make them.
        leftcopiestest::atLockTry() = [&]
        {
            if (c.fileRenamed)
            {
                fs::rename(file(), folder / "moved");
                fs::create_symlink(secretFile, file());
            }
            else
            {
                fs::rename(copy, folder / "copy moved");
                fs::create_symlink(secretFile, copy);
            }
        };
        std::string read;
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
        EXPECT_FALSE(leftcopiestest::atLockTry()) << "the reader never tried for the lock";
        leftcopiestest::atLockTry() = nullptr;
        // It had its turn: through the file it holds, never through a name that moved.
        bool putBack = false;
        for (const std::string& line : wbtest::keptNotices())
            putBack = putBack || line.find("put back from") != std::string::npos;
        EXPECT_EQ(putBack, c.fileRenamed);
        EXPECT_EQ(wbtest::fileBytes(secretFile), secret);
        const fs::path heldFile = c.fileRenamed ? folder / "moved" : file();
        EXPECT_TRUE(wbtest::fileBytes(heldFile) == (c.fileRenamed ? earlier : half));
        if (c.fileRenamed)
        {
            EXPECT_FALSE(fs::exists(copy));
        }
        else
        {
            EXPECT_TRUE(inplacetest::holdsEarlierBytes(folder / "copy moved", earlier));
        }
        for (const std::string& name : wbtest::namesIn(folder.path()))
            if (!fs::is_symlink(folder / name))
            {
                EXPECT_EQ(wbtest::fileBytes(folder / name).find(secret), std::string::npos) << name;
            }
    }
    wb::platform::setWriteTryCallForTests(nullptr);
}

namespace leftcopiestest
{
// The record of `copy` as the release before this one wrote it (a fixture of its bytes): the same
// first fields, its state, and a sum over what comes before the state, with no file state after.
bool writeEarlierReleaseRecord(const fs::path& copy)
{
    const int descriptor = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status = {};
    wb::platform::CopyRecord record;
    bool ok = descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
              wb::platform::readCopyRecord(descriptor, status.st_size, record);
    unsigned char bytes[64] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '1'};
    const auto put = [&bytes](int at, uint64_t value, int length)
    {
        for (int i = 0; i < length; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(8, record.size, 8);
    put(16, record.device, 8);
    put(24, record.inode, 8);
    put(32, static_cast<uint64_t>(record.birthSeconds), 8);
    put(40, record.birthNanoseconds, 4);
    put(44, record.generation, 4);
    put(48, (record.hasBirth ? 1u : 0u) | (record.hasGeneration ? 2u : 0u), 4);
    put(52, static_cast<uint32_t>(record.state), 4);
    uint64_t sum = 0xcbf29ce484222325ULL;
    for (int i = 0; i < 52; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
    put(56, sum, 8);
    ok = ok && ::ftruncate(descriptor, static_cast<off_t>(record.size)) == 0 &&
         ::pwrite(descriptor, bytes, sizeof(bytes), static_cast<off_t>(record.size)) == sizeof(bytes);
    if (descriptor >= 0)
        ::close(descriptor);
    return ok;
}

// The record of `copy` (its earlier bytes and plan kept) as the release before wrote it: 128 bytes
// after the plan, naming the file but not the copy.
bool writeThirdLayoutRecord(const fs::path& copy)
{
    const int descriptor = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status = {};
    wb::platform::CopyRecord record;
    bool ok = descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
              wb::platform::readCopyRecord(descriptor, status.st_size, record);
    struct stat file = {};
    file.st_size = static_cast<off_t>(record.fileSize);
    file.st_ctim.tv_sec = record.changeSeconds;
    file.st_ctim.tv_nsec = record.changeNanoseconds;
    ok = ok && wbtest::writeThirdLayoutRecord(
                   descriptor, record, file, static_cast<off_t>(record.size) + wb::platform::planBytes(record.newSize));
    if (descriptor >= 0)
        ::close(descriptor);
    return ok;
}

// The last step of `copy` torn, as a power cut tears a sector, and the step before it recorded in
// another boot than this one: what a run meets after the power cut.
bool tearLastStepAfterAnotherBoot(const fs::path& copy)
{
    const int descriptor = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status = {};
    wb::platform::CopyRecord record;
    bool ok = descriptor >= 0 && ::fstat(descriptor, &status) == 0 &&
              wb::platform::readCopyRecord(descriptor, status.st_size, record) && record.sequence > 0;
    // The slots lie from the first 64-byte boundary past the plan.
    const off_t slots = (static_cast<off_t>(record.size) + wb::platform::planBytes(record.newSize) + 63) / 64 * 64;
    const char torn[24] = "a sector half written..";
    ok = ok && ::pwrite(descriptor, torn, sizeof(torn), slots + 64 * record.slot + 8) == sizeof(torn);
    wb::platform::CopyRecord before = record;
    before.sequence = 0;
    before.reach = 0;
    before.cutBegun = false;
    before.boot[0] ^= 0xff;
    ok = ok && wb::platform::writeCopyStep(descriptor, before, 1 - record.slot) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return ok;
}

// `copy` copied (cp: another file of the same bytes and mode, its maker's) and the copy renamed to
// its name.
void copiedToItsName(const fs::path& copy)
{
    struct stat status = {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    const fs::path other = copy.parent_path() / "copied";
    ASSERT_TRUE(fs::copy_file(copy, other));
    ASSERT_EQ(::chown(other.c_str(), status.st_uid, status.st_gid), 0);
    ASSERT_EQ(::chmod(other.c_str(), status.st_mode & 07777), 0);
    fs::rename(other, copy);
}

// Bytes written over the start of `file` by another program, once its change time can differ.
void writeOver(const fs::path& file, const std::string& bytes)
{
    const int other = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    inplacetest::passChangeTime(other);
    (void)::pwrite(other, bytes.data(), bytes.size(), 0);
    ::close(other);
}

// Whether the file's sync of a put-back came while its copy was still there: the copy goes only
// once the earlier bytes are on the disk.
struct PutBackSyncs
{
    ino_t file = 0;
    fs::path copy;
    int beforeTheCopyWent = 0;
};
PutBackSyncs putBackSyncs;
int syncNotingTheCopy(int synced)
{
    struct stat status = {};
    if (::fstat(synced, &status) == 0 && status.st_ino == putBackSyncs.file && fs::exists(putBackSyncs.copy))
        ++putBackSyncs.beforeTheCopyWent;
    return ::fsync(synced);
}
} // namespace leftcopiestest

namespace leftcopiestest
{
// The first `blocks` 4 KiB blocks of `file` set back to its earlier bytes `earlier`, as a power cut
// may leave blocks the write had put over it.
void setBlocksBack(const fs::path& file, const std::string& earlier, std::size_t blocks)
{
    const int other = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    for (std::size_t block = 0; block < blocks; block += 2)
        (void)::pwrite(other, earlier.data() + block * 4096, 4096, static_cast<off_t>(block * 4096));
    ::close(other);
}

// `bytes` written over `file` from `from` on, where it stands.
void writeAt(const fs::path& file, const std::string& bytes, off_t from)
{
    const int other = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    (void)::pwrite(other, bytes.data(), bytes.size(), from);
    ::close(other);
}

// The new bytes of a killed write of 3 MiB from its `piece`th piece on (the first is 0), and where
// they go: what a power cut may keep of pieces whose step never reached the disk.
std::pair<std::string, off_t> newBytesFrom(std::size_t piece)
{
    const off_t from = static_cast<off_t>(piece) << 20;
    return {wbtest::patternBytes(std::size_t{3} << 20, 2).substr(static_cast<std::size_t>(from)), from};
}

// Fails every read of the file of inode `unreadable` that the file layer makes to tell its state.
ino_t unreadable = 0;
ssize_t failReadsOfTheFile(int from, void* bytes, size_t size, off_t offset)
{
    struct stat read = {};
    if (::fstat(from, &read) == 0 && read.st_ino == unreadable)
    {
        errno = EIO;
        return -1;
    }
    return ::pread(from, bytes, size, offset);
}

// A boot other than this one.
const unsigned char* anotherBoot()
{
    static const unsigned char boot[16] = {0xb0, 0x07, 0xed, 0xa9, 0x41, 0x1e, 0x4c, 0x5d,
                                           0x9a, 0x0b, 0x3c, 0x2d, 0x1e, 0x0f, 0x77, 0x66};
    return boot;
}

// A reader's run that puts the earlier bytes of `file` back and ends after the `piece`th piece of
// them (the last: before its cut).
std::size_t putBackEndsAfter = 1;
bool readAndEndInsideThePutBack(const fs::path& file, std::size_t piece = 1)
{
    std::fflush(nullptr);
    putBackEndsAfter = piece;
    const pid_t child = ::fork();
    if (child == 0)
    {
        wb::platform::setInPlacePieceCallForTests(
            [](wb::platform::InPlaceStep step, std::size_t at)
            {
                if (step == wb::platform::InPlaceStep::puttingBack && at == putBackEndsAfter)
                    ::_exit(9);
            });
        if (::setgroups(0, nullptr) != 0 || ::setegid(wbtest::nogroup) != 0 || ::seteuid(wbtest::nobody) != 0)
            ::_exit(2);
        std::string read;
        int error = 0;
        (void)wb::platform::readFileBytes(file.string(), read, error, wb::platform::presetBound);
        ::_exit(3);
    }
    return wbtest::killedwrite::howItEnded(child) == wbtest::KilledWrite::endedHalfWay;
}
} // namespace leftcopiestest

// A run killed half way leaves the file as it left it, and its copy records where it was going: its
// earlier bytes, the plan of its new ones, and the step in flight. The next run puts the earlier bytes
// back from any state that run left, told by the file's bytes: a kill between two pieces, inside one,
// after the room (one that made the file longer with zeros too) or the cut, blocks a power cut set
// back or, after a restart, kept of a piece whose step never reached the disk, a put-back killed half
// way, and a rename or a touch since, which change no byte. A file that holds its earlier bytes whole
// leaves the copy stale, removed without a line. Any other byte or size (another program's block, a
// few bytes late in one, a block torn, the killed run's own new bytes past where it had reached in
// this boot, a cut short, a copy of another take), a file that cannot be read, or a record that does
// not say (an earlier release's) or cannot tell the file (no birth time, no generation) is named,
// the copy kept; a copy of another file system's file at the same inode is
// none of the file's business. The copy's device is no matter beside the file or after the data
// folder's disk was mounted again. A writer that meets the copy puts it back and writes over the file
// as it then is, or, where another program wrote it since, writes over it and leaves the copy; the
// file is synced before the copy goes.
TEST_F(KeptForItsOwner, WhatAKilledRunLeftGoesBackOnlyWhileTheFileIsAsThatRunLeftIt)
{
    using Record = wb::platform::CopyRecord;
    using Step = wb::platform::InPlaceStep;
    enum class Said
    {
        putBack,
        nothingStale,   // the file holds its earlier bytes: the copy goes without a line
        nothingForeign, // another file's: kept as it is, without a line
        othersBytes,
        earlierRelease,
        notItself,
        accessChanged,
        untold,
        unreadable, // the file could not be read to tell: the copy is kept
        torn,       // a power cut's torn or empty block: neither put back nor said to be another program's
    };
    struct Case
    {
        const char* name;
        Said said;
        std::function<void(const fs::path& file, const fs::path& copy, const std::string& earlier)> change = nullptr;
        Step step = Step::writingNewBytes;
        std::size_t piece = 2;
        std::size_t earlierSize = std::size_t{3} << 20;
        std::size_t newSize = std::size_t{3} << 20;
        mode_t folderMode = 0777; // 0755: the folder takes no new file from the writer, whose data folder keeps it
        bool renamed = false;
        bool writer = false;            // the next run writes the file in place, rather than reads it
        bool roomGrows = false;         // the room for the new bytes makes the file longer at once
        bool anotherBoot = false;       // the next run comes after a restart
        bool unreadable = false;        // the next run's reads of the file, to tell its state, fail
        bool fromWorkingFolder = false; // the next run reaches the file by its name in its working folder
    };
    const Case cases[] = {
        {"nothing since", Said::putBack},
        {"a kill inside a piece, half of it over the file", Said::putBack, nullptr, Step::halfAPiece, 2},
        {"a kill after the room, before the first piece", Said::nothingStale, nullptr, Step::roomTaken, 1},
        {.name = "a kill after the room made it longer with zeros, before the first piece",
         .said = Said::putBack,
         .step = Step::roomTaken,
         .piece = 1,
         .earlierSize = 100,
         .roomGrows = true},
        {"a kill after the cut to a shorter size", Said::putBack, nullptr, Step::cutDone, 1, std::size_t{3} << 20,
         (std::size_t{5} << 19) + 10},
        // Sizes that are not whole blocks: the block that holds the other size's end is part one, part
        // the other.
        {"a shorter take killed before its cut, 100 to 50 bytes", Said::putBack, nullptr, Step::writingNewBytes, 1, 100,
         50},
        {"a shorter take killed before its cut, 8,192 to 5,000 bytes", Said::putBack, nullptr, Step::writingNewBytes, 1,
         8192, 5000},
        {"a shorter take killed before its cut, 3,145,728 to 2,621,450 bytes", Said::putBack, nullptr,
         Step::writingNewBytes, 3, std::size_t{3} << 20, (std::size_t{5} << 19) + 10},
        {"a longer take's put-back killed before its cut, 50 to 100 bytes", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         { ASSERT_TRUE(leftcopiestest::readAndEndInsideThePutBack(file, 1)); },
         Step::cutDone, 1, 50, 100},
        {"a longer take's put-back killed before its cut, 5,000 to 9,000 bytes", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         { ASSERT_TRUE(leftcopiestest::readAndEndInsideThePutBack(file, 1)); },
         Step::cutDone, 1, 5000, 9000},
        {"a longer take's put-back killed before its cut, 2,621,450 to 3,145,728 bytes", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         { ASSERT_TRUE(leftcopiestest::readAndEndInsideThePutBack(file, 3)); },
         Step::cutDone, 1, (std::size_t{5} << 19) + 10, std::size_t{3} << 20},
        {.name = "a power cut that kept a longer take's blocks but not its size",
         .said = Said::putBack,
         .change = [](const fs::path& file, const fs::path&, const std::string& earlier)
         { ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(earlier.size())), 0); },
         .step = Step::cutDone,
         .piece = 1,
         .earlierSize = (std::size_t{5} << 19) + 10,
         .newSize = std::size_t{3} << 20,
         .anotherBoot = true},
        {.name = "a power cut that tore a block",
         .said = Said::torn,
         .change = [](const fs::path& file, const fs::path&, const std::string& earlier)
         { leftcopiestest::writeAt(file, earlier.substr(4096, 512), 4096); },
         .anotherBoot = true},
        {.name = "a power cut that left a written block zeros",
         .said = Said::torn,
         .change = [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::writeAt(file, std::string(4096, '\0'), 8192); },
         .anotherBoot = true},
        {"a power cut that set some written blocks back", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string& earlier)
         { leftcopiestest::setBlocksBack(file, earlier, 300); }},
        {"touched and its mode set again", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         {
             const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
             inplacetest::passChangeTime(held);
             ::close(held);
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
         }},
        {.name = "after a restart, blocks of a piece whose step never reached the disk",
         .said = Said::putBack,
         .change =
             [](const fs::path& file, const fs::path&, const std::string&)
         {
             const auto [bytes, from] = leftcopiestest::newBytesFrom(2);
             leftcopiestest::writeAt(file, bytes.substr(0, 8192), from);
         },
         .anotherBoot = true},
        {"renamed in its folder", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         { fs::rename(file, file.parent_path() / "old"); },
         Step::writingNewBytes, 2, std::size_t{3} << 20, std::size_t{3} << 20, 0777, true},
        {"a put-back ended half way", Said::putBack,
         [](const fs::path& file, const fs::path&, const std::string&)
         { ASSERT_TRUE(leftcopiestest::readAndEndInsideThePutBack(file)); }},
        {"another program writes bytes of the same size over it", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::writeOver(file, "sixteen bytes!!!"); }},
        {"one foreign block where the write had not reached", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         {
             const int other = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
             const std::string block(4096, 'U');
             (void)::pwrite(other, block.data(), block.size(), off_t{5} << 19);
             ::close(other);
         }},
        {"a few foreign bytes late in a block the write had not reached", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::writeAt(file, "sixteen bytes!!!", (off_t{5} << 19) + 4096 - 16); }},
        {.name = "after a restart, a block the write had put over it torn: its first half set back",
         .said = Said::torn,
         .change = [](const fs::path& file, const fs::path&, const std::string& earlier)
         { leftcopiestest::writeAt(file, earlier.substr(8192, 2048), 8192); },
         .anotherBoot = true},
        {"another program writes the killed run's new bytes whole over it", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         {
             const auto [bytes, from] = leftcopiestest::newBytesFrom(0);
             leftcopiestest::writeAt(file, bytes, from);
         }},
        {"another program cuts it short, within what the write had put over it", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { ASSERT_EQ(::truncate(file.c_str(), off_t{1} << 20), 0); }},
        {.name = "the file cannot be read to tell", .said = Said::unreadable, .unreadable = true},
        {.name = "another program writes over it, and the reader reaches it from its working folder",
         .said = Said::othersBytes,
         .change = [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::writeOver(file, "sixteen bytes!!!"); },
         .fromWorkingFolder = true},
        {"its owner copies a good take over it", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::overwrite(file, "the owner's good take\n"); }},
        {"a power cut tore its last step", Said::putBack,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::tearLastStepAfterAnotherBoot(copy)); }},
        {"an earlier release's record", Said::earlierRelease,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::writeEarlierReleaseRecord(copy)); }},
        {"the release before's record, with its plan", Said::earlierRelease,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::writeThirdLayoutRecord(copy)); }},
        {"copied (cp) and the copy put at its name", Said::notItself,
         [](const fs::path&, const fs::path& copy, const std::string&) { leftcopiestest::copiedToItsName(copy); }},
        {"its mode changed", Said::accessChanged,
         [](const fs::path&, const fs::path& copy, const std::string&) { ASSERT_EQ(::chmod(copy.c_str(), 0600), 0); }},
        {"a record with neither birth time nor generation", Said::untold,
         [](const fs::path&, const fs::path& copy, const std::string&)
         {
             ASSERT_TRUE(leftcopiestest::changeRecord(copy,
                                                      [](Record& record)
                                                      {
                                                          record.hasBirth = false;
                                                          record.hasGeneration = false;
                                                      }));
         }},
        {"a record of another device, beside the file", Said::putBack,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::changeRecord(copy, [](Record& record) { record.device ^= 1; })); }},
        {"in the data folder, its disk mounted again", Said::putBack,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::changeRecord(copy, [](Record& record) { record.device ^= 1; })); },
         Step::writingNewBytes, 2, std::size_t{3} << 20, std::size_t{3} << 20, 0755},
        {"in the data folder, of another file system's file at the same inode", Said::nothingForeign,
         [](const fs::path&, const fs::path& copy, const std::string&)
         { ASSERT_TRUE(leftcopiestest::changeRecord(copy, [](Record& record) { record.fileSystem ^= 1; })); },
         Step::writingNewBytes, 2, std::size_t{3} << 20, std::size_t{3} << 20, 0755},
        {"in the data folder, the file written since", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::overwrite(file, "a teammate's take\n"); },
         Step::writingNewBytes, 2, std::size_t{3} << 20, std::size_t{3} << 20, 0755},
        {"a writer meets it, the killed write having grown the file", Said::putBack, nullptr, Step::writingNewBytes, 2,
         100, std::size_t{3} << 20, 0777, false, true},
        {"a writer meets it after its owner copied a good take over it", Said::othersBytes,
         [](const fs::path& file, const fs::path&, const std::string&)
         { leftcopiestest::overwrite(file, "the owner's good take\n"); },
         Step::writingNewBytes, 2, std::size_t{3} << 20, std::size_t{3} << 20, 0777, false, true},
    };
    wb::platform::setInPlaceSyncCallForTests(&leftcopiestest::syncNotingTheCopy);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        for (const std::string& name : data.copiesThere())
            fs::remove(data.copies() / name);
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        const std::string earlier = wbtest::patternBytes(c.earlierSize, 1);
        make(earlier, 0, wbtest::nogroup, 0664);
        {
            std::optional<inplacetest::NoRoomKeepingTheSize> roomGrows;
            if (c.roomGrows)
                roomGrows.emplace();
            ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs", wbtest::patternBytes(c.newSize, 2),
                                                           wbtest::nobody, wbtest::nogroup, c.piece, c.step),
                      wbtest::KilledWrite::endedHalfWay);
        }
        const std::set<std::string> beside = inplacetest::namesBut(folder.path(), {"theirs"});
        const std::set<std::string> inData = data.copiesThere();
        ASSERT_EQ(beside.size() + inData.size(), 1u);
        const fs::path copy = beside.empty() ? data.copies() / *inData.begin() : folder / *beside.begin();
        leftcopiestest::putBackSyncs = {now().st_ino, copy, 0};
        if (c.change)
            c.change(file(), copy, earlier);
        const fs::path met = c.renamed ? folder / "old" : file();
        const std::string before = wbtest::fileBytes(met);

        wbtest::keepNotices();
        wb::platform::setBootForTests(c.anotherBoot ? leftcopiestest::anotherBoot() : nullptr);
        leftcopiestest::unreadable = c.unreadable ? now().st_ino : 0;
        wb::platform::setReadAtCallForTests(c.unreadable ? &leftcopiestest::failReadsOfTheFile : nullptr);
        std::string reason;
        if (c.writer)
        {
            EXPECT_TRUE(
                leftcopiestest::writeAs(wbtest::nobody, wbtest::nogroup, folder.path(), "theirs", "new", reason))
                << reason;
        }
        else if (c.fromWorkingFolder)
        {
            const fs::path working = fs::current_path();
            fs::current_path(folder.path());
            std::string read;
            leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, met.filename(), read);
            fs::current_path(working);
        }
        else
        {
            std::string read;
            leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, met, read);
        }
        wb::platform::setBootForTests(nullptr);
        wb::platform::setReadAtCallForTests(nullptr);
        // As the lines name them: from the working folder, by the names there.
        const std::string shownFile = c.fromWorkingFolder ? met.filename().string() : met.string();
        const std::string shownCopy = c.fromWorkingFolder ? copy.filename().string() : copy.string();
        const std::string who = c.folderMode == 0755 ? inplacetest::userName(wbtest::nobody) + " may remove it"
                                : c.fromWorkingFolder
                                    ? "whoever may write the folder that holds it may remove it"
                                    : "whoever may write its folder " + folder.path().string() + " may remove it";
        const std::string kept = shownCopy + ", which " + inplacetest::userName(wbtest::nobody) +
                                 " made while writing " + shownFile +
                                 " in place, holds its earlier bytes from before that write (its first " +
                                 std::to_string(earlier.size()) + " bytes)";
        std::string line;
        switch (c.said)
        {
        case Said::putBack:
            line = shownFile +
                   " was being written in place by a run that ended before it finished: its earlier bytes were put "
                   "back from " +
                   shownCopy + ", which was then removed";
            break;
        case Said::nothingStale:
        case Said::nothingForeign:
            break;
        case Said::othersBytes:
            line = kept + "; " + shownFile +
                   " holds bytes that neither that run nor its earlier bytes put there: another program wrote it "
                   "since, so they are not put back over it; " +
                   who;
            break;
        case Said::torn:
            line = kept + "; " + met.string() +
                   " holds a block that is neither its earlier bytes nor that run's new ones, but in part its "
                   "earlier bytes or zeros, as a power cut leaves a block it tore or never wrote: whether only that "
                   "run wrote it cannot be told, so they are not put back over it; " +
                   who;
            break;
        case Said::earlierRelease:
        case Said::notItself:
        case Said::accessChanged:
            line = shownCopy + ", a file of " + inplacetest::userName(wbtest::nobody) +
                   "'s, holds a record of a copy of the earlier bytes of " + shownFile +
                   (c.said == Said::earlierRelease
                        ? " in an earlier release's layout, which does not name the copy itself, so whether this "
                          "program made it cannot be told"
                    : c.said == Said::notItself
                        ? ", but it is not the file that record was written in (a copy of that file, or another)"
                        : ", but its mode or access list is not as this program made it") +
                   ": nothing of it is put back over " + shownFile + "; " + who;
            break;
        case Said::unreadable:
            line = kept + "; " + shownFile +
                   " could not be read to tell whether only that run wrote it since, so they are not put back; " + who;
            break;
        case Said::untold:
            line = shownFile + " may have been written in place by a run that ended before it finished: " + shownCopy +
                   ", which " + inplacetest::userName(wbtest::nobody) +
                   " made, may hold its earlier bytes, but whether it is a copy of this file cannot be told (the file "
                   "system gives neither a birth time nor a generation to tell files by), so they are not put back";
            break;
        }
        if (line.empty())
        {
            EXPECT_TRUE(wbtest::keptNotices().empty() || c.writer) << wbtest::keptNotices().front();
        }
        else
        {
            ASSERT_FALSE(wbtest::keptNotices().empty());
            EXPECT_EQ(wbtest::keptNotices().front(), line);
        }
        if (c.said == Said::nothingForeign)
        {
            // Another file's earlier bytes: neither put back here nor removed.
            EXPECT_TRUE(wbtest::fileBytes(met) == before);
            EXPECT_TRUE(inplacetest::holdsEarlierBytes(copy, earlier));
            continue;
        }
        if (c.said != Said::putBack && c.said != Said::nothingStale)
        {
            // Kept, and in no write's way: a writer's own copy took another name, and went.
            EXPECT_TRUE(wbtest::fileBytes(met) == (c.writer ? "new" : before));
            EXPECT_EQ(wbtest::fileBytes(copy).compare(0, earlier.size(), earlier), 0);
            EXPECT_EQ(inplacetest::namesBut(folder.path(), {"theirs", "old"}).size() + data.copiesThere().size(), 1u);
            continue;
        }
        EXPECT_FALSE(fs::exists(copy));
        if (!c.writer && c.said == Said::putBack)
        {
            EXPECT_EQ(leftcopiestest::putBackSyncs.beforeTheCopyWent, 1);
        }
        EXPECT_TRUE(wbtest::fileBytes(met) == (c.writer ? "new" : earlier));
        EXPECT_TRUE(inplacetest::namesBut(folder.path(), {"theirs", "old"}).empty());
        EXPECT_TRUE(data.copiesThere().empty());
    }
    wb::platform::setInPlaceSyncCallForTests(nullptr);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
}

// A teammate's copy in a sticky team folder, put back by the owner's run, which may neither remove
// nor mark it: the put-back changed the file, so after the owner writes the file again (cp) the next
// read puts nothing back over it, and names the copy.
TEST_F(KeptForItsOwner, APutBackWhoseCopyCouldNotGoHappensOnce)
{
    // A team's: root's, its group's to write, the group the owner and the teammate share.
    ASSERT_EQ(::chown(folder.path().c_str(), 0, wbtest::nogroup), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 03770), 0);
    const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
    make(earlier, 4242, wbtest::nogroup, 0664);
    const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), wbtest::nobody, wbtest::nogroup);
    ASSERT_FALSE(copy.empty());
    const auto readAsOwner = [&]
    {
        wbtest::keepNotices();
        wbtest::ActingAs owner(4242, 4242, {wbtest::nogroup});
        ASSERT_TRUE(owner.ok());
        std::string read;
        int error = 0;
        ASSERT_TRUE(wb::platform::readFileBytes(file().string(), read, error, wb::platform::presetBound)) << error;
    };
    readAsOwner();
    EXPECT_TRUE(wbtest::fileBytes(file()) == earlier);
    EXPECT_EQ(wbtest::keptNotices(),
              std::vector<std::string>{
                  file().string() +
                  " was being written in place by a run that ended before it finished: its earlier bytes were put back "
                  "from " +
                  copy.string() + ", which could be neither removed (" + std::strerror(EPERM) +
                  ") nor marked as put back, and is not put back again; " + inplacetest::userName(wbtest::nobody) +
                  " or " + inplacetest::userName(0) + " may remove it"});

    leftcopiestest::overwrite(file(), "the owner's good take\n");
    readAsOwner();
    EXPECT_EQ(wbtest::fileBytes(file()), "the owner's good take\n");
    ASSERT_EQ(wbtest::keptNotices().size(), 1u);
    EXPECT_NE(wbtest::keptNotices().front().find(" holds bytes that neither that run nor its earlier bytes put there: "
                                                 "another program wrote it since, so they are not put back over it"),
              std::string::npos)
        << wbtest::keptNotices().front();
    EXPECT_TRUE(inplacetest::holdsEarlierBytes(copy, earlier));
    ASSERT_EQ(::chown(folder.path().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
}

// The owner closes the file after a teammate's run was killed over it (its group's write taken
// away, or the mask cutting the teammate's own entry to read): the teammate's copy, whose maker may
// no longer write the file, is never put back; a reader who is not the owner is told of it; the
// owner's run keeps its bytes in a file of the owner's alone and removes it, so a member the file
// now keeps out no longer reads them there.
TEST_F(KeptForItsOwner, ACopyWhoseMakerMayNoLongerWriteTheFileIsNamedAndTakenInByTheOwner)
{
    const struct
    {
        const char* name;
        gid_t group;
        const char* accessAtTheWrite; // null: the mode alone
        const char* accessAfter;
    } cases[] = {
        {"its group's write taken away", 4242, nullptr, nullptr},
        {"the mask cuts the teammate's named entry to read", wbtest::nogroup, "u::rw-,u:4242:rw-,g::r--,m::rw-,o::r--",
         "u::rw-,u:4242:rw-,g::r--,m::r--,o::r--"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        for (const std::string& name : data.copiesThere())
            fs::remove(data.copies() / name);
        const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
        make(earlier, wbtest::nobody, c.group, 0664);
        if (c.accessAtTheWrite && !wbtest::setAcl(file(), c.accessAtTheWrite))
            GTEST_SKIP() << "the file system keeps no access lists here";
        // The teammate, 4242, is of the file's group, or named in its access list.
        const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), 4242, 4242);
        ASSERT_FALSE(copy.empty());
        const std::string half = wbtest::fileBytes(file());
        if (c.accessAfter)
        {
            ASSERT_TRUE(wbtest::setAcl(file(), c.accessAfter));
        }
        else
        {
            ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
        }
        const std::string start = copy.string() + ", a file of " + inplacetest::userName(4242) +
                                  "'s, who may not write " + file().string() + " now, may hold earlier bytes of it";

        std::string read;
        wbtest::keepNotices();
        leftcopiestest::readAs(4343, 4343, file(), read);
        EXPECT_EQ(wbtest::keptNotices(),
                  std::vector<std::string>{start + ": it is not read, nor put back; whoever may write its folder " +
                                           folder.path().string() + " may remove it"});
        EXPECT_TRUE(fs::exists(copy));

        wbtest::keepNotices();
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
        EXPECT_TRUE(read == half);
        const std::set<std::string> taken = data.copiesThere();
        ASSERT_EQ(taken.size(), 1u);
        const fs::path kept = data.copies() / *taken.begin();
        EXPECT_EQ(wbtest::keptNotices(), std::vector<std::string>{start + ": its bytes are kept in " + kept.string() +
                                                                  ", " + inplacetest::userName(wbtest::nobody) +
                                                                  "'s alone, never put back, and it was removed"});
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_TRUE(inplacetest::holdsEarlierBytes(kept, earlier));
        struct stat status = {};
        ASSERT_EQ(::stat(kept.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, wbtest::nobody);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        // Never put back, nor named again: kept for the owner, who has its name.
        wbtest::keepNotices();
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
        EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
        EXPECT_TRUE(wbtest::fileBytes(file()) == half);
    }
}

namespace leftcopiestest
{
// A file of `user`'s at `path`, 0644: `bytes`, and where `recordOf` is open, a record after them
// that names the file open as it, claiming `claimed` earlier bytes (a hole past `bytes`) where given.
void plant(const fs::path& path, uid_t user, const std::string& bytes, int recordOf = -1, uint64_t claimed = 0)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    if (recordOf >= 0)
    {
        struct stat status = {};
        ASSERT_EQ(::fstat(recordOf, &status), 0);
        wb::platform::CopyRecord record = wb::platform::recordOfFile(recordOf, status);
        record.size = claimed != 0 ? claimed : bytes.size();
        const int planted = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(wb::platform::writeCopyRecord(planted, record), 0);
        ::close(planted);
    }
    ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
}
} // namespace leftcopiestest

// A member who may not write the file plants files beside it: at names a copy never takes (read by
// no one, not even looked at), at a copy's name without a record of the file (named, never read), and
// at two of a copy's names with records that name the file, one claiming a gibibyte of earlier bytes
// (a hole past its first 16 KiB). The owner's reads keep the bytes of one of those in the owner's data
// folder, never more than the file holds, its holes holes, and name the rest unread.
TEST_F(KeptForItsOwner, FilesPlantedAtCopyNamesCostTheOwnerNothing)
{
    const std::string earlier = wbtest::patternBytes(std::size_t{64} << 10, 1);
    make(earlier, wbtest::nobody, wbtest::nogroup, 0644);
    const int held = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct stat status = {};
    ASSERT_EQ(::fstat(held, &status), 0);
    const wb::platform::CopyRecord record = wb::platform::recordOfFile(held, status);
    const std::string inode = std::to_string(status.st_ino);
    const std::string planted = wbtest::patternBytes(std::size_t{1} << 20, 5);
    const fs::path unnamed[] = {folder / ("theirs.wb-earlier-" + inode + "-r1"), folder / ("a.wb-earlier-" + inode)};
    for (const fs::path& path : unnamed)
        leftcopiestest::plant(path, 4242, planted);
    const fs::path noRecord = folder / wb::platform::copyNameBeside(record);
    leftcopiestest::plant(noRecord, 4242, "");
    ASSERT_EQ(::truncate(noRecord.c_str(), off_t{64} << 20), 0); // sparse: nothing of it is read
    const fs::path second = folder / wb::platform::copyNameBeside(record, true);
    const fs::path earlierRelease = folder / wb::platform::earlierCopyNameBeside(record, "theirs");
    const std::string sparse = wbtest::patternBytes(std::size_t{16} << 10, 6);
    leftcopiestest::plant(second, 4242, sparse, held, std::uint64_t{1} << 30);
    leftcopiestest::plant(earlierRelease, 4242, planted, held);
    ::close(held);

    const auto start = [&](const fs::path& copy)
    {
        return copy.string() + ", a file of " + inplacetest::userName(4242) + "'s, who may not write " +
               file().string() + " now, may hold earlier bytes of it";
    };
    const std::string who = "; whoever may write its folder " + folder.path().string() + " may remove it";
    for (int reads = 1; reads <= 2; ++reads)
    {
        SCOPED_TRACE(reads);
        wbtest::keepNotices();
        std::string read;
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
        EXPECT_TRUE(read == earlier);
        const std::set<std::string> kept = data.copiesThere();
        ASSERT_EQ(kept.size(), 1u);
        const fs::path keptCopy = data.copies() / *kept.begin();
        // As long as the file: the planted bytes, then the hole after them, kept a hole.
        EXPECT_TRUE(
            inplacetest::holdsEarlierBytes(keptCopy, sparse + std::string(earlier.size() - sparse.size(), '\0')));
        struct stat keptStatus = {};
        ASSERT_EQ(::stat(keptCopy.c_str(), &keptStatus), 0);
        EXPECT_LE(keptStatus.st_blocks * 512, static_cast<blkcnt_t>(sparse.size() + (std::size_t{8} << 10)));
        // Each named once a run.
        const std::vector<std::string> lines{
            start(noRecord) + ": its record does not name " + file().string() + ", so it is not read, nor put back" +
                who,
            start(second) + ": its first " + std::to_string(earlier.size()) + " bytes (as many as " + file().string() +
                " holds now, of the 1073741824 its record claims) are kept in " + keptCopy.string() + ", " +
                inplacetest::userName(wbtest::nobody) + "'s alone, never put back, and it was removed",
            start(earlierRelease) + ": earlier bytes of it are kept already in " + keptCopy.string() +
                ", so it is not read, nor put back" + who};
        EXPECT_EQ(wbtest::keptNotices(), reads == 1 ? lines : std::vector<std::string>{});
    }
    EXPECT_FALSE(fs::exists(second));
    for (const fs::path& path : {unnamed[0], unnamed[1], earlierRelease})
    {
        EXPECT_TRUE(wbtest::fileBytes(path).compare(0, planted.size(), planted) == 0) << path;
    }
    EXPECT_EQ(fs::file_size(noRecord), std::uintmax_t{64} << 20);
}

// The owner keeps a teammate's copy of the file's earlier bytes (the teammate may no longer write
// the file) only where that leaves the data folder's disk room: on a disk with room to spare it is
// kept and removed; on one it would leave with less than a tenth free it is named and stays.
TEST_F(KeptForItsOwner, ADistrustedCopyIsKeptOnlyWhereItLeavesTheDiskRoom)
{
    const struct
    {
        const char* name;
        const char* size;
        bool kept;
    } cases[] = {
        {"room to spare", "size=8m", true},
        {"it would leave the disk short", "size=2200k", false},
    };
    const std::string earlier = wbtest::patternBytes(std::size_t{2} << 20, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        fs::create_directory(data.copies());
        const std::string options = std::string(c.size) + ",mode=0700,uid=" + std::to_string(wbtest::nobody) +
                                    ",gid=" + std::to_string(wbtest::nogroup);
        if (::mount("tmpfs", data.copies().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a small file system (" << std::strerror(errno) << ")";
        struct Unmount
        {
            fs::path at;
            ~Unmount()
            {
                ::umount2(at.c_str(), MNT_DETACH);
                fs::remove(at);
            }
        } unmount{data.copies()};
        // The data folder held anew: its copies' folder walked to on this disk.
        const wb::platform::Folder dataFolder = wbtest::heldFolder(data.copies().parent_path());
        wb::platform::useDataFolderForEarlierBytes(&dataFolder);
        make(earlier, wbtest::nobody, wbtest::nogroup, 0644);
        const int held = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct stat status = {};
        ASSERT_EQ(::fstat(held, &status), 0);
        const fs::path copy = folder / wb::platform::copyNameBeside(wb::platform::recordOfFile(held, status));
        leftcopiestest::plant(copy, 4242, earlier, held);
        ::close(held);

        wbtest::keepNotices();
        std::string read;
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
        EXPECT_TRUE(read == earlier);
        ASSERT_EQ(wbtest::keptNotices().size(), 1u);
        const std::string start = copy.string() + ", a file of " + inplacetest::userName(4242) +
                                  "'s, who may not write " + file().string() + " now, may hold earlier bytes of it: ";
        EXPECT_EQ(wbtest::keptNotices().front().compare(0, start.size(), start), 0) << wbtest::keptNotices().front();
        EXPECT_EQ(data.copiesThere().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(fs::exists(copy), !c.kept);
        if (!c.kept)
        {
            EXPECT_EQ(wbtest::keptNotices().front(),
                      start + "its bytes are not kept, since they would leave the disk of " + data.copies().string() +
                          " short of room, so it stays, never put back; whoever may write its folder " +
                          folder.path().string() + " may remove it");
        }
    }
}

// A copy at the file's copy name whose record, this layout's and naming the copy itself, claims a
// plan of a tebibyte (a hole) for a 64 KiB file: the reader holds no more of the plan than a piece of
// the file needs, reads the file as it is, and names the copy, whose plan does not tell its bytes.
TEST_F(KeptForItsOwner, ARecordsWordNeverSizesWhatAReaderHolds)
{
    const std::string bytes = wbtest::patternBytes(std::size_t{64} << 10, 1);
    make(bytes, 0, wbtest::nogroup, 0664);
    wb::platform::CopyRecord named; // the first name asks the inode alone
    named.inode = now().st_ino;
    const fs::path copy = folder / wb::platform::copyNameBeside(named);
    wbtest::ForgedCopy forged;
    forged.earlier = "the forger's earlier bytes\n";
    forged.newSize = std::uint64_t{1} << 49; // its plan: 2^40 bytes
    ASSERT_TRUE(wbtest::forgeCopy(copy, file(), forged, wbtest::nobody, 0644));

    wbtest::keepNotices();
    std::string read;
    leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
    EXPECT_TRUE(read == bytes);
    ASSERT_EQ(wbtest::keptNotices().size(), 1u);
    EXPECT_NE(wbtest::keptNotices().front().find(copy.string() + ", which " + inplacetest::userName(wbtest::nobody) +
                                                 " made while writing " + file().string()),
              std::string::npos)
        << wbtest::keptNotices().front();
    EXPECT_NE(wbtest::keptNotices().front().find("another program wrote it since"), std::string::npos);
    EXPECT_TRUE(fs::exists(copy));
}

// A reader meets a copy to put back while another program reads the file, holding its read lock: it
// neither waits for the write lock nor puts anything back, says so, and reads on at once; the next
// read, with the file free, puts the earlier bytes back.
TEST_F(KeptForItsOwner, AReaderNeverWaitsForAPutBack)
{
    const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
    make(earlier, 0, wbtest::nogroup, 0664);
    const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), wbtest::nobody, wbtest::nogroup);
    ASSERT_FALSE(copy.empty());
    const std::string half = wbtest::fileBytes(file());
    const fs::path held = file();
    wbtest::OtherProcess reader(
        [held]
        {
            const int descriptor = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            return descriptor >= 0 && ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
        });
    ASSERT_EQ(reader.answer(), 0);
    wb::platform::setOpenFileLockBoundForTests(std::chrono::seconds(30));
    wbtest::keepNotices();
    std::string read;
    const auto started = std::chrono::steady_clock::now();
    leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(read == half);
    EXPECT_EQ(wbtest::keptNotices(),
              std::vector<std::string>{copy.string() + ", which " + inplacetest::userName(wbtest::nobody) +
                                       " made while writing " + file().string() +
                                       " in place, holds its earlier bytes from before that write (its first " +
                                       std::to_string(earlier.size()) +
                                       " bytes); they were not put back now: another run or program is reading it"});
    reader.letGo();
    leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, file(), read);
    wb::platform::setOpenFileLockBoundForTests(std::chrono::milliseconds(0));
    EXPECT_TRUE(read == earlier);
    EXPECT_FALSE(fs::exists(copy));
}

// A reader that reaches the file through a link, beside it or in another folder, meets the copies
// beside the file itself and puts the earlier bytes back, as one that reaches it by its own name.
TEST_F(KeptForItsOwner, AReaderThroughALinkPutsBackFromBesideTheFileItself)
{
    wbtest::TempFolder other;
    ASSERT_EQ(::chmod(other.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(other.path().c_str(), wbtest::nobody, wbtest::nogroup), 0);
    const struct
    {
        const char* name;
        fs::path link;
    } cases[] = {
        {"a link beside the file", folder / "current"},
        {"a link in another folder", other / "take"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string earlier = wbtest::patternBytes(std::size_t{3} << 20, 1);
        make(earlier, 0, wbtest::nogroup, 0664);
        const fs::path copy = leftcopiestest::killedAfterFirstPiece(folder.path(), wbtest::nobody, wbtest::nogroup);
        ASSERT_FALSE(copy.empty());
        {
            wbtest::ActingAs reader(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(reader.ok());
            ASSERT_EQ(::symlink(file().c_str(), c.link.c_str()), 0);
        }
        wbtest::keepNotices();
        std::string read;
        leftcopiestest::readAs(wbtest::nobody, wbtest::nogroup, c.link, read);
        EXPECT_TRUE(read == earlier);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(wbtest::keptNotices(),
                  std::vector<std::string>{c.link.string() +
                                           " was being written in place by a run that ended before it finished: its "
                                           "earlier bytes were put back from " +
                                           copy.string() + ", which was then removed"});
        fs::remove(c.link);
    }
}
