// A tree a run put in place in another user's folder: given to that user where the run may (root),
// never through a link and never a file with a second name; else it stays the run's, and the
// folder's owner keeps the access the folder's default ACL gives them.

#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace treehandovertest
{
struct stat statusOf(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The tree `folder`/Tree handed over, from the two folders held open.
int handOver(const fs::path& folder)
{
    const wb::platform::Folder holder = wbtest::heldFolder(folder);
    wb::platform::PathProblem problem;
    const wb::platform::Folder tree = holder.openFolder("Tree", problem);
    EXPECT_TRUE(tree.valid()) << problem.describe();
    return wb::platform::handOverTree(tree.descriptor(), holder.descriptor());
}
} // namespace treehandovertest

using namespace treehandovertest;

// A run as root built the tree in a user's folder: everything it made there is the user's, links
// themselves and what lies in a folder given to the user already (as a placed folder takes its
// earlier one's owner), while a root-only file that a link leads to or that a file of the tree is a
// second name of stays root's. So also in a folder of the user's that every user may write (as a
// documents folder a setting names in /tmp): its owner is no stranger to it.
TEST(TreeHandOver, ATreeRootBuiltGoesToTheFoldersOwnerButNotWhatItsLinksReach)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a tree over needs root";
    wbtest::TempFolder root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    for (const char* secret : {"secret", "secret too"})
    {
        write(root / secret, "root only");
        ASSERT_EQ(::chmod((root / secret).c_str(), 0600), 0);
    }
    for (const mode_t mode : {mode_t(0755), mode_t(01777)})
    {
        SCOPED_TRACE("the user's folder " + std::to_string(mode));
        const fs::path home = root / ("home-" + std::to_string(mode));
        fs::create_directories(home / "Tree" / "sub");
        ASSERT_EQ(::chown(home.c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::chmod(home.c_str(), mode), 0);
        write(home / "Tree" / "top.txt", "made");
        write(home / "Tree" / "sub" / "deep.txt", "made");
        fs::create_symlink(root / "secret", home / "Tree" / "sub" / "link");
        fs::create_directories(home / "Tree" / "given");
        fs::create_symlink(root / "secret", home / "Tree" / "given" / "link");
        ASSERT_EQ(::chown((home / "Tree" / "given").c_str(), wbtest::nobody, wbtest::nogroup), 0);
        ASSERT_EQ(::link((root / "secret too").c_str(), (home / "Tree" / "second name").c_str()), 0);

        EXPECT_EQ(handOver(home), 0);

        for (const char* made : {"Tree", "Tree/top.txt", "Tree/sub", "Tree/sub/deep.txt", "Tree/sub/link", "Tree/given",
                                 "Tree/given/link"})
        {
            const struct stat status = statusOf(home / made);
            EXPECT_EQ(status.st_uid, wbtest::nobody) << made;
            EXPECT_EQ(status.st_gid, wbtest::nogroup) << made;
        }
        for (const fs::path& kept : {root / "secret", root / "secret too", home / "Tree" / "second name"})
        {
            const struct stat status = statusOf(kept);
            EXPECT_EQ(status.st_uid, 0u) << kept;
            EXPECT_EQ(status.st_mode & 07777, 0600u) << kept;
        }
    }
}

// A teammate cannot give the tree away: the folder's owner gets the entry its default ACL gives
// the owner of what is made there, on every entry, as far as that entry's owner has it; a folder's
// default ACL too. An entry that names them already keeps what it says; a folder without a
// default ACL gives nothing.
TEST(TreeHandOver, ATeammatesTreeKeepsForTheFoldersOwnerWhatItsDefaultAclGives)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr uid_t owner = 4242;
    constexpr uid_t teammate = 4343;
    const struct
    {
        const char* name;
        const char* access;   // of the owner's folder
        const char* defaults; // its default ACL, or null
        std::string tree, treeDefaults, file, named;
    } cases[] = {
        {"shared with the teammate, the usual way", "u::rwx,u:4343:rwx,g::---,m::rwx,o::---",
         "u::rwx,u:4343:rwx,g::---,m::rwx,o::---",
         "user::rwx,user:4242:rwx,user:4343:rwx,group::---,mask::rwx,other::---",
         "user::rwx,user:4242:rwx,user:4343:rwx,group::---,mask::rwx,other::---",
         "user::rw-,user:4242:rw-,user:4343:rw-,group::---,mask::rw-,other::---",
         "user::rw-,user:4242:r--,user:4343:rw-,group::---,mask::rw-,other::---"},
        {"open to all, without a default ACL", "u::rwx,g::rwx,o::rwx", nullptr, "user::rwx,group::r-x,other::r-x", "",
         "user::rw-,group::r--,other::r--", "user::rw-,user:4242:r--,group::r--,mask::r--,other::r--"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder root;
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        const fs::path shared = root / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), owner, owner), 0);
        ASSERT_TRUE(wbtest::setAcl(shared, c.access));
        if (c.defaults)
        {
            ASSERT_TRUE(wbtest::setAcl(shared, c.defaults, true));
        }
        {
            wbtest::ActingAs as(teammate, teammate, {teammate});
            ASSERT_TRUE(as.ok());
            const mode_t saved = ::umask(022);
            fs::create_directories(shared / "Tree" / "sub");
            write(shared / "Tree" / "sub" / "file", "made");
            write(shared / "Tree" / "named", "made");
            ::umask(saved);
            // An entry that names the folder's owner already.
            const std::string named = wbtest::aclText(shared / "Tree" / "named");
            const std::string withOwner = c.defaults ? "u::rw-,u:4242:r--,u:4343:rw-,g::---,m::rw-,o::---"
                                                     : "u::rw-,u:4242:r--,g::r--,m::r--,o::r--";
            ASSERT_TRUE(wbtest::setAcl(shared / "Tree" / "named", withOwner)) << named;
            EXPECT_EQ(handOver(shared), 0);
        }
        EXPECT_EQ(wbtest::aclText(shared / "Tree"), c.tree);
        EXPECT_EQ(wbtest::aclText(shared / "Tree" / "sub"), c.tree);
        EXPECT_EQ(wbtest::aclText(shared / "Tree", true), c.treeDefaults);
        EXPECT_EQ(wbtest::aclText(shared / "Tree" / "sub" / "file"), c.file);
        EXPECT_EQ(wbtest::aclText(shared / "Tree" / "named"), c.named);
        for (const char* made : {"Tree", "Tree/sub", "Tree/sub/file"})
            EXPECT_EQ(statusOf(shared / made).st_uid, teammate) << made;
    }
}
