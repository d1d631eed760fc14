// A file its writer may write in a folder that takes no new file (an administrator's folder holding
// a file handed over to the user), or whose owner and group a new file could not be given (a
// teammate's file in a shared folder): written in place, as the shell and editors write it. It
// stays the same file; a write thrown away costs it nothing; a full disk refuses it before a byte
// goes over; a failure while it is written over puts its earlier bytes back and says so; a file
// with a second name, or one another run wrote meanwhile, is not written; two writers take turns.
// (What keeps its earlier bytes through a crash: EarlierCopyTest.cpp.)

#include "InPlaceFixtures.h"
#include "platform/FileBytes.h"
#include "platform/InPlaceWrite.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/KilledInPlaceWrite.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace inplacetest
{
// The ACL entries of a file as getfacl lists them; empty when the tools are missing.
std::string aclOf(const fs::path& path)
{
    return wbtest::runProcess({"getfacl", "-cp", path.string()}).out;
}

} // namespace inplacetest

namespace failingcalls
{
// The file's cuts and syncs, the `failedCut`th cut and, with `failedSync`, the first sync of the file of
// inode `failedFile` failing with EIO, as a disk's error fails them.
ino_t failedFile = 0;
int failedCut = 0;
bool failedSync = false;
int cuts = 0;
int syncs = 0;
bool theFile(int file)
{
    struct stat status = {};
    return ::fstat(file, &status) == 0 && status.st_ino == failedFile;
}
int cutFailing(int file, off_t size)
{
    if (theFile(file) && ++cuts == failedCut)
    {
        errno = EIO;
        return -1;
    }
    return ::ftruncate(file, size);
}
int syncFailing(int file)
{
    if (theFile(file) && ++syncs == 1 && failedSync)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(file);
}
} // namespace failingcalls

using inplacetest::InPlace;
using inplacetest::KeptForItsOwner;

TEST_F(InPlace, TheSameFileIsWrittenOverWithALineThatSaysSo)
{
    // An entry the user's ACL names too: it is the same file, so it stays.
    const bool acl = wbtest::runProcess({"setfacl", "-m", "u:4242:rw", file().string()}).exitCode == 0;
    const std::string aclBefore = acl ? inplacetest::aclOf(file()) : std::string();
    before = now();
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "mine")) << written.reason();
        EXPECT_TRUE(written.writesInPlace());
        EXPECT_TRUE(written.replacesFile());
        std::fputs("new", written.stream());
        // The new bytes wait on a disk, in an unnamed file of the data folder, not in memory.
        ASSERT_EQ(std::fflush(written.stream()), 0);
        bool waitingThere = false;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            waitingThere = waitingThere || target.rfind(data.copies().string() + "/", 0) == 0;
        }
        EXPECT_TRUE(waitingThere);
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "new");
    const struct stat after = now();
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, wbtest::nobody);
    EXPECT_EQ(after.st_gid, wbtest::nogroup);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (acl)
    {
        EXPECT_NE(aclBefore.find("user:4242:rw-"), std::string::npos) << aclBefore;
        EXPECT_EQ(inplacetest::aclOf(file()), aclBefore);
    }
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"mine"});
    EXPECT_TRUE(data.copiesThere().empty());
    ASSERT_EQ(wbtest::keptNotices().size(), 1u);
    EXPECT_EQ(wbtest::keptNotices()[0], file().string() + " was written in place, since its folder " +
                                            folder.path().string() + " takes no new file: the same file, still " +
                                            inplacetest::userName(wbtest::nobody) +
                                            "'s, its earlier bytes kept on the disk until the new ones were there");
}

// Until it is put in place the file is as it was: a write thrown away, or one whose file another
// run replaced meanwhile, costs nothing, and answers false with the reason.
TEST_F(InPlace, AWriteThatEndsBeforeItIsPutInPlaceLeavesTheFileAsItWas)
{
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile thrownAway;
        ASSERT_TRUE(thrownAway.openIn(wbtest::heldFolder(folder.path()), "mine")) << thrownAway.reason();
        std::fputs("never kept", thrownAway.stream());
        std::fflush(thrownAway.stream());
        thrownAway.abandon();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "earlier bytes of the user's file\n");

    wb::platform::ReplacingFile overtaken;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(overtaken.openIn(wbtest::heldFolder(folder.path()), "mine")) << overtaken.reason();
        std::fputs("late", overtaken.stream());
    }
    // Another run (root's, which may) put a file of its own there meanwhile.
    folder.write("other", "the other run's file\n");
    fs::rename(folder / "other", file());
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        EXPECT_FALSE(overtaken.commit());
    }
    EXPECT_EQ(overtaken.error(), ESTALE);
    EXPECT_EQ(overtaken.reason(),
              "another run put its own file there meanwhile, which is kept; this one was not put in place");
    EXPECT_EQ(wbtest::fileBytes(file()), "the other run's file\n");
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// A failure while the bytes go over the file (here the file-size limit, half way; the cut to a
// shorter size; the sync of the new bytes) answers false: its earlier bytes, kept on the disk until
// then, are written back, and the reason says so. Where they cannot be written back either (the
// limit stops them too, or the put-back's cut fails), the reason says the file is left part-written
// and names the copy that keeps them, and the writer's next run puts them back.
TEST_F(InPlace, AFailureWhileItIsWrittenOverPutsTheEarlierBytesBackAndSaysSo)
{
    const std::size_t mebibyte = std::size_t{1} << 20;
    const struct
    {
        const char* name;
        std::string earlier;
        std::string bytes;
        std::size_t limitAfterPiece; // 0: before the commit
        rlim_t limit;                // 0: none
        bool putBack;
        int error = EFBIG;
        int failedCut = 0; // the file's cuts: the write's, then the put-back's
        bool failedSync = false;
    } cases[] = {
        {"the new bytes stop half way", "earlier bytes of the user's file\n", std::string(64 * 1024, 'x'), 0, 4096,
         true},
        {"the earlier bytes cannot go back either", wbtest::patternBytes(3 * mebibyte, 1),
         wbtest::patternBytes(5 * mebibyte / 2, 2), 1, 3 * mebibyte / 2, false},
        {"its cut fails, 100 to 50 bytes", wbtest::patternBytes(100, 1), wbtest::patternBytes(50, 2), 0, 0, true, EIO,
         1},
        {"its cut fails, 8,192 to 5,000 bytes", wbtest::patternBytes(8192, 1), wbtest::patternBytes(5000, 2), 0, 0,
         true, EIO, 1},
        {"its cut fails, 3,145,728 to 2,621,450 bytes", wbtest::patternBytes(3 * mebibyte, 1),
         wbtest::patternBytes(5 * mebibyte / 2 + 10, 2), 0, 0, true, EIO, 1},
        {"its sync fails, 5,000 to 9,000 bytes", wbtest::patternBytes(5000, 1), wbtest::patternBytes(9000, 2), 0, 0,
         true, EIO, 0, true},
        {"its sync fails, and then its put-back's cut, 5,000 to 9,000 bytes", wbtest::patternBytes(5000, 1),
         wbtest::patternBytes(9000, 2), 0, 0, false, EIO, 2, true},
        {"its sync fails, and then its put-back's cut, 2,621,450 to 3,145,728 bytes",
         wbtest::patternBytes(5 * mebibyte / 2 + 10, 1), wbtest::patternBytes(3 * mebibyte, 2), 0, 0, false, EIO, 2,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        folder.write("mine", c.earlier);
        ASSERT_EQ(::chown(file().c_str(), wbtest::nobody, wbtest::nogroup), 0);
        wb::platform::ReplacingFile written;
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "mine")) << written.reason();
            ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), written.stream()), c.bytes.size());
            ASSERT_EQ(std::fflush(written.stream()), 0);
        }
        bool committed = false;
        failingcalls::failedFile = now().st_ino;
        failingcalls::failedCut = c.failedCut;
        failingcalls::failedSync = c.failedSync;
        failingcalls::cuts = 0;
        failingcalls::syncs = 0;
        wb::platform::setInPlaceCutCallForTests(&failingcalls::cutFailing);
        wb::platform::setInPlaceSyncCallForTests(&failingcalls::syncFailing);
        {
            wbtest::FileSizeLimit limit;
            if (c.limitAfterPiece != 0)
                limit.setAfterPiece(c.limitAfterPiece, c.limit);
            else if (c.limit != 0)
                limit.set(c.limit);
            committed = written.commit();
        }
        wb::platform::setInPlaceCutCallForTests(nullptr);
        wb::platform::setInPlaceSyncCallForTests(nullptr);
        EXPECT_FALSE(committed);
        EXPECT_EQ(written.error(), c.error);
        const std::string told = std::string(std::strerror(c.error)) + "; " + inplacetest::userName(wbtest::nobody) +
                                 "'s file was to be written in place (its folder takes no new file)";
        EXPECT_EQ(now().st_ino, before.st_ino);
        EXPECT_TRUE(wbtest::keptNotices().empty());
        if (c.putBack)
        {
            EXPECT_EQ(written.reason(), told + " and was put back as it was");
            EXPECT_EQ(wbtest::fileBytes(file()), c.earlier);
            EXPECT_TRUE(data.copiesThere().empty());
            continue;
        }
        // The copy stays, named, with every earlier byte.
        const std::set<std::string> copies = data.copiesThere();
        ASSERT_EQ(copies.size(), 1u);
        const std::string copy = (data.copies() / *copies.begin()).string();
        EXPECT_EQ(written.reason(), told + ", and its earlier bytes could not all be written back (" +
                                        std::strerror(c.error) +
                                        "), so it may be left part-written; its earlier bytes are kept in " + copy +
                                        ", and the next run of this program by a user who may write it puts them back");
        EXPECT_TRUE(inplacetest::holdsEarlierBytes(copy, c.earlier));
        // And it does (the writer's, whose data folder holds the copy): the file is a state this write
        // left, whatever its change time says.
        {
            std::string read;
            int error = 0;
            ASSERT_TRUE(wb::platform::readFileBytes(file().string(), read, error, wb::platform::presetBound)) << error;
            EXPECT_TRUE(read == c.earlier);
        }
        EXPECT_TRUE(data.copiesThere().empty());
    }
}

// On a full file system the room for the new bytes is asked for before the first goes over: the
// write is refused with the file as it was, and the reason says so.
TEST_F(InPlace, AFullDiskRefusesTheWriteBeforeAByteGoesOver)
{
    const fs::path small = folder / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a small file system to fill (" << std::strerror(errno) << ")";
    struct Unmount
    {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const fs::path target = small / "mine";
    const std::string earlier = "earlier bytes on a small disk\n";
    folder.write("small/mine", earlier);
    ASSERT_EQ(::chown(target.c_str(), wbtest::nobody, wbtest::nogroup), 0);
    const std::string bytes(256 * 1024, 'x');
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(small), "mine")) << written.reason();
        ASSERT_TRUE(written.writesInPlace());
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written.stream()), bytes.size());
        EXPECT_FALSE(written.commit());
        EXPECT_EQ(written.error(), ENOSPC);
        EXPECT_EQ(written.reason(), std::string(std::strerror(ENOSPC)) + "; " + inplacetest::userName(wbtest::nobody) +
                                        "'s file was to be written in place (its folder takes no new file) and is "
                                        "as it was");
    }
    EXPECT_EQ(wbtest::fileBytes(target), earlier);
    EXPECT_TRUE(data.copiesThere().empty());
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// What an in-place write will take on the disks it uses counts in the free space a recorder's reserve
// is judged by: the growth past the earlier file's size, the copy of its earlier bytes, and the
// waiting bytes themselves where they lie on the same disk (they take their room as they are
// written). Beside a teammate's file all of it is on the file's disk; for a file whose folder takes
// no new file the copy and the waiting bytes are in the data folder, elsewhere; for a file whose
// copy's names beside it are both held, the copy is in the data folder, the waiting bytes beside.
TEST_F(InPlace, TheFreeSpaceCountsWhatTheWriteWillTake)
{
    const fs::path small = folder / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a file system of its own (" << std::strerror(errno) << ")";
    struct Unmount
    {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const int64_t earlier = 1000;
    const int64_t bytes = 1 << 20;
    const struct
    {
        const char* name;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        bool copyNameHeld;
        int64_t taken; // from the small disk's free space, once the bytes wait
    } cases[] = {
        {"the owner's file of another group, its copy's names held", 0777, wbtest::nobody, 4343, true,
         bytes + (bytes - earlier)},
        {"a teammate's file in a team folder", 0777, 0, wbtest::nogroup, false, earlier + bytes + (bytes - earlier)},
        {"a file in a folder that takes no new file", 0755, wbtest::nobody, wbtest::nogroup, false, bytes - earlier},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(small.c_str(), c.folderMode), 0);
        for (const std::string& name : wbtest::namesIn(small))
            fs::remove_all(small / name);
        folder.write("small/take.wav", std::string(earlier, 'e'));
        ASSERT_EQ(::chown((small / "take.wav").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod((small / "take.wav").c_str(), 0666), 0);
        if (c.copyNameHeld)
        {
            const int take = ::open((small / "take.wav").c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status = {};
            ASSERT_EQ(::fstat(take, &status), 0);
            const wb::platform::CopyRecord record = wb::platform::recordOfFile(take, status);
            ::close(take);
            for (const bool second : {false, true})
                fs::create_directory(small / wb::platform::copyNameBeside(record, second));
        }
        struct statvfs space = {};
        ASSERT_EQ(::statvfs(small.c_str(), &space), 0);
        const int64_t freeAtFirst = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(small), "take.wav")) << written.reason();
        ASSERT_TRUE(written.writesInPlace());
        const std::string waiting(static_cast<std::size_t>(bytes), 'n');
        ASSERT_EQ(std::fwrite(waiting.data(), 1, waiting.size(), written.stream()), waiting.size());
        ASSERT_EQ(std::fflush(written.stream()), 0);
        EXPECT_EQ(written.freeSpace(), freeAtFirst - c.taken);
        written.abandon();
    }
}

// Whichever of owner and group the writer could not give a new file, the file is written over and
// stays as it was (owner, group, mode, ACL), and the line names what was kept.
TEST_F(KeptForItsOwner, TheFileStaysItsOwnersAndTheLineSaysWhatWasKept)
{
    const struct
    {
        const char* name;
        uid_t owner;
        gid_t group;
        const char* acl; // set on the file, or null
        std::string kept;
    } cases[] = {
        {"another user's file of the writer's group", 0, wbtest::nogroup, nullptr,
         "its owner " + inplacetest::userName(0)},
        {"another user's file of another group", 0, 0, nullptr,
         "its owner " + inplacetest::userName(0) + " and group " + inplacetest::groupName(0)},
        {"the writer's own file of a group the writer is not in", wbtest::nobody, 0, nullptr,
         "its group " + inplacetest::groupName(0)},
        {"another user's file the writer may write through an ACL entry", 0, 0,
         "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::r--",
         "its owner " + inplacetest::userName(0) + " and group " + inplacetest::groupName(0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        wb::platform::sayInPlaceReasonsAgainForTests();
        make("earlier bytes\n", c.owner, c.group, 0666);
        if (c.acl)
        {
            if (!wbtest::setAcl(file(), c.acl))
            {
                std::printf("note: case \"%s\" skipped: this file system keeps no ACLs\n", c.name);
                continue;
            }
        }
        const struct stat before = now();
        const std::string aclBefore = wbtest::aclText(file());
        {
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile written;
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
            EXPECT_TRUE(written.writesInPlace());
            std::fputs("new", written.stream());
            EXPECT_TRUE(written.commit()) << written.reason();
        }
        EXPECT_EQ(wbtest::fileBytes(file()), "new");
        const struct stat after = now();
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(wbtest::aclText(file()), aclBefore);
        EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"theirs"});
        EXPECT_TRUE(data.copiesThere().empty());
        EXPECT_EQ(wbtest::keptNotices(),
                  std::vector<std::string>{file().string() + " was written in place, since a new file could not keep " +
                                           c.kept + ": the same file, still " + inplacetest::userName(c.owner) +
                                           "'s, its earlier bytes kept on the disk until the new ones were there"});
    }
}

// A run that writes many files in place for one reason (a teammate's export) gives the reason once:
// the next file gets a short line that still names its owner.
TEST_F(KeptForItsOwner, TheReasonIsSaidOnceARun)
{
    make("earlier bytes\n", 0, 0, 0666);
    folder.write("other", "other earlier bytes\n");
    ASSERT_EQ(::chmod((folder / "other").c_str(), 0666), 0);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        for (const char* name : {"theirs", "other", "theirs"})
        {
            wb::platform::ReplacingFile written;
            ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), name)) << written.reason();
            std::fputs("new", written.stream());
            EXPECT_TRUE(written.commit()) << written.reason();
        }
    }
    const std::string root = inplacetest::userName(0);
    EXPECT_EQ(wbtest::keptNotices(),
              (std::vector<std::string>{
                  file().string() + " was written in place, since a new file could not keep its owner " + root +
                      " and group " + inplacetest::groupName(0) + ": the same file, still " + root +
                      "'s, its earlier bytes kept on the disk until the new ones were there",
                  (folder / "other").string() + " was written in place as well, still " + root + "'s",
                  file().string() + " was written in place as well, still " + root + "'s"}));
}

// A file with a second name (a hard link) would change under that name too: neither kind of
// in-place write takes it, whether the name is there when it is opened or made before it is
// written, and both names keep their bytes. The reason gives the way round, and names the copy a
// run that ended half way over the file left of its earlier bytes.
TEST_F(KeptForItsOwner, AFileWithASecondNameIsNotWrittenInPlace)
{
    const std::string secondName =
        "it has a second name (a hard link), where writing it in place would change it as well";
    const struct
    {
        const char* name;
        mode_t folderMode; // 0755: the folder takes no new file from the writer
        uid_t owner;
        bool linkedAfterOpen; // made while the bytes wait, before the commit
        std::string reason;   // "<copy>" stands for the copy a killed run left
        bool killedBefore = false;
    } cases[] = {
        {"a teammate's file", 0777, 0, false,
         secondName + ": save it under another name, or ask its owner " + inplacetest::userName(0)},
        {"the user's own file in a folder that takes no new file", 0755, wbtest::nobody, false,
         secondName + ": save it under another name"},
        {"a teammate's file given a second name before the commit", 0777, 0, true,
         secondName + ": save it under another name, or ask its owner " + inplacetest::userName(0) + "; " +
             inplacetest::userName(0) +
             "'s file was to be written in place (a new file could not keep its owner) "
             "and is as it was"},
        {"a teammate's file a run ended half way over, given a second name since", 0777, 0, false,
         secondName + ": save it under another name, or ask its owner " + inplacetest::userName(0) +
             "; <copy>, which " + inplacetest::userName(wbtest::nobody) + " made while writing " + file().string() +
             " in place, holds its earlier bytes from before that write (its first 14 bytes)",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
        for (const std::string& name : wbtest::namesIn(folder.path()))
            fs::remove(folder / name);
        make("earlier bytes\n", c.owner, wbtest::nogroup, 0666);
        const fs::path second = folder / "second name";
        std::set<std::string> names = {"second name", "theirs"};
        std::string reason = c.reason;
        if (c.killedBefore)
        {
            ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "theirs",
                                                           std::string(std::size_t{3} << 20, 'n'), wbtest::nobody,
                                                           wbtest::nogroup, 1),
                      wbtest::KilledWrite::endedHalfWay);
            const std::set<std::string> left = inplacetest::namesBut(folder.path(), {"theirs"});
            ASSERT_EQ(left.size(), 1u);
            names.insert(*left.begin());
            reason.replace(reason.find("<copy>"), 6, (folder / *left.begin()).string());
        }
        const std::string before = wbtest::fileBytes(file());
        if (!c.linkedAfterOpen)
        {
            ASSERT_EQ(::link(file().c_str(), second.c_str()), 0);
        }
        {
            wb::platform::ReplacingFile written;
            wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
            ASSERT_TRUE(user.ok());
            const bool opened = written.openIn(wbtest::heldFolder(folder.path()), "theirs");
            if (c.linkedAfterOpen)
            {
                ASSERT_TRUE(opened) << written.reason();
                std::fputs("new bytes", written.stream());
                ASSERT_EQ(::link(file().c_str(), second.c_str()), 0);
                EXPECT_FALSE(written.commit());
            }
            else
            {
                EXPECT_FALSE(opened);
                EXPECT_EQ(written.stream(), nullptr);
            }
            EXPECT_EQ(written.error(), EMLINK);
            EXPECT_EQ(written.reason(), reason);
        }
        EXPECT_TRUE(wbtest::fileBytes(file()) == before);
        EXPECT_TRUE(wbtest::fileBytes(second) == before);
        EXPECT_EQ(wbtest::namesIn(folder.path()), names);
        EXPECT_TRUE(wbtest::keptNotices().empty());
    }
}

namespace inplacetest
{
// Whether a writer said it waits for another run's turn at the file: set from the writer's thread.
std::atomic<bool> waitSaid{false};
void noteWait(const std::string& line)
{
    if (line.rfind("Waiting for another run or program writing ", 0) == 0)
        waitSaid = true;
}
} // namespace inplacetest

// Two runs write one teammate's file in place at once. Each takes its turn at the file's lock, and
// checks at its turn that the file is as it was when it opened it: the later one finds the other's
// bytes there and is refused, never mixed with them. One held up (a slow disk, here its lock held
// while it writes) makes the other wait for it, then refuse in the same way.
TEST_F(KeptForItsOwner, TwoWritersTakeTurnsAndTheOneThatFindsTheFileChangedIsRefused)
{
    const std::string stale = "another run wrote it meanwhile, and this one was not written over it";
    make("earlier bytes\n", 0, 0, 0666);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile first;
        wb::platform::ReplacingFile second;
        ASSERT_TRUE(first.openIn(wbtest::heldFolder(folder.path()), "theirs")) << first.reason();
        ASSERT_TRUE(second.openIn(wbtest::heldFolder(folder.path()), "theirs")) << second.reason();
        std::fputs("the first run's whole document", first.stream());
        std::fputs("the second's", second.stream());
        EXPECT_TRUE(first.commit()) << first.reason();
        EXPECT_FALSE(second.commit());
        EXPECT_EQ(second.error(), ESTALE);
        EXPECT_EQ(second.reason(), stale);
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "the first run's whole document");

    // The other run holds the lock while it writes: this one waits, says so, and then finds its bytes.
    make("earlier bytes\n", 0, 0, 0666);
    wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
    ASSERT_TRUE(user.ok());
    wb::platform::ReplacingFile waiting;
    ASSERT_TRUE(waiting.openIn(wbtest::heldFolder(folder.path()), "theirs")) << waiting.reason();
    std::fputs("the waiting run's bytes", waiting.stream());
    const int other = ::open(file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0); // the other run's write lock
    inplacetest::waitSaid = false;
    wb::platform::setNoticeHandler(&inplacetest::noteWait);
    std::atomic<bool> committed{false};
    std::thread commit(
        [&]
        {
            EXPECT_FALSE(waiting.commit());
            committed = true;
        });
    // Bounded: a writer that wrote without waiting, or never says it waits, fails here, not at CI's
    // time limit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!inplacetest::waitSaid && !committed && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(inplacetest::waitSaid) << "the writer never said it waits for the other run";
    const std::string others = "the other run's document, written while it held the lock";
    EXPECT_EQ(::pwrite(other, others.data(), others.size(), 0), static_cast<ssize_t>(others.size()));
    ::close(other); // its turn ends
    // Bounded as well: a commit that never ends fails the test by name. A thread cannot be stopped, so
    // the test program ends there, rather than at CI's time limit.
    const auto commitGivesUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!committed && std::chrono::steady_clock::now() < commitGivesUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!committed)
    {
        ADD_FAILURE() << "the waiting run's commit did not end within 2 minutes of the other run's turn: it hung";
        std::fflush(nullptr);
        ::_exit(1);
    }
    commit.join();
    wbtest::keepNotices();
    EXPECT_EQ(waiting.error(), ESTALE);
    EXPECT_EQ(waiting.reason(), stale);
    EXPECT_EQ(wbtest::fileBytes(file()), others);
}

// Files replaced together with files written in place: those go last, and when one fails half
// way, its earlier bytes and the others' go back: the renamed file's earlier file, and the earlier
// bytes of the file written in place before it. The answer names the failing file and says it was
// put back; nothing is said to be left part-written.
TEST_F(KeptForItsOwner, InAGroupTheFilesWrittenInPlaceGoLastAndAFailurePutsEveryFileBack)
{
    make("earlier bytes\n", 0, 0, 0666);
    folder.write("small", "earlier small file\n");
    ASSERT_EQ(::chmod((folder / "small").c_str(), 0666), 0);
    folder.write("mine", "the user's earlier file\n");
    ASSERT_EQ(::chown((folder / "mine").c_str(), wbtest::nobody, wbtest::nogroup), 0);
    const std::string bytes(64 * 1024, 'x');
    wb::platform::ReplacingFile inPlace;
    wb::platform::ReplacingFile smallInPlace;
    wb::platform::ReplacingFile replaced;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(inPlace.openIn(wbtest::heldFolder(folder.path()), "theirs")) << inPlace.reason();
        ASSERT_TRUE(smallInPlace.openIn(wbtest::heldFolder(folder.path()), "small")) << smallInPlace.reason();
        ASSERT_TRUE(replaced.openIn(wbtest::heldFolder(folder.path()), "mine")) << replaced.reason();
        ASSERT_TRUE(inPlace.writesInPlace());
        ASSERT_TRUE(smallInPlace.writesInPlace());
        ASSERT_FALSE(replaced.writesInPlace());
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), inPlace.stream()), bytes.size());
        std::fputs("new small bytes", smallInPlace.stream());
        std::fputs("new", replaced.stream());
        ASSERT_EQ(std::fflush(inPlace.stream()), 0);
        ASSERT_EQ(std::fflush(smallInPlace.stream()), 0);
        ASSERT_EQ(std::fflush(replaced.stream()), 0);
    }
    // From now on a file grows to 4 KiB at most: the small file is written whole, the large one
    // fails half way.
    wb::platform::ReplaceFailure failure;
    wb::platform::ReplaceOutcome outcome = wb::platform::ReplaceOutcome::replaced;
    {
        wbtest::FileSizeLimit limit;
        limit.set(4096);
        // The files written in place first in the group: they still go after the renamed one, in
        // their order.
        outcome = wb::platform::replaceTogether({&smallInPlace, &inPlace, &replaced}, failure);
    }

    EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
    EXPECT_EQ(failure.file, file());
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(failure.reason, std::string(std::strerror(EFBIG)) + "; " + inplacetest::userName(0) +
                                  "'s file was to be written in place (a new file could not keep its owner and "
                                  "group) and was put back as it was");
    EXPECT_TRUE(failure.notRestored.empty());
    EXPECT_EQ(wbtest::fileBytes(folder / "mine"), "the user's earlier file\n");
    EXPECT_EQ(wbtest::fileBytes(folder / "small"), "earlier small file\n");
    EXPECT_EQ(wbtest::fileBytes(file()), "earlier bytes\n");
    EXPECT_EQ(wbtest::namesIn(folder.path()), (std::set<std::string>{"mine", "small", "theirs"}));
    EXPECT_TRUE(data.copiesThere().empty());
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// A file of a group whose sync of the new bytes fails, and then the cut of its put-back (a longer
// take, from a size that is no whole number of blocks): the block at the earlier end is part earlier
// bytes, part new ones, which is the write's own, so the group's put-back finishes it in that run,
// and no line says another program wrote it.
TEST_F(KeptForItsOwner, AGroupPutsBackWhatItsOwnFailedSyncAndPutBackLeft)
{
    const std::string earlier = wbtest::patternBytes(5000, 1);
    const std::string bytes = wbtest::patternBytes(9000, 2);
    make(earlier, 0, wbtest::nogroup, 0664);
    wb::platform::ReplacingFile written;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), written.stream()), bytes.size());
    }
    failingcalls::failedFile = now().st_ino;
    failingcalls::failedCut = 2;
    failingcalls::failedSync = true;
    failingcalls::cuts = 0;
    failingcalls::syncs = 0;
    wb::platform::setInPlaceCutCallForTests(&failingcalls::cutFailing);
    wb::platform::setInPlaceSyncCallForTests(&failingcalls::syncFailing);
    wb::platform::ReplaceFailure failure;
    wb::platform::ReplaceOutcome outcome = wb::platform::ReplaceOutcome::replaced;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        outcome = wb::platform::replaceTogether({&written}, failure);
    }
    wb::platform::setInPlaceCutCallForTests(nullptr);
    wb::platform::setInPlaceSyncCallForTests(nullptr);
    EXPECT_EQ(failingcalls::cuts, 3); // the write's, the failed put-back's, the group's put-back's
    EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
    EXPECT_EQ(failure.error, EIO);
    EXPECT_EQ(failure.reason, std::string(std::strerror(EIO)) + "; " + inplacetest::userName(0) +
                                  "'s file was to be written in place (a new file could not keep its owner) and was "
                                  "put back as it was");
    EXPECT_TRUE(failure.notRestored.empty());
    EXPECT_TRUE(wbtest::fileBytes(file()) == earlier);
    EXPECT_TRUE(inplacetest::namesBut(folder.path(), {"theirs"}).empty());
    EXPECT_TRUE(wbtest::keptNotices().empty()) << wbtest::keptNotices().front();
}

namespace inplacetest
{
// Another program's append to "small", once "theirs" (written after it) is synced after its failure.
ino_t appendWhenSynced = 0;
fs::path appendedTo;
int syncAppending(int file)
{
    struct stat synced = {};
    if (::fstat(file, &synced) == 0 && synced.st_ino == appendWhenSynced)
    {
        appendWhenSynced = 0;
        const int other = ::open(appendedTo.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        (void)::write(other, "OTHER-PROGRAM-16", 16);
        ::close(other);
    }
    return ::fsync(file);
}
} // namespace inplacetest

// A group whose second file written in place fails after another program appended to the first,
// which was written whole: the first is not put back over that program's bytes, its copy kept, and
// the failure names it with the reason; the second goes back.
TEST_F(KeptForItsOwner, AGroupPutsNothingBackOverAnotherProgramsWrite)
{
    make("earlier bytes\n", 0, 0, 0666);
    folder.write("small", "earlier small file\n");
    ASSERT_EQ(::chmod((folder / "small").c_str(), 0666), 0);
    const std::string bytes(64 * 1024, 'x');
    wb::platform::ReplacingFile inPlace;
    wb::platform::ReplacingFile smallInPlace;
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        ASSERT_TRUE(smallInPlace.openIn(wbtest::heldFolder(folder.path()), "small")) << smallInPlace.reason();
        ASSERT_TRUE(inPlace.openIn(wbtest::heldFolder(folder.path()), "theirs")) << inPlace.reason();
        std::fputs("new small bytes", smallInPlace.stream());
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), inPlace.stream()), bytes.size());
        ASSERT_EQ(std::fflush(inPlace.stream()), 0);
        ASSERT_EQ(std::fflush(smallInPlace.stream()), 0);
    }
    inplacetest::appendWhenSynced = now().st_ino;
    inplacetest::appendedTo = folder / "small";
    wb::platform::setInPlaceSyncCallForTests(&inplacetest::syncAppending);
    wb::platform::ReplaceFailure failure;
    wb::platform::ReplaceOutcome outcome = wb::platform::ReplaceOutcome::replaced;
    {
        wbtest::FileSizeLimit limit;
        limit.set(4096);
        outcome = wb::platform::replaceTogether({&smallInPlace, &inPlace}, failure);
    }
    wb::platform::setInPlaceSyncCallForTests(nullptr);

    EXPECT_EQ(outcome, wb::platform::ReplaceOutcome::failed);
    EXPECT_EQ(inplacetest::appendWhenSynced, 0u) << "the failing file was never synced";
    EXPECT_EQ(failure.file, file());
    EXPECT_EQ(wbtest::fileBytes(file()), "earlier bytes\n");
    EXPECT_EQ(wbtest::fileBytes(folder / "small"), "new small bytesOTHER-PROGRAM-16");
    ASSERT_EQ(failure.notRestored.size(), 1u);
    const wb::platform::NotRestored& kept = failure.notRestored.front();
    EXPECT_EQ(kept.file, folder / "small");
    EXPECT_TRUE(kept.inPlace);
    EXPECT_EQ(kept.reason, "another program that takes no lock wrote it meanwhile");
    EXPECT_TRUE(inplacetest::holdsEarlierBytes(kept.keptAs, "earlier small file\n"));
}

// A file the program runs on is to be the user's alone: one kept for its owner is replaced by such
// a file instead, where the folder takes one.
TEST_F(KeptForItsOwner, AFileKeptPrivateIsReplacedByTheUsersOwn)
{
    make("earlier settings\n", 0, 0, 0666);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "theirs")) << written.reason();
        written.keepPrivate();
        EXPECT_FALSE(written.writesInPlace());
        std::fputs("settings", written.stream());
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    EXPECT_EQ(wbtest::fileBytes(file()), "settings");
    const struct stat after = now();
    EXPECT_EQ(after.st_uid, wbtest::nobody);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"theirs"});
    EXPECT_TRUE(wbtest::keptNotices().empty());
}

// Another run writes the file in place between this run's open and its turn at the lock, with bytes
// of the same size: only the change time tells, and within the same second only its nanoseconds.
// This run is refused and the other's bytes stay.
TEST_F(KeptForItsOwner, AnotherRunsWriteOfTheSameSizeBeforeTheLockIsFound)
{
    const std::string stale = "another run wrote it meanwhile, and this one was not written over it";
    bool sameSecond = false;
    for (int round = 0; round < 5 && !sameSecond; ++round)
    {
        make("earlier bytes\n", 0, 0, 0666);
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile late;
        ASSERT_TRUE(late.openIn(wbtest::heldFolder(folder.path()), "theirs")) << late.reason();
        std::fputs("the late run's bytes", late.stream());
        const struct stat opened = now();
        {
            const wb::platform::Descriptor held(::open(file().c_str(), O_RDONLY | O_CLOEXEC));
            inplacetest::passChangeTime(held.get());
        }
        wb::platform::ReplacingFile other;
        ASSERT_TRUE(other.openIn(wbtest::heldFolder(folder.path()), "theirs")) << other.reason();
        std::fputs("other's bytes\n", other.stream());
        ASSERT_TRUE(other.commit()) << other.reason();
        const struct stat written = now();
        ASSERT_EQ(written.st_size, opened.st_size);
        sameSecond = written.st_ctim.tv_sec == opened.st_ctim.tv_sec;
        EXPECT_FALSE(late.commit());
        EXPECT_EQ(late.error(), ESTALE);
        EXPECT_EQ(late.reason(), stale);
        EXPECT_EQ(wbtest::fileBytes(file()), "other's bytes\n");
    }
    EXPECT_TRUE(sameSecond) << "every round crossed a second";
}

// A file the writer may write but does not own, in a folder that takes no new file: its waiting
// bytes and its copy go to the writer's own data folder, where the writer's next run finds the copy
// after a kill and puts the earlier bytes back; with no data folder this run it is not written in
// place, and the answer says why.
TEST_F(InPlace, AnotherUsersFileInAFolderThatTakesNoNewFileKeepsItsCopyInTheWritersDataFolder)
{
    folder.write("team.wav", "the owner's take\n");
    const fs::path team = folder / "team.wav";
    ASSERT_EQ(::chown(team.c_str(), 0, wbtest::nogroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 0664), 0);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        ASSERT_TRUE(written.openIn(wbtest::heldFolder(folder.path()), "team.wav")) << written.reason();
        std::fputs("the teammate's take\n", written.stream());
        EXPECT_TRUE(written.commit()) << written.reason();
    }
    EXPECT_EQ(wbtest::fileBytes(team), "the teammate's take\n");
    EXPECT_EQ(wbtest::namesIn(folder.path()), (std::set<std::string>{"mine", "team.wav"}));
    EXPECT_TRUE(data.copiesThere().empty());

    // Killed half way: the copy is the writer's, in the writer's data folder, which the writer's
    // next run looks in.
    const std::string earlier = wbtest::fileBytes(team);
    ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(folder.path(), "team.wav", wbtest::patternBytes(3 << 20, 4),
                                                   wbtest::nobody, wbtest::nogroup, 1),
              wbtest::KilledWrite::endedHalfWay);
    const std::set<std::string> kept = data.copiesThere();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(inplacetest::holdsEarlierBytes(data.copies() / *kept.begin(), earlier));
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        std::string read;
        int error = 0;
        ASSERT_TRUE(wb::platform::readFileBytes(team.string(), read, error, wb::platform::presetBound));
        EXPECT_EQ(read, earlier);
    }
    EXPECT_TRUE(data.copiesThere().empty());

    // No data folder this run: nowhere to keep them.
    wb::platform::useDataFolderForEarlierBytes(nullptr);
    {
        wbtest::ActingAs user(wbtest::nobody, wbtest::nogroup);
        ASSERT_TRUE(user.ok());
        wb::platform::ReplacingFile written;
        EXPECT_FALSE(written.openIn(wbtest::heldFolder(folder.path()), "team.wav"));
        EXPECT_EQ(written.error(), ENOTSUP);
        EXPECT_EQ(written.reason(), "its earlier bytes could not be kept on the disk while it is written in place: "
                                    "there is no data folder this run to keep them in; " +
                                        inplacetest::userName(0) +
                                        "'s file was to be written in place (its folder takes no new file) and is as "
                                        "it was");
    }
    EXPECT_EQ(wbtest::fileBytes(team), earlier);
}
