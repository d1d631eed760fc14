// Removing a folder and everything in it: links inside are removed, never followed, also when
// another process swaps a folder for a link or moves it away while the removal is inside the tree;
// trees deeper and longer than a path can name go too.

#include "platform/TreeRemoval.h"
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

namespace fs = std::filesystem;
using wbtest::namesIn;
using wbtest::TempFolder;

namespace
{
// Runs once, just after the next file or link this test program removes is gone: the point at
// which another process acts on a tree whose removal has begun.
std::function<void()> afterNextRemoval;

void removed()
{
    if (afterNextRemoval)
        std::exchange(afterNextRemoval, nullptr)();
}

std::set<std::string> filesIn(const fs::path& folder)
{
    return fs::is_directory(fs::symlink_status(folder)) ? namesIn(folder) : std::set<std::string>{};
}
} // namespace

// Every unlink and unlinkat of this test program, the removal's own included, comes here.
extern "C" int unlinkat(int folder, const char* name, int flags)
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto next = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = next(folder, name, flags);
    const int error = errno;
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
        EXPECT_EQ(wb::platform::removeTree(top), c.removed);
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
        bool byDescriptor; // through removeTreeAt with the folder open, else by path
    } cases[] = {
        {"nothing there", [](const TempFolder&) {}, false},
        {"a file", [](const TempFolder& temp) { temp.write("top", "x"); }, false},
        {"a link to a folder outside",
         [](const TempFolder& temp) { fs::create_directory_symlink(temp / "outside", temp / "top"); }, false},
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
         },
         true},
        {"a tree deeper and longer than a path can name",
         [](const TempFolder& temp) { ASSERT_TRUE(makeDeepTree(temp / "top", 300)); }, false},
        {"the same by descriptor", [](const TempFolder& temp) { ASSERT_TRUE(makeDeepTree(temp / "top", 300)); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        temp.write("outside/kept", "kept");
        c.make(temp);
        if (c.byDescriptor)
        {
            const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(folder, 0);
            EXPECT_TRUE(wb::platform::removeTreeAt(folder, "top"));
            ::close(folder);
        }
        else
        {
            EXPECT_TRUE(wb::platform::removeTree(temp / "top"));
        }
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"outside"});
        EXPECT_EQ(namesIn(temp / "outside"), std::set<std::string>{"kept"});
        EXPECT_EQ(temp.read("outside/kept"), "kept");
    }
}

TEST(TreeRemoval, APathBufferIsGivenBackAsItWas)
{
    TempFolder temp;
    for (const std::string& written : {(temp / "top").string(), (temp / "top").string() + "//"})
    {
        SCOPED_TRACE(written);
        temp.write("top/a/file", "x");
        char path[PATH_MAX] = {};
        written.copy(path, written.size());
        EXPECT_TRUE(wb::platform::removeTree(path, written.size()));
        EXPECT_EQ(std::string(path), written);
        EXPECT_FALSE(fs::exists(temp / "top"));
    }
}
