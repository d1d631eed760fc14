// The copies of earlier bytes that runs left, as later runs meet them: one whose file is gone (its
// inode number now another file's) is never put back nor in a write's way; one of a write that
// finished is never put back, even where it could not be removed; one that cannot be told to be the
// file's is named and keeps writes off, never said to leave the file as it was; and the put-back
// follows no teammate's rename of either name.

#include "InPlaceFixtures.h"
#include "platform/EarlierCopyRecord.h"
#include "platform/FileBytes.h"
#include "platform/InPlaceWrite.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs", std::string(std::size_t{3} << 20, 'n'),
                                                       wbtest::nobody, wbtest::nogroup, 1),
                  wbtest::KilledWrite::endedHalfWay);
        const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"theirs"});
        ASSERT_EQ(left.size(), 1u);
        const fs::path copy = folder / *left.begin();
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
// to a reader, never put back, and a write in place is refused while it is there, with no word
// that the file is as it was, which no one can tell.
TEST_F(KeptForItsOwner, ACopyThatCannotBeToldToBeTheFilesIsNamedAndKeepsWritesOff)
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
    EXPECT_FALSE(leftcopiestest::writeAs(wbtest::nobody, wbtest::nogroup, folder.path(), "theirs", "new", reason));
    EXPECT_NE(reason.find(copy.string() + ", which " + inplacetest::userName(wbtest::nobody) + " made, may hold"),
              std::string::npos)
        << reason;
    EXPECT_EQ(reason.find("as it was"), std::string::npos) << reason;
    EXPECT_EQ(wbtest::fileBytes(file()), "the file as a killed run left it\n");
    EXPECT_EQ(wbtest::fileBytes(copy), "the earlier bytes, as an earlier release kept them\n");
}

namespace leftcopiestest
{
int linesOut = -1; // where a reading child sends its lines
void sendLine(const std::string& line)
{
    const std::string sent = line + "\n";
    (void)::write(linesOut, sent.data(), sent.size());
}
} // namespace leftcopiestest

// A reader that puts the earlier bytes back waits for the file's write lock (another program reads
// the file) while a teammate renames the file's name, or the copy's, and puts a link to the
// reader's private file there: nothing is written over the private file, none of its bytes reach a
// file the team reads, and the bytes are not put back through the name that moved.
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        const std::string secret = std::string("the reader's private key ") + c.name + "\n";
        home.write("secret", secret);
        const fs::path secretFile = home / "secret";
        ASSERT_EQ(::chown(secretFile.c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(secretFile.c_str(), 0600), 0);
        make(earlier, 0, wbtest::nogroup, 0664);
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs", std::string(std::size_t{3} << 20, 'n'),
                                                       wbtest::nobody, wbtest::nogroup, 1),
                  wbtest::KilledWrite::endedHalfWay);
        const std::string half = wbtest::fileBytes(file());
        const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"theirs"});
        ASSERT_EQ(left.size(), 1u);
        const fs::path copy = folder / *left.begin();

        // The reading run, as the user: it reads once it is told to go.
        int lines[2];
        int go[2];
        ASSERT_EQ(::pipe2(lines, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const fs::path held = file();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(lines[0]);
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(4);
            leftcopiestest::linesOut = lines[1];
            wb::platform::setNoticeHandler(&leftcopiestest::sendLine);
            wb::platform::setOpenFileLockBoundForTests(std::chrono::seconds(30));
            if (::setgroups(0, nullptr) != 0 || ::setegid(wbtest::nogroup) != 0 || ::seteuid(wbtest::nobody) != 0)
                ::_exit(2);
            std::string read;
            int error = 0;
            ::_exit(wb::platform::readFileBytes(held.string(), read, error, wb::platform::presetBound) ? 0 : 3);
        }
        ::close(lines[1]);
        ::close(go[0]);
        ASSERT_GT(child, 0);
        // Another program reads the file, holding its read lock until let go.
        wbtest::OtherProcess reader(
            [held]
            {
                const int descriptor = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
                struct flock lock = {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                return descriptor >= 0 && ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
            });
        EXPECT_EQ(reader.answer(), 0);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        // Until the reader waits for the lock: its line says so. Bounded, so a reader that never
        // waits fails the test instead of holding it.
        std::string said;
        for (int polls = 0; polls < 600 && said.find("Waiting for") == std::string::npos; ++polls)
        {
            pollfd ready = {lines[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0)
            {
                char buffer[512];
                const ssize_t got = ::read(lines[0], buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                said.append(buffer, static_cast<std::size_t>(got));
            }
        }
        EXPECT_NE(said.find("Waiting for"), std::string::npos) << said;
        // The teammate's renames, as a user of the team folder may make them.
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
        reader.letGo();
        int status = 0;
        pid_t ended = 0;
        for (int polls = 0; polls < 600 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++polls)
            ::usleep(100000);
        if (ended == 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        for (char buffer[512];;)
        {
            const ssize_t got = ::read(lines[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(lines[0]);
        EXPECT_EQ(ended, child);
        // It had its turn, and found nothing to put back through the names it met.
        EXPECT_EQ(said.find("not put back now"), std::string::npos) << said;
        EXPECT_EQ(said.find("put back from"), std::string::npos) << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        EXPECT_EQ(wbtest::fileBytes(secretFile), secret);
        const fs::path heldFile = c.fileRenamed ? folder / "moved" : file();
        EXPECT_TRUE(wbtest::fileBytes(heldFile) == half);
        const fs::path keptCopy = c.fileRenamed ? copy : folder / "copy moved";
        EXPECT_TRUE(inplacetest::holdsEarlierBytes(keptCopy, earlier));
        for (const std::string& name : wbtest::namesIn(folder.path()))
            if (!fs::is_symlink(folder / name))
            {
                EXPECT_EQ(wbtest::fileBytes(folder / name).find(secret), std::string::npos) << name;
            }
    }
}
