// What the program writes keeps or gets the ACLs that `touch`, `mkdir`, `cp` and editors leave: a
// replaced file or placed folder keeps the earlier one's, a new file, folder or copy gets what the
// folder's default ACL gives (the umask then plays no part), and where no ACL is met the modes are
// as ever. Each expectation is read back through the system's library, and where the kernel can
// show it, compared with what it makes itself in the same folder.

#include "platform/Folder.h"
#include "platform/FolderSwap.h"
#include "platform/ReplacingFile.h"
#include "platform/TreeCopy.h"

#include "support/AccessListText.h"
#include "support/HeldFolder.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace accesslisttest
{
// An entry made by the kernel itself, as `touch` (0666), `mkdir` (0777) or `cp` (the source's
// bits) make one: what the program should match.
void makeAsTheSystemDoes(const fs::path& path, mode_t mode, bool folder)
{
    if (folder)
    {
        ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        return;
    }
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(made, 0) << path;
    ::close(made);
}

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void setAcl(const fs::path& path, const std::string& text, bool defaults = false)
{
    ASSERT_TRUE(wbtest::setAcl(path, text, defaults)) << path << ": " << text;
}

void replace(const fs::path& target)
{
    wb::platform::ReplacingFile file;
    ASSERT_TRUE(file.openIn(wbtest::heldFolder(target.parent_path()), target.filename())) << file.reason();
    std::fputs("new", file.stream());
    ASSERT_TRUE(file.commit()) << file.reason();
}

// A folder built in staging beside `target` (a file "built.txt" in it) and put in place.
void place(const fs::path& target)
{
    wb::platform::StagingFolder staging;
    const wb::platform::Folder parent = wbtest::heldFolder(target.parent_path());
    ASSERT_TRUE(staging.create(parent, target.filename().string())) << staging.error();
    write(staging.path() / "built.txt", "built");
    fs::path failed;
    ASSERT_EQ(wb::platform::placeTogether({&staging}, failed), 0) << failed;
}

void copyInto(const fs::path& source, const fs::path& destination)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder from = wb::platform::Folder::open(source, problem);
    const wb::platform::Folder to = wb::platform::Folder::open(destination, problem);
    ASSERT_TRUE(from.valid() && to.valid()) << problem.describe();
    const wb::platform::TreeCopyResult copied = wb::platform::copyTree(from, to);
    ASSERT_TRUE(copied.ok()) << copied.failed << ": " << copied.error;
}

// A team folder's default ACL: the owning group and another group may write what is made there,
// others get nothing.
constexpr const char* teamDefaults = "u::rwx,g::rwx,g:nogroup:rwx,m::rwx,o::---";
} // namespace accesslisttest

TEST(AccessLists, WrittenFilesAndMadeFoldersKeepOrGetWhatTheSystemGives)
{
    using namespace accesslisttest;
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    struct Expected
    {
        const char* entry;  // below the case's folder
        bool defaults;      // its default ACL, else its access ACL
        std::string acl;    // as read back; empty: as `sameAs` reads
        const char* sameAs; // made by the kernel in the case's folder: the same ACL
    };
    struct Case
    {
        const char* name;
        mode_t umask;
        std::function<void(const fs::path& folder)> act;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"a replaced file keeps its ACL entries and group bits",
         022,
         [](const fs::path& folder)
         {
             write(folder / "doc", "old");
             ASSERT_EQ(::chmod((folder / "doc").c_str(), 0640), 0);
             setAcl(folder / "doc", "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
             replace(folder / "doc");
         },
         {{"doc", false, "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::---", nullptr}}},
        {"a plain file replaced in a folder with a default ACL stays plain",
         022,
         [](const fs::path& folder)
         {
             write(folder / "doc", "old");
             ASSERT_EQ(::chmod((folder / "doc").c_str(), 0640), 0);
             setAcl(folder, teamDefaults, true);
             replace(folder / "doc");
         },
         {{"doc", false, "user::rw-,group::r--,other::---", nullptr}}},
        {"a new file gets what the default ACL gives, as touch makes one",
         022,
         [](const fs::path& folder)
         {
             setAcl(folder, teamDefaults, true);
             replace(folder / "new");
             makeAsTheSystemDoes(folder / "touched", 0666, false);
         },
         {{"new", false, "user::rw-,group::rwx,group:65534:rwx,mask::rw-,other::---", "touched"}}},
        {"a new file in a plain folder takes the umask",
         027,
         [](const fs::path& folder) { replace(folder / "new"); },
         {{"new", false, "user::rw-,group::r--,other::---", nullptr}}},
        {"a new folder put in place gets what mkdir gives",
         022,
         [](const fs::path& folder)
         {
             setAcl(folder, teamDefaults, true);
             place(folder / "Plugin.vst3");
             makeAsTheSystemDoes(folder / "made", 0777, true);
             makeAsTheSystemDoes(folder / "made" / "built.txt", 0666, false);
         },
         {{"Plugin.vst3", false, "user::rwx,group::rwx,group:65534:rwx,mask::rwx,other::---", "made"},
          {"Plugin.vst3", true, "", "made"},
          {"Plugin.vst3/built.txt", false, "", "made/built.txt"}}},
        {"a folder put in place over an earlier one keeps its ACLs",
         022,
         [](const fs::path& folder)
         {
             write(folder / "Plugin.vst3" / "old.txt", "old");
             setAcl(folder / "Plugin.vst3", "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::r-x");
             setAcl(folder / "Plugin.vst3", "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::---", true);
             place(folder / "Plugin.vst3");
         },
         {{"Plugin.vst3", false, "user::rwx,user:65534:rwx,group::r-x,mask::rwx,other::r-x", nullptr},
          {"Plugin.vst3", true, "user::rwx,user:65534:rwx,group::r-x,mask::rwx,other::---", nullptr},
          // As far as the file's owner has it: no execute bit where the owner has none.
          {"Plugin.vst3/built.txt", false, "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::r--", nullptr}}},
        {"a plain folder put in place over a plain one stays plain under a default ACL",
         022,
         [](const fs::path& folder)
         {
             write(folder / "Plugin.vst3" / "old.txt", "old");
             ASSERT_EQ(::chmod((folder / "Plugin.vst3").c_str(), 0750), 0);
             setAcl(folder, teamDefaults, true);
             place(folder / "Plugin.vst3");
         },
         {{"Plugin.vst3", false, "user::rwx,group::r-x,other::---", nullptr},
          {"Plugin.vst3", true, "", nullptr},
          {"Plugin.vst3/built.txt", false, "user::rw-,group::r--,other::---", nullptr}}},
        {"a tree copied into a folder with a default ACL gets what cp gives",
         022,
         [](const fs::path& folder)
         {
             write(folder / "source" / "sub" / "file", "x");
             ASSERT_EQ(::chmod((folder / "source" / "sub" / "file").c_str(), 0664), 0);
             ASSERT_EQ(::chmod((folder / "source" / "sub").c_str(), 0775), 0);
             fs::create_directory(folder / "copy");
             setAcl(folder / "copy", teamDefaults, true);
             copyInto(folder / "source", folder / "copy");
             makeAsTheSystemDoes(folder / "copy" / "sub-by-mkdir", 0775, true);
             makeAsTheSystemDoes(folder / "copy" / "sub-by-mkdir" / "file", 0664, false);
         },
         // The umask would leave the group class without write, and give others read.
         {{"copy/sub", false, "user::rwx,group::rwx,group:65534:rwx,mask::rwx,other::---", "copy/sub-by-mkdir"},
          {"copy/sub", true, "", "copy/sub-by-mkdir"},
          {"copy/sub/file", false, "user::rw-,group::rwx,group:65534:rwx,mask::rw-,other::---",
           "copy/sub-by-mkdir/file"}}},
        {"a tree copied into a plain folder takes the umask",
         027,
         [](const fs::path& folder)
         {
             write(folder / "source" / "sub" / "file", "x");
             ASSERT_EQ(::chmod((folder / "source" / "sub" / "file").c_str(), 0666), 0);
             ASSERT_EQ(::chmod((folder / "source" / "sub").c_str(), 0777), 0);
             fs::create_directory(folder / "copy");
             copyInto(folder / "source", folder / "copy");
         },
         {{"copy/sub", false, "user::rwx,group::r-x,other::---", nullptr},
          {"copy/sub", true, "", nullptr},
          {"copy/sub/file", false, "user::rw-,group::r--,other::---", nullptr}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        {
            const wbtest::ScopedUmask mask(c.umask);
            c.act(folder.path());
        }
        for (const Expected& e : c.expected)
        {
            SCOPED_TRACE(std::string(e.entry) + (e.defaults ? " (default ACL)" : ""));
            const std::string got = wbtest::aclText(folder / e.entry, e.defaults);
            if (!e.acl.empty() || !e.sameAs)
            {
                EXPECT_EQ(got, e.acl);
            }
            if (e.sameAs)
            {
                EXPECT_EQ(got, wbtest::aclText(folder / e.sameAs, e.defaults));
            }
        }
    }
}
