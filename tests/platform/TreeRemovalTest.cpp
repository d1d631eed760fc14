// Removing a folder and everything in it: links inside are removed, never followed, also when
// another process swaps a folder for a link or moves it away while the removal is inside the tree;
// trees deeper and longer than a path can name go too, in steps that grow with the tree; a removal
// of a checked folder takes nothing that was swapped in for it.

#include "platform/TreeRemoval.h"
#include "support/ActingAs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using wbtest::ActingAs;
using wbtest::namesIn;
using wbtest::nobody;
using wbtest::TempFolder;

namespace
{
// Runs once, just after the next file or link this test program removes is gone: the point at
// which another process acts on a tree whose removal has begun.
std::function<void()> afterNextRemoval;
// Every unlinkat call, whatever it answers: the steps of a removal.
long unlinkatCalls = 0;
// The names of the files and links removed, in order, while `recording`.
bool recording = false;
std::vector<std::string> removedNames;

void removed()
{
    if (afterNextRemoval)
        std::exchange(afterNextRemoval, nullptr)();
}

std::set<std::string> filesIn(const fs::path& folder)
{
    return fs::is_directory(fs::symlink_status(folder)) ? namesIn(folder) : std::set<std::string>{};
}

// The entry at `path` removed as the program removes one: from the folder that holds it, held open.
bool removeEntry(const fs::path& path)
{
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folder, 0) << path.parent_path();
    const bool removed = wb::platform::removeTreeAt(folder, path.filename().c_str());
    ::close(folder);
    return removed;
}
} // namespace

// Every unlink and unlinkat of this test program, the removal's own included, comes here.
extern "C" int unlinkat(int folder, const char* name, int flags)
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto next = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = next(folder, name, flags);
    const int error = errno;
    ++unlinkatCalls;
    if (result == 0 && flags == 0 && recording)
        removedNames.emplace_back(name);
    if (result == 0 && flags == 0)
        removed();
    errno = error;
    return result;
}

extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    static const auto next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    const int result = next(path);
    const int error = errno;
    if (result == 0)
        removed();
    errno = error;
    return result;
}

TEST(TreeRemoval, AFolderSwappedOrMovedWhileTheRemovalIsInsideLeavesWhatIsOutsideWhole)
{
    const std::set<std::string> secrets{"authorized_keys", "id_rsa", "id_rsa.pub", "known_hosts"};
    const struct
    {
        const char* name;
        const char* inTree; // the folder of the tree that holds the files, below the staging folder
        // Another process acts once the first file is gone (`top`: the folder of the tree).
        std::function<void(const TempFolder& temp, const fs::path& top)> act;
        bool removed;
    } cases[] = {
        {"the staging folder swapped for a link to the folder outside", "x",
         [](const TempFolder& temp, const fs::path& top)
         {
             fs::create_symlink(temp / "outside", temp / "bundle" / "hide");
             ASSERT_EQ(
                 ::renameat2(AT_FDCWD, top.c_str(), AT_FDCWD, (temp / "bundle" / "hide").c_str(), RENAME_EXCHANGE), 0)
                 << std::strerror(errno);
         },
         true},
        {"the folder being emptied moved into the folder outside", "a/x",
         [](const TempFolder& temp, const fs::path& top) { fs::rename(top / "a" / "x", temp / "outside" / "moved"); },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        for (const auto& name : secrets)
            temp.write("outside/x/" + name, "secret");
        const fs::path top = temp / "bundle" / ".wbstage-evil";
        for (int i = 0; i < 20; ++i)
            temp.write(".wbstage-evil/" + std::string(c.inTree) + "/f" + std::to_string(i), "");
        fs::create_directories(top.parent_path());
        fs::rename(temp / ".wbstage-evil", top);

        afterNextRemoval = [&] { c.act(temp, top); };
        EXPECT_EQ(removeEntry(top), c.removed);
        EXPECT_EQ(afterNextRemoval, nullptr) << "the removal removed no file";
        afterNextRemoval = nullptr;

        EXPECT_EQ(filesIn(temp / "outside" / "x"), secrets);
        EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
        EXPECT_TRUE(fs::exists(temp / "outside"));
    }
}

namespace
{
// A chain of `levels` folders of 16-letter names below `top`, with a file at every tenth level:
// its deepest path is far longer than PATH_MAX.
bool makeDeepTree(const fs::path& top, int levels)
{
    if (::mkdir(top.c_str(), 0700) != 0)
        return false;
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < levels; ++level)
    {
        if (level % 10 == 0)
        {
            const int file = ::openat(folder, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (file < 0)
                break;
            ::close(file);
        }
        const int next = ::mkdirat(folder, "abcdefghijklmnop", 0700) == 0
                             ? ::openat(folder, "abcdefghijklmnop", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    ::close(folder);
    return true;
}
} // namespace

TEST(TreeRemoval, RemovesEveryKindOfEntryAndNeverWhatALinkLeadsTo)
{
    const struct
    {
        const char* name;
        // Makes the entry "top" in the folder and what lies outside it in "outside".
        std::function<void(const TempFolder& temp)> make;
    } cases[] = {
        {"nothing there", [](const TempFolder&) {}},
        {"a file", [](const TempFolder& temp) { temp.write("top", "x"); }},
        {"a link to a folder outside",
         [](const TempFolder& temp) { fs::create_directory_symlink(temp / "outside", temp / "top"); }},
        {"a tree of folders, files, a FIFO and links to what is outside",
         [](const TempFolder& temp)
         {
             temp.write("top/a/b/c/file", "x");
             temp.write("top/a/file", "x");
             fs::create_directories(temp / "top" / "empty" / "empty");
             ASSERT_EQ(::mkfifo((temp / "top" / "a" / "fifo").c_str(), 0600), 0);
             fs::create_directory_symlink(temp / "outside", temp / "top" / "a" / "b" / "folder link");
             fs::create_symlink(temp / "outside" / "kept", temp / "top" / "file link");
             fs::create_symlink(temp / "nowhere", temp / "top" / "a" / "dangling");
         }},
        {"a tree deeper and longer than a path can name",
         [](const TempFolder& temp) { ASSERT_TRUE(makeDeepTree(temp / "top", 300)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        temp.write("outside/kept", "kept");
        c.make(temp);
        EXPECT_TRUE(removeEntry(temp / "top"));
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"outside"});
        EXPECT_EQ(namesIn(temp / "outside"), std::set<std::string>{"kept"});
        EXPECT_EQ(temp.read("outside/kept"), "kept");
    }
}

namespace
{
struct stat statusOf(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}
} // namespace

// A chain of thousands of folders goes in a number of steps (calls to unlinkat) that grows with
// the chain, not with its square; one removal that runs while another is under way (as in a signal
// handler) has less to remember and still removes a chain deeper than that.
TEST(TreeRemoval, ADeepTreeGoesInStepsThatGrowWithItsDepth)
{
    constexpr int levels = 5000;
    constexpr int nestedLevels = 400;
    TempFolder temp;
    temp.write("outside/kept", "kept");
    ASSERT_TRUE(makeDeepTree(temp / "top", levels));
    ASSERT_TRUE(makeDeepTree(temp / "nested", nestedLevels));
    bool nestedRemoved = false;
    afterNextRemoval = [&] { nestedRemoved = removeEntry(temp / "nested"); };
    unlinkatCalls = 0;
    EXPECT_TRUE(removeEntry(temp / "top"));
    const long steps = unlinkatCalls;
    afterNextRemoval = nullptr;
    EXPECT_TRUE(nestedRemoved);
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"outside"});
    EXPECT_EQ(temp.read("outside/kept"), "kept");
    // Per level: the folder tried as a file and as a folder on the way down, and again on the way
    // up, where it goes; the nested removal's steps are counted too.
    EXPECT_LE(steps, 5L * levels + 40L * nestedLevels) << steps << " steps";
}

// The removal of a checked folder (the form the leftover sweep and the staging folders use): when
// another entry has been put at the name after the check, before the removal or while it runs,
// that entry and what is outside stay; the checked folder's marker goes last.
TEST(TreeRemoval, ACheckedFolderGoesOnlyWhileTheNameLeadsToIt)
{
    const auto swapForMine = [](const TempFolder& temp)
    {
        fs::rename(temp / "top", temp / "moved");
        fs::rename(temp / "mine", temp / "top");
    };
    const struct
    {
        const char* name;
        // Another process, after the check (`top` is the checked folder; "mine" is a folder of the
        // user's, "outside" one with a file): before the removal, or once it has removed a file.
        std::function<void(const TempFolder& temp)> before;
        std::function<void(const TempFolder& temp)> whileRemoving;
        bool removed;
        const char* mineAt; // where the user's folder is then
    } cases[] = {
        {"nothing changed", nullptr, nullptr, true, "mine"},
        {"swapped for a folder of the user's before the removal", swapForMine, nullptr, false, "top"},
        {"swapped for a link to the folder outside before the removal",
         [](const TempFolder& temp)
         {
             fs::rename(temp / "top", temp / "moved");
             fs::create_directory_symlink(temp / "outside", temp / "top");
         },
         nullptr, false, "mine"},
        {"swapped for a folder of the user's while it is emptied", nullptr, swapForMine, false, "top"},
        {"moved away while it is emptied", nullptr,
         [](const TempFolder& temp) { fs::rename(temp / "top", temp / "moved"); }, false, "mine"},
    };
    const std::string marker = ".marker";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        temp.write("outside/kept", "kept");
        temp.write("mine/work.txt", "precious");
        temp.write("mine/sub/notes.txt", "precious");
        for (int i = 0; i < 20; ++i)
            temp.write("top/a/f" + std::to_string(i), "");
        temp.write("top/" + marker, "");
        temp.write("top/z", "");
        const struct stat checked = statusOf(temp / "top");
        if (c.before)
            c.before(temp);
        if (c.whileRemoving)
            afterNextRemoval = [&] { c.whileRemoving(temp); };
        const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        removedNames.clear();
        recording = true;
        EXPECT_EQ(wb::platform::removeTreeAt(folder, "top", checked, marker.c_str()), c.removed);
        recording = false;
        ::close(folder);
        EXPECT_EQ(afterNextRemoval, nullptr) << "the removal removed no file";
        afterNextRemoval = nullptr;

        EXPECT_EQ(namesIn(temp / "outside"), std::set<std::string>{"kept"});
        EXPECT_EQ(temp.read("outside/kept"), "kept");
        EXPECT_EQ(namesIn(temp / c.mineAt), (std::set<std::string>{"sub", "work.txt"}));
        EXPECT_EQ(temp.read(std::string(c.mineAt) + "/work.txt"), "precious");
        EXPECT_EQ(temp.read(std::string(c.mineAt) + "/sub/notes.txt"), "precious");
        if (c.removed)
        {
            EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "top")));
            ASSERT_FALSE(removedNames.empty());
            EXPECT_EQ(removedNames.back(), marker) << "the marker went before the rest";
        }
        if (c.before)
        {
            // Refused before anything went: the checked folder is whole where it went.
            EXPECT_TRUE(removedNames.empty());
            EXPECT_EQ(namesIn(temp / "moved"), (std::set<std::string>{"a", marker, "z"}));
        }
    }
}

// A read-only folder of the user's own inside the tree (and the tree itself read-only) is made
// writable on its descriptor and goes; one of another user's inside it stays as it was.
TEST(TreeRemoval, AReadOnlyFolderOfTheUsersOwnGoesAndAnotherUsersStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    for (const bool another : {false, true})
    {
        SCOPED_TRACE(another ? "with another user's read-only folder inside" : "the user's own");
        TempFolder temp;
        ASSERT_EQ(::chown(temp.path().c_str(), nobody, static_cast<gid_t>(-1)), 0);
        temp.write("top/assets/logo.png", "img");
        temp.write("top/assets/deeper/more.png", "img");
        if (another)
            temp.write("top/theirs/file", "theirs");
        for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
        {
            if (!another || entry.path().string().find("theirs") == std::string::npos)
            {
                ASSERT_EQ(::lchown(entry.path().c_str(), nobody, static_cast<gid_t>(-1)), 0);
            }
        }
        ASSERT_EQ(::chmod((temp / "top" / "assets" / "deeper").c_str(), 0555), 0);
        ASSERT_EQ(::chmod((temp / "top" / "assets").c_str(), 0555), 0);
        ASSERT_EQ(::chmod((temp / "top").c_str(), 0555), 0);
        if (another)
        {
            ASSERT_EQ(::chmod((temp / "top" / "theirs").c_str(), 0555), 0);
        }
        bool removed = false;
        {
            ActingAs user(nobody);
            ASSERT_TRUE(user.ok());
            removed = removeEntry(temp / "top");
        }
        EXPECT_EQ(removed, !another);
        if (another)
        {
            EXPECT_EQ(temp.read("top/theirs/file"), "theirs");
            EXPECT_EQ(statusOf(temp / "top" / "theirs").st_mode & 07777, 0555u);
        }
        else
        {
            EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{});
        }
    }
}
