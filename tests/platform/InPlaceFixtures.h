#pragma once
// What the tests of files written in place share: a folder of root's with a file of the ordinary
// user's in it (a folder that takes no new file), a folder others write with another user's file
// (kept for its owner), the user's data folder, where the earlier bytes of the first kind wait, and a
// file system whose room for new bytes makes a file longer at once.

#include "platform/EarlierCopy.h"
#include "platform/InPlaceWrite.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace inplacetest
{
namespace fs = std::filesystem;

// The ordinary user's data folder (theirs, 0700), held as a run holds it: a file written in place
// whose folder takes no new file keeps its waiting and earlier bytes in it.
class UsersDataFolder
{
public:
    UsersDataFolder()
    {
        EXPECT_EQ(::chown(data_.path().c_str(), wbtest::nobody, wbtest::nogroup), 0);
        EXPECT_EQ(::chmod(data_.path().c_str(), 0700), 0);
        held_ = wbtest::heldFolder(data_.path());
        wb::platform::useDataFolderForEarlierBytes(&held_);
    }
    ~UsersDataFolder() { wb::platform::useDataFolderForEarlierBytes(nullptr); }
    UsersDataFolder(const UsersDataFolder&) = delete;
    UsersDataFolder& operator=(const UsersDataFolder&) = delete;

    // Where copies of earlier bytes go in it.
    fs::path copies() const { return data_ / "earlier-bytes"; }
    // The copies there now.
    std::set<std::string> copiesThere() const
    {
        return fs::exists(copies()) ? wbtest::namesIn(copies()) : std::set<std::string>{};
    }

private:
    wbtest::TempFolder data_;
    wb::platform::Folder held_;
};

// What both kinds share: a folder of root's holding the file written, the user's data folder, and
// the lines the file layer says, kept.
class InPlaceFolder : public testing::Test
{
protected:
    explicit InPlaceFolder(const char* name) : name_(name) {}
    void TearDown() override { wbtest::stopKeepingNotices(); }

    fs::path file() const { return folder / name_; }
    struct stat now() const
    {
        struct stat status = {};
        EXPECT_EQ(::stat(file().c_str(), &status), 0);
        return status;
    }

    wbtest::TempFolder folder;
    UsersDataFolder data;

private:
    const char* name_;
};

// A folder of root's (0755) holding `mine`, a file of the ordinary user's that they may write.
class InPlace : public InPlaceFolder
{
protected:
    InPlace() : InPlaceFolder("mine") {}
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of another user in root's folder needs root to make";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        folder.write("mine", "earlier bytes of the user's file\n");
        ASSERT_EQ(::chown(file().c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
        ASSERT_EQ(::stat(file().c_str(), &before), 0);
        wbtest::keepNotices();
        wb::platform::sayInPlaceReasonsAgainForTests();
    }

    struct stat before = {};
};

// The name of the user, as the lines give it.
inline std::string userName(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry ? entry->pw_name : "user " + std::to_string(user);
}

// A folder of root's that the ordinary user may write (0777), holding `theirs`, a file its writer
// may write but whose owner or group a new file could not keep.
class KeptForItsOwner : public InPlaceFolder
{
protected:
    KeptForItsOwner() : InPlaceFolder("theirs") {}
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a file of another user needs root to make";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        wbtest::keepNotices();
        wb::platform::sayInPlaceReasonsAgainForTests();
    }

    // `theirs` with these bytes, owner, group and mode.
    void make(const std::string& bytes, uid_t owner, gid_t group, mode_t mode)
    {
        folder.write("theirs", bytes);
        ASSERT_EQ(::chown(file().c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    }
};

// The name of the group, as the lines give it.
inline std::string groupName(gid_t group)
{
    const struct group* entry = ::getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}

// The entries of `folder` but `known`.
inline std::set<std::string> namesBut(const fs::path& folder, const std::set<std::string>& known)
{
    std::set<std::string> names;
    for (const std::string& name : wbtest::namesIn(folder))
        if (!known.count(name))
            names.insert(name);
    return names;
}

// Whether the copy at `copy` holds `earlier` whole, its record (after the write's plan) saying so.
inline bool holdsEarlierBytes(const fs::path& copy, const std::string& earlier)
{
    const std::string bytes = wbtest::fileBytes(copy);
    const int descriptor = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    wb::platform::CopyRecord record;
    const bool recorded =
        descriptor >= 0 && wb::platform::readCopyRecord(descriptor, static_cast<off_t>(bytes.size()), record);
    if (descriptor >= 0)
        ::close(descriptor);
    return recorded && record.size == earlier.size() && bytes.compare(0, earlier.size(), earlier) == 0;
}

// A file system whose fallocate cannot keep a file's size (ext2, NFSv3, many FUSE file systems).
inline int noRoomKeepingTheSize(int file, int mode, off_t offset, off_t length)
{
    if ((mode & FALLOC_FL_KEEP_SIZE) != 0)
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::fallocate(file, mode, offset, length);
}

struct NoRoomKeepingTheSize
{
    NoRoomKeepingTheSize() { wb::platform::setInPlaceRoomCallForTests(&noRoomKeepingTheSize); }
    ~NoRoomKeepingTheSize() { wb::platform::setInPlaceRoomCallForTests(nullptr); }
    NoRoomKeepingTheSize(const NoRoomKeepingTheSize&) = delete;
    NoRoomKeepingTheSize& operator=(const NoRoomKeepingTheSize&) = delete;
};

// Waits, for at most a few seconds, until the coarse clock has passed the change time of the file
// open as `file`: a change from now on gets another change time on any kernel, even where the
// file system keeps its times at the clock tick.
inline void passChangeTime(int file)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0)
        return;
    for (int looks = 0; looks < 5000; ++looks)
    {
        timespec now = {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > status.st_ctim.tv_sec ||
            (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
}
} // namespace inplacetest
