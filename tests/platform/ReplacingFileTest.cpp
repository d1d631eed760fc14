// A file replaced through a temporary beside it: names as long as the file system allows, the
// temporaries a dying program removes, targets that are no regular file or that the caller may not
// write, the permissions a new file gets, and links, the user's own and those of another user.

#include "platform/ReplacingFile.h"
#include "platform/FolderOwner.h"
#include "platform/OpenTemporaries.h"
#include "platform/WholeFileWrite.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

TEST(ReplacingFile, ATargetWithTheLongestNameIsReplaced)
{
    TempFolder folder;
    const std::string name(NAME_MAX, 'x');
    folder.write(name, "old");
    EXPECT_EQ(wb::platform::replaceFileContents(folder / name, "new"), 0);
    EXPECT_EQ(fileBytes(folder / name), "new");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
}

TEST(ReplacingFile, OpenTemporariesAreRemovedForADyingProgramAndTheTargetsStay)
{
    TempFolder folder;
    folder.write("a.wav", "old a");
    wb::platform::ReplacingFile a;
    wb::platform::ReplacingFile b;
    ASSERT_TRUE(a.openIn(heldFolder(folder.path()), "a.wav", 4096));
    ASSERT_TRUE(b.openIn(heldFolder(folder.path()), "b.wav"));
    std::fputs("unfinished", a.stream());
    EXPECT_EQ(namesIn(folder.path()).size(), 3u);

    wb::platform::removeOpenTemporaries();
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.wav"});
    EXPECT_EQ(fileBytes(folder / "a.wav"), "old a");
    // The owner learns it when it tries to finish.
    EXPECT_FALSE(a.commit());
    EXPECT_EQ(a.error(), ENOENT);
    b.abandon();
    EXPECT_EQ(fileBytes(folder / "a.wav"), "old a");

    // Files finished or thrown away before are not in the list any more.
    wb::platform::ReplacingFile c;
    ASSERT_TRUE(c.openIn(heldFolder(folder.path()), "c.wav"));
    ASSERT_TRUE(c.commit());
    wb::platform::removeOpenTemporaries();
    EXPECT_TRUE(fs::exists(folder / "c.wav"));
}

namespace
{
mode_t kindOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

mode_t permissionsOf(const fs::path& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

} // namespace

// A FIFO, a character device (the usual way to switch a file off is a link to /dev/null), a link
// to either, and a link to a pipe the process holds (what /dev/stdout is when output is piped):
// the bytes go into it, and what was there stays.
TEST(ReplacingFile, ATargetThatIsNoRegularFileIsWrittenIntoAndStays)
{
    const struct
    {
        const char* name;
        // Makes the target in the folder; false when this process cannot (a device needs root).
        std::function<bool(const fs::path& folder)> make;
        bool link; // the target is a link to what was made
    } cases[] = {
        {"a FIFO", [](const fs::path& folder) { return ::mkfifo((folder / "made").c_str(), 0644) == 0; }, false},
        {"a link to a FIFO", [](const fs::path& folder) { return ::mkfifo((folder / "made").c_str(), 0644) == 0; },
         true},
        {"a character device",
         [](const fs::path& folder) { return ::mknod((folder / "made").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         false},
        {"a link to a character device",
         [](const fs::path& folder) { return ::mknod((folder / "made").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (!c.make(folder.path()))
        {
            std::printf("note: case \"%s\" skipped: this process cannot make it (%s)\n", c.name, std::strerror(errno));
            continue;
        }
        const mode_t kind = kindOf(folder / "made");
        const int reader = kind == S_IFIFO ? ::open((folder / "made").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        fs::path target = folder / "made";
        if (c.link)
        {
            target = folder / "link";
            fs::create_symlink(folder / "made", target);
        }

        EXPECT_EQ(wb::platform::replaceFileContents(target, "the bytes"), 0);
        EXPECT_EQ(kindOf(folder / "made"), kind);
        if (c.link)
        {
            EXPECT_TRUE(fs::is_symlink(target));
        }
        if (reader >= 0)
        {
            EXPECT_EQ(wbtest::bytesWaitingIn(reader), "the bytes");
            ::close(reader);
        }
        EXPECT_EQ(namesIn(folder.path()).size(), c.link ? 2u : 1u); // no temporary beside it
    }

    // A pipe reached through a link into the process's descriptors.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    TempFolder folder;
    fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), folder / "stdout");
    EXPECT_EQ(wb::platform::replaceFileContents(folder / "stdout", "into the pipe"), 0);
    EXPECT_EQ(wbtest::bytesWaitingIn(ends[0]), "into the pipe");
    EXPECT_TRUE(fs::is_symlink(folder / "stdout"));
    ::close(ends[0]);
    ::close(ends[1]);
}

// A FIFO that no process reads would hold the run for ever: it is refused at once, and stays.
TEST(ReplacingFile, AFifoNobodyReadsIsRefusedWithoutWaiting)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    wb::platform::ReplacingFile file;
    EXPECT_FALSE(file.openIn(heldFolder(folder.path()), "fifo"));
    EXPECT_EQ(file.error(), ENXIO);
    EXPECT_EQ(wb::platform::replaceFileContents(folder / "fifo", "bytes"), ENXIO);
    EXPECT_EQ(kindOf(folder / "fifo"), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"fifo"});
}

// Whoever may not write a file may not replace it either, though the folder takes new files.
TEST(ReplacingFile, AFileTheCallerMayNotWriteIsRefusedAndKept)
{
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* name;
        bool ownedByCaller; // else root's, which only root can make
        mode_t mode;
    } cases[] = {
        {"made read-only by its owner", true, 0444},
        {"another owner's", false, 0644},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!root && !c.ownedByCaller)
        {
            std::printf("note: case \"%s\" skipped: it needs root to make\n", c.name);
            continue;
        }
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        folder.write("kept", "earlier");
        if (root && c.ownedByCaller)
        {
            ASSERT_EQ(::chown((folder / "kept").c_str(), nobody, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(::chmod((folder / "kept").c_str(), c.mode), 0);
        {
            ActingAs user(root ? nobody : ::geteuid());
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile file;
            EXPECT_FALSE(file.openIn(heldFolder(folder.path()), "kept"));
            EXPECT_EQ(file.error(), EACCES) << std::strerror(file.error());
            // A new file beside it is still welcome.
            EXPECT_EQ(wb::platform::replaceFileContents(folder / "new", "new"), 0);
        }
        EXPECT_EQ(fileBytes(folder / "kept"), "earlier");
        EXPECT_EQ(permissionsOf(folder / "kept"), c.mode);
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"kept", "new"}));
    }
}

// A write that failed is never taken for the whole file, even where nothing is left for fflush and
// fclose to fail on: a write larger than the stream's buffer goes straight to the file, and here
// fails past the file-size limit, as on a full disk, which is lifted before the commit. The file
// that was there stays, and no new one is made.
TEST(ReplacingFile, AWriteThatFailedIsNeverTakenForTheWholeFile)
{
    const std::string bytes = patternBytes(std::size_t{1} << 20, 5);
    for (const bool earlier : {true, false})
    {
        SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
        TempFolder folder;
        if (earlier)
            folder.write("take.wav", "the earlier take");
        wb::platform::ReplacingFile file;
        ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "take.wav")) << file.reason();
        {
            FileSizeLimit limit;
            limit.set(4096);
            EXPECT_LT(std::fwrite(bytes.data(), 1, bytes.size(), file.stream()), bytes.size());
        }
        EXPECT_FALSE(file.commit());
        EXPECT_NE(file.error(), 0);
        EXPECT_EQ(namesIn(folder.path()), earlier ? std::set<std::string>{"take.wav"} : std::set<std::string>{});
        if (earlier)
        {
            EXPECT_TRUE(fileBytes(folder / "take.wav") == "the earlier take");
        }
    }
}

TEST(ReplacingFile, OnlyThePermissionBitsCarryOver)
{
    const struct
    {
        mode_t before;
        mode_t after;
    } cases[] = {{04755, 0755}, {02775, 0775}, {01644, 0644}, {0600, 0600}, {0751, 0751}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::oct << c.before);
        TempFolder folder;
        folder.write("f", "earlier");
        ASSERT_EQ(::chmod((folder / "f").c_str(), c.before), 0);
        ASSERT_EQ(permissionsOf(folder / "f"), c.before);
        EXPECT_EQ(wb::platform::replaceFileContents(folder / "f", "new"), 0);
        EXPECT_EQ(fileBytes(folder / "f"), "new");
        EXPECT_EQ(permissionsOf(folder / "f"), c.after);
    }
}

// The mask is read, never left changed: every new file of a run gets the same permissions. Until
// it is put in place a temporary is the user's alone (0600), whatever the mask: settings or a
// document being written are nobody else's to read meanwhile.
TEST(ReplacingFile, NewFilesInARowTakeTheProcessMask)
{
    const mode_t saved = ::umask(022);
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {077, 0600}})
    {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        ::umask(mask);
        TempFolder folder;
        for (const char* name : {"first", "second"})
        {
            EXPECT_EQ(wb::platform::replaceFileContents(folder / name, name), 0);
            EXPECT_EQ(permissionsOf(folder / name), mode) << name;
        }
        wb::platform::ReplacingFile file;
        ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "third")) << file.reason();
        std::fputs("third", file.stream());
        ASSERT_EQ(std::fflush(file.stream()), 0);
        int temporaries = 0;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind(wb::platform::temporaryPrefix, 0) == 0)
            {
                ++temporaries;
                EXPECT_EQ(permissionsOf(entry.path()), 0600u) << entry.path();
            }
        EXPECT_EQ(temporaries, 1);
        EXPECT_TRUE(file.commit()) << file.reason();
        EXPECT_EQ(permissionsOf(folder / "third"), mode);
        EXPECT_EQ(::umask(mask), mask);
    }
    ::umask(saved);
}

// The user's own link is followed: the file it leads to is replaced and the link stays.
TEST(ReplacingFile, TheUsersOwnLinkIsFollowed)
{
    TempFolder folder;
    fs::create_directory(folder / "in");
    folder.write("outside.wbm", "outside");
    fs::create_symlink(folder / "outside.wbm", folder / "in" / "a.wbm");

    wb::platform::ReplacingFile file;
    ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "in/a.wbm"));
    std::fputs("staged", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(folder / "in" / "a.wbm"));
    EXPECT_EQ(fileBytes(folder / "outside.wbm"), "staged");
    EXPECT_EQ(namesIn(folder / "in"), std::set<std::string>{"a.wbm"});
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"in", "outside.wbm"}));
}

namespace
{
// A link made by another user, as one who may write the folder plants it.
bool plantLink(const fs::path& to, const fs::path& link, uid_t owner)
{
    return ::symlink(to.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

uid_t ownerOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}
} // namespace

// A link is followed only when it is the user's own (or root's): another user's link at the target
// is replaced, whatever it leads to, and nothing is written where it points; the answer names the
// link. Where the user's own link leads to another user's link, that one is replaced.
TEST(ReplacingFile, OnlyTheUsersOwnLinkIsFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another owner needs root to make";
    const struct
    {
        const char* name;
        // Makes `folder`/target (and what it leads to); the test runs as `runAs`.
        std::function<bool(const fs::path& folder)> plant;
        uid_t runAs;
        const char* replaced; // the entry the new file takes the place of, or where it is written
        bool linkStays;       // the target is still a link
    } cases[] = {
        {"another user's link to a root-only file",
         [](const fs::path& folder) { return plantLink(folder / "secret", folder / "target", nobody); }, 0, "target",
         false},
        {"another user's link to a FIFO",
         [](const fs::path& folder) {
             return ::mkfifo((folder / "fifo").c_str(), 0666) == 0 &&
                    plantLink(folder / "fifo", folder / "target", nobody);
         },
         0, "target", false},
        {"the user's own link to another user's link",
         [](const fs::path& folder)
         {
             return plantLink(folder / "secret", folder / "planted", nobody) &&
                    ::symlink((folder / "planted").c_str(), (folder / "target").c_str()) == 0;
         },
         0, "planted", true},
        {"root's link, for another user (as /dev/stdout is)",
         [](const fs::path& folder)
         {
             return ::symlink((folder / "theirs").c_str(), (folder / "target").c_str()) == 0 &&
                    std::ofstream(folder / "theirs").good() &&
                    ::chown((folder / "theirs").c_str(), nobody, static_cast<gid_t>(-1)) == 0;
         },
         nobody, "theirs", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        folder.write("secret", "root only");
        ASSERT_EQ(::chmod((folder / "secret").c_str(), 0600), 0);
        ASSERT_TRUE(c.plant(folder.path()));
        const int fifoReader = ::open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);

        fs::path target;
        {
            ActingAs user(c.runAs);
            ASSERT_TRUE(user.ok());
            wb::platform::ReplacingFile file;
            ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "target")) << std::strerror(file.error());
            target = file.target();
            std::fputs("new", file.stream());
            ASSERT_TRUE(file.commit()) << std::strerror(file.error());
        }
        EXPECT_EQ(target, folder / c.replaced);
        EXPECT_EQ(fs::is_symlink(folder / "target"), c.linkStays);
        EXPECT_EQ(kindOf(folder / c.replaced), static_cast<mode_t>(S_IFREG));
        if (kindOf(folder / c.replaced) == S_IFREG) // a link to a FIFO would hold the reading for ever
        {
            EXPECT_EQ(fileBytes(folder / c.replaced), "new");
            EXPECT_EQ(ownerOf(folder / c.replaced), c.runAs);
        }
        EXPECT_EQ(fileBytes(folder / "secret"), "root only");
        if (fifoReader >= 0)
        {
            EXPECT_EQ(kindOf(folder / "fifo"), static_cast<mode_t>(S_IFIFO));
            EXPECT_EQ(wbtest::bytesWaitingIn(fifoReader), "");
            ::close(fifoReader);
        }
        for (const std::string& name : namesIn(folder.path()))
            EXPECT_NE(name.rfind(wb::platform::temporaryPrefix, 0), 0u) << name;
    }
}

namespace
{
gid_t groupOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_gid : static_cast<gid_t>(-1);
}

} // namespace

// A replaced file keeps its owner, group and permission bits as far as the writer may set them, as
// an editor keeps them: root keeps a user's file the user's, in a team's sticky folder too; a
// teammate's file, whose owner a new file could not keep, is written in place and stays the
// teammate's, group, mode and ACL entries and all, whatever the writer's umask, in a sticky team
// folder too; so is the user's own file of a group the user is not in, and another user's file the
// system lets the writer write (a hand-over's 0666 file in its owner's 0777 or 1777 folder, a file
// in a plain folder every user writes); a set-ID bit never carries over. In a sticky folder every
// user writes, another user's file that is neither root's nor the folder owner's is never written,
// whatever its mode and ACL say, by root either. Root replaces another user's file in a plain
// folder every user may reach and write with a file of its own under the umask, saying so.
TEST(ReplacingFile, AReplacedFileKeepsItsOwnerGroupAndModeWhereTheWriterMaySetThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other owners need root to make";
    constexpr uid_t userA = 4242;
    constexpr uid_t userB = 4343;
    constexpr gid_t band = 4243;
    const struct
    {
        const char* name;
        mode_t folderMode;
        gid_t folderGroup;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t fileMode;
        const char* acl; // the file's ACL, or null
        uid_t writer;    // 0: root
        bool inBand;     // the writer has the group `band`
        mode_t umask;
        int error;   // the write is refused with it, and the file stays as it was
        uid_t owner; // after
        gid_t group;
        mode_t mode;
        bool inPlace;     // the same file, written over
        bool madeOwnLine; // a line says root made the user's file its own
        uid_t folderOwner = 0;
    } cases[] = {
        {"root saves over a user's group-writable file", 0755, 0, userA, band, 0664, nullptr, 0, false, 022, 0, userA,
         band, 0664, false, false},
        {"a user's own file of a group the user is in", 0777, 0, userA, band, 0664, nullptr, userA, true, 022, 0, userA,
         band, 0664, false, false},
        {"a user's own file of a group the user is not in", 0777, 0, userA, band, 0664, nullptr, userA, false, 022, 0,
         userA, band, 0664, true, false},
        {"a teammate's file in a setgid team folder", 02770, band, userA, band, 0664, nullptr, userB, true, 022, 0,
         userA, band, 0664, true, false},
        {"a teammate's file in a team folder, umask 077", 02770, band, userB, band, 0664, nullptr, userA, true, 077, 0,
         userB, band, 0664, true, false},
        {"a teammate's group-writable file in a sticky team folder", 03775, band, userB, band, 0664, nullptr, userA,
         true, 022, 0, userB, band, 0664, true, false},
        {"a teammate's writable file in a sticky team folder only the group writes (1770)", 01770, band, userB, band,
         0666, nullptr, userA, true, 022, 0, userB, band, 0666, true, false},
        {"another user's writable file in a sticky folder every user writes (1777)", 01777, 0, userB, userB, 0666,
         nullptr, userA, false, 022, EPERM, userB, userB, 0666, false, false},
        {"the user's own file in a sticky team folder", 03775, band, userA, band, 0664, nullptr, userA, true, 077, 0,
         userA, band, 0664, false, false},
        {"another user's file shared with the writer by an ACL entry, in a folder every user writes", 0777, 0, userB,
         userB, 0640, "u::rw-,u:4242:rw-,g::r--,m::rw-,o::---", userA, false, 077, 0, userB, userB, 0660, true, false},
        {"another user's file shared with the writer by an ACL entry, in a sticky folder every user writes", 01777, 0,
         userB, userB, 0640, "u::rw-,u:4242:rw-,g::r--,m::rw-,o::---", userA, false, 077, EPERM, userB, userB, 0660,
         false, false},
        {"another user's writable file in a plain folder every user writes", 0777, 0, userB, userB, 0666, nullptr,
         userA, false, 077, 0, userB, userB, 0666, true, false},
        {"a hand-over's writable file in its owner's folder every user writes (0777)", 0777, 0, userB, userB, 0666,
         nullptr, userA, false, 022, 0, userB, userB, 0666, true, false, userB},
        {"a hand-over's writable file in its owner's sticky folder every user writes (1777)", 01777, 0, userB, userB,
         0666, nullptr, userA, false, 022, 0, userB, userB, 0666, true, false, userB},
        {"another user's writable file in their own folder, where its earlier bytes may not lie beside it and this "
         "run has no data folder to keep them in",
         0755, 0, userB, userB, 0666, nullptr, userA, false, 022, ENOTSUP, userB, userB, 0666, false, false, userB},
        {"root over another user's file in a sticky folder every user writes", 01777, 0, userB, userB, 0666, nullptr, 0,
         false, 077, EPERM, userB, userB, 0666, false, false},
        {"root over the folder owner's file in their sticky folder every user writes", 01777, 0, userB, userB, 0666,
         nullptr, 0, false, 077, 0, userB, userB, 0666, false, false, userB},
        {"root over another user's file in a plain folder every user writes", 0777, 0, userB, userB, 0666, nullptr, 0,
         false, 077, 0, 0, 0, 0600, false, true},
        {"root over a user's file in a team's sticky folder (3770)", 03770, band, userA, band, 0664, nullptr, 0, false,
         022, 0, userA, band, 0664, false, false},
        {"a set-user-ID file of the user's own", 0777, 0, userA, userA, 04755, nullptr, userA, false, 022, 0, userA,
         userA, 0755, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        keepNotices();
        TempFolder holder;
        ASSERT_EQ(::chmod(holder.path().c_str(), 0755), 0);
        const fs::path folder = holder / "shared";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const fs::path file = folder / "song.wirebench";
        std::ofstream(file) << "earlier";
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        if (c.acl && !setAcl(file, c.acl))
        {
            std::printf("note: case \"%s\" skipped: this file system keeps no ACLs\n", c.name);
            continue;
        }
        const std::string aclBefore = aclText(file);
        struct stat before = {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        const mode_t saved = ::umask(c.umask);
        int result = -1;
        if (c.writer == 0)
            result = wb::platform::replaceFileContents(file, "new");
        else
        {
            ActingAs as(c.writer, c.writer,
                        c.inBand ? std::vector<gid_t>{c.writer, band} : std::vector<gid_t>{c.writer});
            ASSERT_TRUE(as.ok());
            result = wb::platform::replaceFileContents(file, "new");
        }
        ::umask(saved);
        ASSERT_EQ(result, c.error) << std::strerror(result);
        EXPECT_EQ(fileBytes(file), c.error == 0 ? "new" : "earlier");
        EXPECT_EQ(ownerOf(file), c.owner);
        EXPECT_EQ(groupOf(file), c.group);
        EXPECT_EQ(permissionsOf(file), c.mode);
        struct stat after = {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace || c.error != 0);
        if (c.acl)
        {
            EXPECT_EQ(aclText(file), aclBefore);
        }
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"song.wirebench"});
        const std::string madeOwn = file.string() + " was " + wb::platform::shownUserName(4343) +
                                    "'s and is now root's: in a folder every user may reach and write (" +
                                    folder.string() + "), a file written over there is the writer's own";
        EXPECT_EQ(keptNotices() == std::vector<std::string>{madeOwn}, c.madeOwnLine)
            << testing::PrintToString(keptNotices());
    }
    stopKeepingNotices();
}

// At a name the program picks, in a folder the writer owns that every user may reach and write (0777,
// not sticky), a stranger's file or link is refused, naming its owner and that the folder's owner
// may remove it: never written in place for them, replaced, nor followed. At a name the user gives,
// the same entry is written as the system allows (in place for its owner; through the link).
TEST(ReplacingFile, AStrangersEntryAtAPickedNameIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's entries need root to make";
    constexpr uid_t user = 4242;
    const struct
    {
        const char* name;
        uid_t writer; // 0: root; the folder's owner too
        bool link;    // a link to a file in the stranger's own folder, else a 0666 file
        std::size_t picked;
        bool sticky = false; // the folder 1777, where only the entry's owner, the folder's or root may remove it
    } cases[] = {
        {"a user, a stranger's file, picked", user, false, 1},
        {"a user, a stranger's file, named by the user", user, false, 0},
        {"root, a stranger's file, picked", 0, false, 1},
        {"root, a stranger's link, picked", 0, true, 1},
        {"root, a stranger's link, named by the user", 0, true, 0},
        {"a user, a stranger's file, picked, in a sticky folder", user, false, 1, true},
        {"a user, a stranger's link, picked, in a sticky folder", user, true, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder holder;
        ASSERT_EQ(::chmod(holder.path().c_str(), 0755), 0);
        const fs::path folder = holder / "handed-over";
        const fs::path theirs = holder / "theirs" / "file";
        holder.write("theirs/file", "theirs");
        ASSERT_EQ(::chown(theirs.parent_path().c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chown(theirs.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.writer, c.writer), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.sticky ? 01777 : 0777), 0);
        const fs::path entry = folder / "export_log.txt";
        if (c.link)
            fs::create_symlink(theirs, entry);
        else
        {
            std::ofstream(entry) << "theirs";
            ASSERT_EQ(::chmod(entry.c_str(), 0666), 0);
        }
        ASSERT_EQ(::lchown(entry.c_str(), nobody, nogroup), 0);
        bool opened = false;
        int error = 0;
        std::string reason;
        {
            std::optional<ActingAs> as;
            if (c.writer != 0)
                as.emplace(c.writer, c.writer);
            ASSERT_TRUE(!as || as->ok());
            wb::platform::PathProblem problem;
            const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
            ASSERT_TRUE(held.valid()) << problem.describe();
            wb::platform::ReplacingFile file;
            opened = file.openIn(held, "export_log.txt", 0, c.picked);
            if (opened)
            {
                std::fputs("new", file.stream());
                opened = file.commit();
            }
            error = file.error();
            reason = file.reason();
        }
        const fs::path written = c.link ? theirs : entry;
        struct stat status = {};
        ASSERT_EQ(::lstat(entry.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_EQ(S_ISLNK(status.st_mode), c.link);
        if (c.picked == 0)
        {
            EXPECT_TRUE(opened) << reason;
            EXPECT_EQ(fileBytes(written), "new");
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, EPERM);
        EXPECT_EQ(fileBytes(written), "theirs");
        EXPECT_NE(reason.find(entry.string() + ": it belongs to " + wb::platform::shownUserName(nobody) +
                              ", and its folder \"" + folder.string() + "\" may be reached and written by every user"),
                  std::string::npos)
            << reason;
        EXPECT_NE(reason.find(", or " + wb::platform::shownUserName(c.writer) +
                              (c.sticky ? ", the owner of that sticky folder, or root may remove it from that sticky "
                                          "folder"
                                        : ", the owner of that folder, which is not sticky, may remove it")),
                  std::string::npos)
            << reason;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"export_log.txt"});
    }
}

// A writer that looks first (the Wave Recorder) is shown the very file it replaces, and only that
// file is replaced: one swapped in after the look stays, and the placing fails.
TEST(ReplacingFile, OnlyTheFileLookedAtIsReplaced)
{
    TempFolder folder;
    folder.write("take.wav", "RIFF");
    wb::platform::ReplacingFile file;
    ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "take.wav"));
    EXPECT_TRUE(file.replacesFile());
    const wb::platform::Descriptor earlier = file.openEarlier();
    ASSERT_TRUE(earlier.valid());
    char head[4] = {};
    EXPECT_EQ(::pread(earlier.get(), head, sizeof head, 0), 4);
    EXPECT_EQ(std::string(head, 4), "RIFF");

    // Swapped for another file after the look.
    folder.write("other", "the user's notes");
    fs::rename(folder / "other", folder / "take.wav");
    std::fputs("recording", file.stream());
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), ESTALE);
    // Not the system's text, which speaks of NFS.
    EXPECT_EQ(file.reason(),
              "another run put its own file there meanwhile, which is kept; this one was not put in place");
    EXPECT_EQ(fileBytes(folder / "take.wav"), "the user's notes");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"take.wav"});

    // A new target: a file made meanwhile is not replaced either.
    ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "new.wav"));
    EXPECT_FALSE(file.replacesFile());
    EXPECT_FALSE(file.openEarlier().valid());
    folder.write("new.wav", "made meanwhile");
    std::fputs("recording", file.stream());
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(fileBytes(folder / "new.wav"), "made meanwhile");

    // Unchanged: replaced.
    ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "take.wav"));
    ASSERT_TRUE(file.openEarlier().valid());
    std::fputs("recording", file.stream());
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(fileBytes(folder / "take.wav"), "recording");
}

// More than a pipe holds, to a reader that reads nothing until the pipe is full: the writer waits
// for room instead of failing, and every byte arrives.
TEST(ReplacingFile, AFifoTakesMoreThanAPipeHoldsFromASlowReader)
{
    TempFolder folder;
    const fs::path fifo = folder / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes = wbtest::patternBytes(4 * static_cast<std::size_t>(capacity) + 123, 17);

    std::atomic<bool> done{false};
    int result = -1;
    std::thread writer(
        [&]
        {
            result = wb::platform::replaceFileContents(fifo, bytes);
            done.store(true);
        });
    // Nothing is read until the pipe is full, or the writer has given up.
    for (int waiting = 0; !done.load() && waiting < capacity;)
    {
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        ASSERT_EQ(::ioctl(reader, FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    std::string got;
    char piece[8192];
    for (ssize_t count; (count = ::read(reader, piece, sizeof piece)) > 0;)
        got.append(piece, static_cast<std::size_t>(count));
    writer.join();
    ::close(reader);
    EXPECT_EQ(result, 0) << std::strerror(result);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(kindOf(fifo), static_cast<mode_t>(S_IFIFO));
}
