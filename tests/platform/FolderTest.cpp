// The one way to a user's files: folders walked to once and worked from their descriptors, one rule
// for every link on the way and at a target, the process's own descriptors written through, and
// folders trusted only when no other user may write or swap them.

#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/LinkRule.h"
#include "platform/ReplacingFile.h"
#include "platform/WholeFileWrite.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/OwnedEntries.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;
using wb::platform::WalkOptions;

namespace
{
constexpr uid_t userA = 4242;
constexpr uid_t userB = 4343;
constexpr uid_t userC = 4444;

class LinkRule : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "links and folders of other owners need root to make";
        ::chmod(folder.path().c_str(), 0755);
        wbtest::keepNotices();
    }
    void TearDown() override { wbtest::stopKeepingNotices(); }

    TempFolder folder;
};
} // namespace

TEST(LinkRuleDecision, FollowsTheUsersAndRootsLinksAndLinksToTheirOwnersFiles)
{
    const uid_t me = ::geteuid();
    ASSERT_NE(me, userB);
    EXPECT_TRUE(wb::platform::mayFollowLink(me, userC));
    EXPECT_TRUE(wb::platform::mayFollowLink(0, userC));
    EXPECT_TRUE(wb::platform::mayFollowLink(userB, userB));
    EXPECT_FALSE(wb::platform::mayFollowLink(userB, userC));
    EXPECT_FALSE(wb::platform::mayFollowLink(userB, me == 0 ? userA : 0));
}

// Every link at a file to be written, judged by the one rule, as root and as an ordinary user: what
// the new file replaces, and what stays.
TEST_F(LinkRule, AtATargetEachLinkIsFollowedOrReplacedByTheOneRule)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(userA, root / "a"));
    ASSERT_TRUE(folderOwnedBy(userB, root / "team", 0777));
    ASSERT_TRUE(folderOwnedBy(userC, root / "c"));
    ASSERT_TRUE(folderOwnedBy(0, root / "r", 0755));
    ASSERT_TRUE(fileOwnedBy(0, root / "r" / "secret", "root only", 0600));
    ASSERT_TRUE(fileOwnedBy(userC, root / "c" / "notes", "C's notes", 0666));
    // The teammate shares the song with A by its group.
    ASSERT_TRUE(fileOwnedBy(userB, root / "team" / "song-v2", "B's song", 0664));
    ASSERT_EQ(::chown((root / "team" / "song-v2").c_str(), static_cast<uid_t>(-1), userA), 0);
    ASSERT_TRUE(fileOwnedBy(userA, root / "a" / "mine", "A's file", 0644));

    const struct
    {
        const char* name;
        uid_t runAs;
        uid_t linkOwner;
        std::string text;  // what the link at team/<name> says
        const char* wrote; // where the bytes are then, from `root`
        bool linkStays;
        bool said; // a line names the link
    } cases[] = {
        {"own link to own file", userA, userA, (root / "a" / "mine").string(), "a/mine", true, false},
        {"root's link", userA, 0, (root / "a" / "mine").string(), "a/mine", true, false},
        {"a teammate's link to the teammate's file", userA, userB, "song-v2", "team/song-v2", true, false},
        {"a teammate's link to a name not made yet in the teammate's folder", userA, userB, "song-v3", "team/song-v3",
         true, false},
        {"another user's link to a root-only file", 0, userB, (root / "r" / "secret").string(), nullptr, false, true},
        {"another user's link to a third user's file", userA, userB, (root / "c" / "notes").string(), nullptr, false,
         true},
        {"another user's link to a name in a root folder", 0, userB, (root / "r" / "new").string(), nullptr, false,
         true},
        {"another user's link that leads nowhere", userA, userB, (root / "missing" / "x").string(), nullptr, false,
         true},
        {"own link to a name not made yet", userA, userA, (root / "a" / "new").string(), "a/new", true, false},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keptNotices().clear();
        const std::string name = "t" + std::to_string(number++);
        const fs::path link = root / "team" / name;
        ASSERT_TRUE(linkOwnedBy(c.linkOwner, c.text, link));
        {
            ActingAs as(c.runAs, c.runAs);
            ASSERT_TRUE(c.runAs == 0 || as.ok());
            EXPECT_EQ(wb::platform::replaceFileContents(link, "new bytes"), 0);
        }
        struct stat status = {};
        ASSERT_EQ(::lstat(link.c_str(), &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), c.linkStays);
        EXPECT_EQ(fileBytes(c.wrote ? root / c.wrote : link), "new bytes");
        EXPECT_EQ(fileBytes(root / "r" / "secret"), "root only");
        EXPECT_EQ(fileBytes(root / "c" / "notes"), "C's notes");
        EXPECT_FALSE(fs::exists(root / "r" / "new"));
        // The lines that name the link (a teammate's file followed to is written in place, which a
        // line of its own says).
        std::vector<std::string> naming;
        for (const std::string& line : wbtest::keptNotices())
            if (line.find(link.string()) != std::string::npos)
                naming.push_back(line);
        ASSERT_EQ(naming.size(), c.said ? 1u : 0u);
        if (c.said)
        {
            EXPECT_NE(naming[0].find(c.text), std::string::npos) << naming[0];
        }
    }
}

// A user's own link to a folder that is not there cannot take the file: the answer says why and
// names the link.
TEST_F(LinkRule, AnOwnLinkIntoAMissingFolderIsNamed)
{
    const fs::path link = folder / "take.wav";
    fs::create_symlink(folder / "gone" / "take.wav", link);
    wb::platform::ReplacingFile file;
    EXPECT_FALSE(file.openIn(heldFolder(folder.path()), "take.wav"));
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_NE(file.reason().find(link.string()), std::string::npos) << file.reason();
    EXPECT_TRUE(fs::is_symlink(link));
}

// Links on the way to a folder: followed by the same rule, else the walk is refused, naming the
// link once.
TEST_F(LinkRule, OnTheWayToAFolderALinkIsFollowedOrTheWalkRefused)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(userA, root / "docs"));
    ASSERT_TRUE(folderOwnedBy(userA, root / "elsewhere"));
    ASSERT_TRUE(folderOwnedBy(userB, root / "b"));
    ASSERT_TRUE(folderOwnedBy(0, root / "rootonly", 0700));
    const struct
    {
        const char* name;
        uid_t owner;
        std::string text;
        bool followed;
    } cases[] = {
        {"own", userA, (root / "elsewhere").string(), true},
        {"root's", 0, (root / "elsewhere").string(), true},
        {"B's to B's folder", userB, (root / "b").string(), true},
        {"B's to a root folder", userB, (root / "rootonly").string(), false},
        {"B's to A's folder", userB, (root / "elsewhere").string(), false},
        {"A's to B's link to a root folder", userA, "b-to-root", false},
    };
    ASSERT_TRUE(linkOwnedBy(userB, (root / "rootonly").string(), root / "docs" / "b-to-root"));
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keptNotices().clear();
        const std::string name = "Projects" + std::to_string(number++);
        ASSERT_TRUE(linkOwnedBy(c.owner, c.text, root / "docs" / name));
        ActingAs as(userA, userA);
        ASSERT_TRUE(as.ok());
        wb::platform::PathProblem problem;
        const wb::platform::Folder opened = wb::platform::Folder::open(root / "docs" / name, problem);
        EXPECT_EQ(opened.valid(), c.followed) << problem.describe();
        if (!c.followed)
        {
            EXPECT_EQ(problem.error, EPERM);
            EXPECT_TRUE(problem.refused);
            ASSERT_EQ(wbtest::keptNotices().size(), 1u);
            EXPECT_NE(wbtest::keptNotices()[0].find("Not followed: the link "), std::string::npos)
                << wbtest::keptNotices()[0];
        }
        else
        {
            EXPECT_EQ(opened.path(), root / "docs" / name);
        }
    }
}

// A folder held open is what is worked in, whatever is renamed around it afterwards.
TEST(Folder, AHeldFolderStaysTheOneWalkedTo)
{
    TempFolder folder;
    fs::create_directories(folder / "mine" / "sub");
    fs::create_directories(folder / "other");
    wb::platform::PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(folder / "mine", problem);
    ASSERT_TRUE(held.valid()) << problem.describe();
    fs::rename(folder / "mine", folder / "moved");
    fs::create_symlink(folder / "other", folder / "mine");

    wb::platform::ReplacingFile file;
    ASSERT_TRUE(file.openIn(held, "sub/written.txt"));
    std::fputs("bytes", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(fileBytes(folder / "moved" / "sub" / "written.txt"), "bytes");
    EXPECT_TRUE(namesIn(folder / "other").empty());

    std::vector<std::string> names;
    int error = 0;
    ASSERT_TRUE(held.list(names, error));
    EXPECT_EQ(names, std::vector<std::string>{"sub"});
    EXPECT_EQ(held.path(), folder / "mine");
}

// Reading opens regular files only, never waiting on a FIFO, and never through a link the rule
// refuses.
TEST(Folder, ReadingTakesRegularFilesOnly)
{
    TempFolder folder;
    folder.write("file", "bytes");
    fs::create_directory(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    const struct
    {
        const char* name;
        int error;
    } cases[] = {{"file", 0}, {"sub", EISDIR}, {"fifo", EINVAL}, {"missing", ENOENT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wb::platform::PathProblem problem;
        const wb::platform::Descriptor opened = wb::platform::openRegularFile(folder / c.name, problem);
        EXPECT_EQ(opened.valid(), c.error == 0);
        EXPECT_EQ(problem.error, c.error);
    }
}

// A folder other users may write or swap is not trusted with the program's own files; a sticky
// one is, for entries of the user's own.
TEST_F(LinkRule, APrivateWalkTrustsOnlyFoldersNoOtherUserMayChange)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "private", 0700));
    ASSERT_TRUE(folderOwnedBy(0, root / "shared", 0777));
    ASSERT_TRUE(folderOwnedBy(0, root / "shared" / "mine", 0700));
    ASSERT_TRUE(folderOwnedBy(0, root / "sticky", 01777));
    ASSERT_TRUE(folderOwnedBy(0, root / "sticky" / "mine", 0700));
    ASSERT_TRUE(folderOwnedBy(userB, root / "sticky" / "theirs", 0755));
    ASSERT_TRUE(folderOwnedBy(userB, root / "bs", 0755));
    ASSERT_TRUE(linkOwnedBy(userB, (root / "private").string(), root / "private-by-b"));
    const struct
    {
        const char* path;
        bool trusted;
    } cases[] = {
        {"private", true},        {"shared/mine", false}, {"sticky/mine", true},
        {"sticky/theirs", false}, {"bs", false},          {"private-by-b", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        wb::platform::PathProblem problem;
        const wb::platform::Folder opened =
            wb::platform::Folder::open(root / c.path, problem, wb::platform::Trust::privateOnly);
        EXPECT_EQ(opened.valid(), c.trusted) << problem.describe();
        if (!c.trusted)
        {
            EXPECT_TRUE(problem.untrusted || problem.refused) << problem.describe();
        }
    }
}

// Long relative links, one leading to the other: what is walked is each component once, never a
// path made of their texts, so the file is written however long the texts are together.
TEST(Folder, ChainsOfLongRelativeLinksAreWalkedStepByStep)
{
    TempFolder folder;
    fs::create_directories(folder / "a" / "b");
    std::string down;  // from a, back to a
    std::string round; // from a/b, back to a/b
    while (down.size() < 3000)
    {
        down += "b/../";
        round += "../b/";
    }
    fs::create_symlink(down + "b/second", folder / "a" / "first");
    fs::create_symlink(round + "take.wav", folder / "a" / "b" / "second");
    wb::platform::ReplacingFile file;
    ASSERT_TRUE(file.openIn(heldFolder(folder.path()), "a/first")) << file.reason();
    EXPECT_EQ(file.target(), folder / "a" / "b" / "take.wav");
    std::fputs("through two links", file.stream());
    ASSERT_TRUE(file.commit()) << file.reason();
    EXPECT_EQ(fileBytes(folder / "a" / "b" / "take.wav"), "through two links");
    EXPECT_TRUE(fs::is_symlink(folder / "a" / "first"));
}

// A folder the user names is walked and written as the system allows, whoever made it and wherever
// it lies. Below it, each entry at a name the program picks is judged where the walk stands: one
// of a stranger's (neither the user's, nor root's, nor the owner's of the folder it lies in), in a
// folder every user may reach and write, is refused at any depth, a link there too, for root as
// well; the refusal names the owner and the folder in full. A folder every user may write inside
// one only a team enters is the team's; reading is no writing.
TEST_F(LinkRule, APickedNameIsJudgedWhereTheWalkStandsAndANamedFolderIsWrittenAsTheSystemAllows)
{
    constexpr gid_t team = 4545;
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "tmp", 01777));
    ASSERT_TRUE(folderOwnedBy(userB, root / "tmp" / "theirs", 0777));
    ASSERT_TRUE(fileOwnedBy(userB, root / "tmp" / "theirs" / "x.wirebench", "theirs", 0644));
    ASSERT_TRUE(folderOwnedBy(userB, root / "tmp" / "theirs" / "owners", 0777));
    ASSERT_TRUE(folderOwnedBy(userA, root / "tmp" / "mine", 0777));
    ASSERT_TRUE(folderOwnedBy(userB, root / "tmp" / "mine" / "planted", 0777));
    ASSERT_TRUE(folderOwnedBy(0, root / "tmp" / "mine" / "roots", 0777));
    ASSERT_TRUE(folderOwnedBy(userB, root / "tmp" / "bfolder", 0777));
    ASSERT_TRUE(linkOwnedBy(userB, (root / "tmp" / "bfolder").string(), root / "tmp" / "mine" / "blink"));
    ASSERT_TRUE(linkOwnedBy(userA, (root / "tmp" / "mine" / "roots").string(), root / "tmp" / "mine" / "alink"));
    ASSERT_TRUE(folderOwnedBy(userA, root / "tmp" / "docs", 01777));
    ASSERT_TRUE(folderOwnedBy(userA, root / "tmp" / "docs" / "projects", 0777));
    ASSERT_TRUE(folderOwnedBy(userC, root / "tmp" / "docs" / "projects" / "export", 0777));
    ASSERT_TRUE(folderOwnedBy(0, root / "team", 0770));
    ASSERT_EQ(::chown((root / "team").c_str(), 0, team), 0);
    ASSERT_EQ(::chmod((root / "team").c_str(), 02770), 0);
    ASSERT_TRUE(folderOwnedBy(userA, root / "team" / "open", 0777));
    ASSERT_TRUE(folderOwnedBy(userB, root / "team" / "open" / "members", 0777));
    const struct
    {
        const char* name;
        uid_t runAs;      // 0: root
        const char* from; // held folder the walk starts from, or null: from "/"
        std::string path;
        std::size_t picked; // the path's last names the program picks; a file's walk picks none
        bool makeFolders;
        const char* refused; // the entry refused, from `root`; null: walked to
        uid_t stranger;
    } cases[] = {
        {"a file in a named folder of another user's", userA, nullptr,
         (root / "tmp" / "theirs" / "x.wirebench").string(), 0, false, nullptr, 0},
        {"a folder made in a named folder of another user's", userA, nullptr,
         (root / "tmp" / "theirs" / "new").string(), 1, true, nullptr, 0},
        {"the named folder of another user's itself", 0, nullptr, (root / "tmp" / "theirs").string(), 0, true, nullptr,
         0},
        {"a stranger's folder at a picked name", userA, "tmp/mine", "planted/sub", WalkOptions::allPicked, true,
         "tmp/mine/planted", userB},
        {"a stranger's folder at a picked name, by root", 0, "tmp/mine", "planted/sub", WalkOptions::allPicked, true,
         "tmp/mine/planted", userB},
        {"a stranger's folder two steps below the named folder", userA, nullptr,
         (root / "tmp" / "docs" / "projects" / "export" / "presets").string(), 3, true, "tmp/docs/projects/export",
         userC},
        {"a stranger's folder at a picked name, walked to only", userA, "tmp/mine", "planted", 1, false,
         "tmp/mine/planted", userB},
        {"a stranger's link at a picked name", userA, "tmp/mine", "blink/sub", WalkOptions::allPicked, true,
         "tmp/mine/blink", userB},
        {"the user's own link at a picked name", userA, "tmp/mine", "alink/sub", WalkOptions::allPicked, true, nullptr,
         0},
        {"the folder owner's folder at a picked name", userA, "tmp/theirs", "owners/sub", WalkOptions::allPicked, true,
         nullptr, 0},
        {"root's folder at a picked name", userA, "tmp/mine", "roots/sub", WalkOptions::allPicked, true, nullptr, 0},
        {"a teammate's folder in a team's 0777 folder", userA, "team/open", "members/sub", WalkOptions::allPicked, true,
         nullptr, 0},
        {"a stranger's folder at a name the user gives", userA, "tmp/mine", "planted/named", 1, true, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ActingAs as(c.runAs, c.runAs, {c.runAs, team});
        ASSERT_TRUE(as.ok());
        wb::platform::PathProblem problem;
        const wb::platform::Folder from = c.from ? heldFolder(root / c.from) : wb::platform::Folder();
        WalkOptions options;
        options.pickedNames = c.picked;
        bool reached = false;
        if (c.from || c.makeFolders)
        {
            const wb::platform::Folder start = c.from ? from.duplicate() : heldFolder("/");
            const fs::path path = c.from ? fs::path(c.path) : fs::path(c.path).relative_path();
            reached = c.makeFolders ? start.makeFolders(path, problem, options).valid()
                                    : start.openFolder(path, problem, options).valid();
        }
        else
        {
            wb::platform::Target target;
            reached = wb::platform::findTarget(nullptr, c.path, target, problem);
        }
        EXPECT_EQ(reached, c.refused == nullptr) << problem.describe();
        if (!c.refused)
            continue;
        EXPECT_EQ(problem.error, EPERM);
        EXPECT_TRUE(problem.untrusted);
        EXPECT_EQ(problem.distrust, wb::platform::Distrust::strangersFolder);
        EXPECT_EQ(problem.owner, c.stranger);
        const fs::path refused = root / c.refused;
        EXPECT_EQ(problem.describe().rfind(refused.string() + ": it belongs to " +
                                               wb::platform::shownUserName(c.stranger) + ", and its folder \"" +
                                               refused.parent_path().string() + "\" may be reached and written",
                                           0),
                  0u)
            << problem.describe();
        EXPECT_FALSE(fs::exists(refused / "sub"));
        EXPECT_FALSE(fs::exists(refused / "presets"));
    }
    EXPECT_TRUE(fs::is_directory(root / "tmp" / "theirs" / "new"));
    EXPECT_TRUE(fs::is_directory(root / "tmp" / "mine" / "roots" / "sub"));
    EXPECT_TRUE(fs::is_directory(root / "team" / "open" / "members" / "sub"));
    EXPECT_FALSE(fs::exists(root / "tmp" / "bfolder" / "sub"));
    // Read, it is any folder.
    wb::platform::PathProblem problem;
    EXPECT_TRUE(wb::platform::Folder::open(root / "tmp" / "mine" / "planted", problem).valid()) << problem.describe();
}
