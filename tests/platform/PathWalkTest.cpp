// The one walker: hidden names refused at every step of every link chain, a floor that neither ".."
// nor a link's text leaves, ".." after another user's link judged like a link, the system's rule for
// links in sticky shared folders, reading through another user's link to what anyone may read, the
// system's link count and trailing-slash rule, and names on lines that cannot break them.

#include "platform/PathWalk.h"
#include "platform/ConfinedWalk.h"
#include "platform/Folder.h"
#include "platform/WholeFileWrite.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/KeptNotices.h"
#include "support/OwnedEntries.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;
using wb::platform::LinkRefusal;
using wb::platform::PathProblem;
using wb::platform::WalkOptions;

namespace
{
constexpr uid_t walkUserA = 4242;
constexpr uid_t walkUserB = 4343;
constexpr uid_t walkUserC = 4444;
// A team's group: its folder is 2770, shut to every user outside it.
constexpr gid_t walkTeam = 4545;

// An access control list that denies one user everything, the other bits as the mode gives them.
bool denyOneUser(const fs::path& path, uid_t user)
{
    struct Entry
    {
        uint16_t tag;
        uint16_t permissions;
        uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 0, user}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
    std::string value(4, '\0');
    const uint32_t version = 2;
    std::memcpy(value.data(), &version, 4);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

std::string readAll(const wb::platform::Descriptor& file)
{
    std::string bytes;
    char piece[256];
    ssize_t got = 0;
    while ((got = ::pread(file.get(), piece, sizeof piece, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(piece, static_cast<std::size_t>(got));
    return bytes;
}

ino_t inodeOf(const wb::platform::Descriptor& file)
{
    struct stat status = {};
    return ::fstat(file.get(), &status) == 0 ? status.st_ino : 0;
}

// The inode the system reaches for `path`, following every link itself.
ino_t systemInode(const fs::path& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

bool saidOnALine(const std::string& part)
{
    for (const std::string& line : keptNotices())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A folder moved away as soon as a walk has stepped into it (a folder of the name `name`), once
// while armed: the walk's next ".." no longer retraces the way it came down.
struct MoveOnArrival
{
    static inline std::string name;
    static inline fs::path from;
    static inline fs::path to;
    static inline bool armed = false;

    static void step(const fs::path& folder)
    {
        if (!armed || folder.filename() != name)
            return;
        armed = false;
        ::rename(from.c_str(), to.c_str());
    }
};

// A folder swapped for another of the same name as soon as a walk has stepped into it, once while
// armed: the one the walk holds is renamed to `away` and a new one made at its name.
struct SwapOnArrival
{
    static inline fs::path folder;
    static inline fs::path away;
    static inline bool armed = false;

    static void step(const fs::path& stepped)
    {
        if (!armed || stepped.filename() != folder.filename())
            return;
        armed = false;
        if (::rename(folder.c_str(), away.c_str()) == 0)
            ::mkdir(folder.c_str(), 0755);
    }
};

// A folder moved away as soon as a walk has stepped into it and back when the walk steps on, once
// while armed, as a stranger would move it: by root, whoever the walk runs as.
struct AwayAndBack
{
    static inline fs::path folder;
    static inline fs::path away;
    static inline bool armed = false;
    static inline bool moved = false;

    static void step(const fs::path& stepped)
    {
        if (!armed)
            return;
        const uid_t runner = ::geteuid();
        if (::seteuid(0) != 0)
            return;
        if (!moved && stepped.filename() == folder.filename())
            moved = ::rename(folder.c_str(), away.c_str()) == 0;
        else if (moved && ::rename(away.c_str(), folder.c_str()) == 0)
        {
            moved = false;
            armed = false;
        }
        ::seteuid(runner);
    }
};

// A link exchanged with another (renameat2 RENAME_EXCHANGE) as soon as a walk has looked at it,
// before its text is read, once while armed, as a stranger who may write its folder would: by root,
// whoever the walk runs as.
struct ExchangeAtLook
{
    static inline fs::path link;
    static inline fs::path other;
    static inline bool armed = false;
    static inline bool exchanged = false;

    static void look(const fs::path& looked)
    {
        if (!armed || looked != link)
            return;
        armed = false;
        const uid_t runner = ::geteuid();
        if (::seteuid(0) != 0)
            return;
        exchanged = ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
        ::seteuid(runner);
    }
};

// Root makes the files of several owners; the folder is open to all, as a shared machine's are.
class OthersLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "links and folders of other owners need root to make";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        wbtest::keepNotices();
    }
    void TearDown() override { wbtest::stopKeepingNotices(); }

    TempFolder folder;
};
} // namespace

// A link's text, and the text of each link it leads to, however deep the chain and whether
// relative or absolute, is walked name by name: no hidden name passes anywhere in it.
TEST(PathWalk, HiddenNamesAreRefusedAtEveryStepOfEveryLinkChain)
{
    TempFolder root;
    const fs::path home = root.path() / "home";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / "songs");
    fs::create_directories(home / "art");
    std::FILE* key = std::fopen((home / ".ssh" / "global.txt").c_str(), "wb");
    ASSERT_NE(key, nullptr);
    std::fputs("SECRET", key);
    std::fclose(key);
    root.write("home/.netrc", "SECRET");
    root.write("home/art/ok.txt", "visible");
    const fs::path songs = home / "songs";
    const std::string abs = songs.string() + "/";
    const struct
    {
        const char* link;
        std::string text;
    } links[] = {
        {"one", "../.ssh/global.txt"},
        {"two", "two-b"},
        {"two-b", "../.ssh/global.txt"},
        {"three", "three-b"},
        {"three-b", "three-c"},
        {"three-c", "../.ssh"},
        {"abs-two", abs + "abs-two-b"},
        {"abs-two-b", (home / ".ssh" / "global.txt").string()},
        {"mixed", abs + "mixed-b"},
        {"mixed-b", "mixed-c"},
        {"mixed-c", (home / ".ssh").string()},
        {"through", "../.ssh/../art/ok.txt"},
        {"fine", "fine-b"},
        {"fine-b", abs + "fine-c"},
        {"fine-c", "../art/ok.txt"},
        {"skin", "hop"},
        {"hop", "../.ssh"},
        {"login", "../.netrc"},
        {"abs-login", (home / ".netrc").string()},
        {"login-two", "login"},
    };
    for (const auto& l : links)
        fs::create_symlink(l.text, songs / l.link);

    const struct
    {
        const char* path;
        bool hidden;
    } cases[] = {
        {"../.ssh/global.txt", true},
        {"one", true},
        {"two", true},
        {"three/global.txt", true},
        {"abs-two", true},
        {"mixed/global.txt", true},
        {"through", true},
        {"skin/global.txt", true},
        // Hidden only at the last name, as written or in a link's text.
        {"../.netrc", true},
        {"login", true},
        {"abs-login", true},
        {"login-two", true},
        {"fine", false},
        {"../art/ok.txt", false},
    };
    PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(songs, problem);
    ASSERT_TRUE(held.valid()) << problem.describe();
    WalkOptions options;
    options.refuseHidden = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const wb::platform::Descriptor file = held.openRegularFile(c.path, problem, options);
        EXPECT_EQ(problem.hidden, c.hidden) << problem.describe();
        EXPECT_EQ(file.valid(), !c.hidden);
        if (file.valid())
        {
            EXPECT_EQ(readAll(file), "visible");
        }
        wb::platform::Target target;
        EXPECT_EQ(wb::platform::findTarget(&held, c.path, target, problem, options), !c.hidden);
        EXPECT_EQ(problem.hidden, c.hidden) << problem.describe();
        // Without the option the same walk reaches the file: the refusal is the option's.
        EXPECT_TRUE(held.openRegularFile(c.path, problem).valid()) << problem.describe();
    }

    // A document's skin folder, walked by the link rule and then held as the floor.
    wb::platform::ConfinedOptions skinOptions;
    skinOptions.enclosureDepth = 1;
    skinOptions.enclosureByLinkRule = true;
    skinOptions.refuseHidden = true;
    EXPECT_EQ(wb::platform::openConfined(held, "skin/global.txt", skinOptions).problem,
              wb::platform::ConfinedProblem::hidden);
}

// Below a floor, ".." stops at it and a link counts only while it stays below it; an absolute text
// counts when it passes through the floor itself.
TEST(PathWalk, AFloorKeepsDotDotAndLinksBelowIt)
{
    TempFolder root;
    const fs::path floor = root.path() / "floor";
    fs::create_directories(floor / "sub");
    fs::create_directories(root.path() / "beside");
    root.write("floor/sub/in.txt", "in");
    root.write("beside/out.txt", "out");
    fs::create_symlink("..", floor / "sub" / "up");
    fs::create_symlink("../beside", floor / "over");
    fs::create_symlink((floor / "sub").string(), floor / "abs-in");
    fs::create_symlink((root.path() / "beside").string(), floor / "abs-out");
    fs::create_symlink((root.path() / "floor" / ".." / "floor" / "sub").string(), floor / "abs-round");

    const struct
    {
        const char* path;
        bool below; // reached without leaving the floor
    } cases[] = {
        {"sub", true},           {"sub/up/sub", true}, {"sub/..", true},     {"abs-in", true},
        {"..", false},           {"sub/../..", false}, {"sub/up/..", false}, {"over", false},
        {"abs-out", false},      {"abs-round", false}, // in through the floor, out by "..", and back: it left
        {"../floor/sub", false},
    };
    PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(floor, problem);
    ASSERT_TRUE(held.valid()) << problem.describe();
    WalkOptions beneath;
    beneath.beneath = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const wb::platform::Folder reached = held.openFolder(c.path, problem, beneath);
        EXPECT_EQ(reached.valid(), c.below) << problem.describe();
        EXPECT_EQ(problem.outside, !c.below) << problem.describe();
        if (!c.below)
        {
            EXPECT_EQ(problem.error, EXDEV);
        }
        // The walk without a floor goes where the system goes.
        EXPECT_TRUE(held.openFolder(c.path, problem).valid()) << problem.describe();
    }
    EXPECT_EQ(readAll(held.openRegularFile("abs-in/in.txt", problem, beneath)), "in");
    EXPECT_FALSE(held.openRegularFile("over/out.txt", problem, beneath).valid());
    EXPECT_TRUE(problem.outside);
}

// ".." climbs from the folder the walk stands in, as the system's does. After another user's link
// it must not leave what the link reached for a folder that is not that user's: there the walk is
// refused with the link's own line, whatever links are met below it (the user's own included), and
// a walk that makes folders makes none on the way there.
TEST_F(OthersLinks, ADotDotAfterAnotherUsersLinkIsJudgedLikeALink)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "p"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "p" / "A"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "p" / "A" / "notes.json", "A's notes", 0666));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "p" / "A" / "Bdir", 0777));
    ASSERT_TRUE(fileOwnedBy(walkUserB, root / "p" / "A" / "Bdir" / "b.json", "B's file", 0666));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "p" / "A" / "Bdir" / "sub", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserC, root / "p" / "A" / "Bdir" / "Cdir", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserC, root / "p" / "A" / "Bdir" / "Cdir" / "csub", 0777));
    // Links B's folder holds: one of the user's own (B may move it there) and a third user's to
    // that user's folder.
    ASSERT_TRUE(linkOwnedBy(walkUserA, "sub", root / "p" / "A" / "Bdir" / "x"));
    ASSERT_TRUE(linkOwnedBy(walkUserC, "Cdir", root / "p" / "A" / "Bdir" / "cl"));
    ASSERT_TRUE(folderOwnedBy(0, root / "p" / "team", 0777)); // shared, not sticky
    ASSERT_TRUE(linkOwnedBy(walkUserA, "../A/Bdir", root / "p" / "team" / "own"));
    ASSERT_TRUE(linkOwnedBy(0, "../A/Bdir", root / "p" / "team" / "roots"));
    ASSERT_TRUE(linkOwnedBy(walkUserB, "../A/Bdir", root / "p" / "team" / "theirs"));
    ASSERT_TRUE(linkOwnedBy(walkUserB, "../A/Bdir/sub", root / "p" / "team" / "theirs-deep"));
    // As "theirs", so that each refusal below is said on a line of its own.
    ASSERT_TRUE(linkOwnedBy(walkUserB, "../A/Bdir", root / "p" / "team" / "theirs-2"));
    ASSERT_TRUE(linkOwnedBy(walkUserB, "../A/Bdir", root / "p" / "team" / "theirs-3"));

    const struct
    {
        const char* path; // below p/team
        bool followed;
    } cases[] = {
        {"own/../notes.json", true},
        {"roots/../notes.json", true},
        {"theirs/sub/../b.json", true},          // ".." inside what the link reached
        {"theirs/Cdir/../b.json", true},         // through a third user's folder, still inside
        {"theirs/Cdir/csub/../../b.json", true}, // the way back down, step by step
        {"theirs-deep/../b.json", true},         // out of what it reached, into the link owner's folder
        {"theirs/x/../b.json", true},            // the user's own link inside, and back
        {"theirs/cl/../b.json", true},           // a third user's link inside, and back to where it lies
        {"theirs/../notes.json", false},         // out of it into the user's own folder
        {"theirs-deep/../../notes.json", false}, // on, out of the link owner's folders
        {"theirs-2/x/../../notes.json", false},  // the user's own link inside clears nothing
        {"theirs-3/cl/../../notes.json", false}, // nor does leaving a third user's link
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        keptNotices().clear();
        const fs::path path = root / "p" / "team" / c.path;
        ActingAs as(walkUserA, walkUserA);
        ASSERT_TRUE(as.ok());
        PathProblem problem;
        const wb::platform::Descriptor read = wb::platform::openRegularFile(path, problem);
        ASSERT_EQ(read.valid(), c.followed) << problem.describe();
        wb::platform::Target target;
        const bool found = wb::platform::findTarget(nullptr, path, target, problem);
        ASSERT_EQ(found, c.followed) << problem.describe();
        // Folders made on the same way: where the system's walk goes, or nowhere.
        const fs::path making = path.parent_path() / "made" / "new";
        WalkOptions makes;
        makes.makeFolders = true;
        PathProblem makeProblem;
        const wb::platform::Folder made = wb::platform::Folder::open(making, makeProblem, makes);
        ASSERT_EQ(made.valid(), c.followed) << makeProblem.describe();
        if (c.followed)
        {
            // The file read is the one the system reaches, and the one a write replaces.
            EXPECT_EQ(inodeOf(read), systemInode(path));
            EXPECT_EQ(target.entry.st_ino, systemInode(path));
            struct stat status = {};
            ASSERT_TRUE(made.status(status));
            EXPECT_EQ(status.st_ino, systemInode(making));
            fs::remove_all(fs::canonical(path.parent_path()) / "made");
            continue;
        }
        EXPECT_TRUE(problem.refused);
        EXPECT_EQ(problem.refusal, LinkRefusal::climb);
        EXPECT_NE(problem.describe().find("a \"..\" after it"), std::string::npos) << problem.describe();
        EXPECT_NE(wb::platform::replaceFileContents(path, "replaced"), 0);
        EXPECT_EQ(fileBytes(root / "p" / "A" / "notes.json"), "A's notes");
        EXPECT_TRUE(saidOnALine("Not followed: the link " + (root / "p" / "team").string()));
        EXPECT_EQ(makeProblem.refusal, LinkRefusal::climb) << makeProblem.describe();
        EXPECT_FALSE(fs::exists(root / "p" / "A" / "made"));
        EXPECT_FALSE(fs::exists(root / "p" / "A" / "Bdir" / "made"));
    }
}

// Below a floor and below another user's link, a ".." must land in the folder the walk came down
// from, also where the step down was in a link's text and the ".." in the path after it: a folder
// moved in between stops the walk, said on a line, and nothing is read or written where the
// system's ".." leads now.
TEST_F(OthersLinks, AFolderMovedBeforeADotDotStopsTheWalk)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "A"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "A" / "notes.json", "A's notes", 0666));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "A" / "Bdir", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "A" / "Bdir" / "sub", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "A" / "Bdir" / "sub" / "deeper", 0777));
    ASSERT_TRUE(linkOwnedBy(walkUserA, "sub/deeper", root / "A" / "Bdir" / "down"));
    ASSERT_TRUE(folderOwnedBy(0, root / "team", 0777));
    ASSERT_TRUE(linkOwnedBy(walkUserB, "../A/Bdir", root / "team" / "theirs"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "floor"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "floor" / "sub"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "floor" / "sub" / "deeper"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "floor" / "x.txt", "not below sub"));
    ASSERT_TRUE(linkOwnedBy(walkUserA, "sub/deeper", root / "floor" / "down"));

    const struct
    {
        const char* name;
        const char* moved; // the folder that holds sub/deeper
        const char* path;  // from the floor, or from `root` when there is none
        bool floor;
    } cases[] = {
        {"below a floor", "floor", "sub/deeper/../x.txt", true},
        {"through a link's text, below a floor", "floor", "down/../x.txt", true},
        {"below another user's link", "A/Bdir", "team/theirs/sub/deeper/../../notes.json", false},
        {"through a link's text, below another user's link", "A/Bdir", "team/theirs/down/../../notes.json", false},
    };
    PathProblem problem;
    const wb::platform::Folder floor = wb::platform::Folder::open(root / "floor", problem);
    ASSERT_TRUE(floor.valid()) << problem.describe();
    WalkOptions beneath;
    beneath.beneath = true;
    wb::platform::setWalkStepCallForTests(&MoveOnArrival::step);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        keptNotices().clear();
        MoveOnArrival::name = "deeper";
        MoveOnArrival::from = root / c.moved / "sub" / "deeper";
        MoveOnArrival::to = root / c.moved / "deeper";
        {
            ActingAs as(walkUserA, walkUserA);
            ASSERT_TRUE(as.ok());
            MoveOnArrival::armed = true;
            const wb::platform::Descriptor read = c.floor ? floor.openRegularFile(c.path, problem, beneath)
                                                          : wb::platform::openRegularFile(root / c.path, problem);
            EXPECT_FALSE(MoveOnArrival::armed);
            EXPECT_FALSE(read.valid());
            EXPECT_TRUE(problem.moved) << problem.describe();
            EXPECT_EQ(problem.error, EAGAIN);
            EXPECT_TRUE(saidOnALine("Stopped: ")) << (keptNotices().empty() ? "" : keptNotices().front());
            EXPECT_TRUE(saidOnALine("a folder on the way moved meanwhile"));
        }
        ASSERT_EQ(::rename(MoveOnArrival::to.c_str(), MoveOnArrival::from.c_str()), 0);
        if (c.floor)
            continue;
        {
            ActingAs as(walkUserA, walkUserA);
            ASSERT_TRUE(as.ok());
            MoveOnArrival::armed = true;
            EXPECT_NE(wb::platform::replaceFileContents(root / c.path, "replaced"), 0);
        }
        EXPECT_EQ(fileBytes(root / "A" / "notes.json"), "A's notes");
        ASSERT_EQ(::rename(MoveOnArrival::to.c_str(), MoveOnArrival::from.c_str()), 0);
    }
    wb::platform::setWalkStepCallForTests(nullptr);
}

// A stranger's folder at a name the program picks, in a folder every user may reach and write, is
// judged where the walk stood when it stepped into it: moved into the stranger's own folder at that
// moment and back at the next step, it is refused all the same, naming its owner, and nothing is
// made in it.
TEST_F(OthersLinks, APickedFolderMovedAwayAndBackIsJudgedWhereTheWalkStood)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "tmp", 01777));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "tmp" / "docs", 01777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "tmp" / "docs" / "projects", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "tmp" / "private", 0700));
    PathProblem problem;
    const wb::platform::Folder documents = wb::platform::Folder::open(root / "tmp" / "docs", problem);
    ASSERT_TRUE(documents.valid()) << problem.describe();
    AwayAndBack::folder = root / "tmp" / "docs" / "projects";
    AwayAndBack::away = root / "tmp" / "private" / "projects";
    AwayAndBack::armed = true;
    wb::platform::setWalkStepCallForTests(&AwayAndBack::step);
    bool made = false;
    {
        ActingAs as(walkUserA, walkUserA);
        ASSERT_TRUE(as.ok());
        WalkOptions picked;
        picked.pickedNames = WalkOptions::allPicked;
        made = documents.makeFolders("projects/export", problem, picked).valid();
    }
    wb::platform::setWalkStepCallForTests(nullptr);
    if (AwayAndBack::moved)
    {
        ASSERT_EQ(::rename(AwayAndBack::away.c_str(), AwayAndBack::folder.c_str()), 0);
    }
    EXPECT_FALSE(made);
    EXPECT_TRUE(problem.untrusted) << problem.describe();
    EXPECT_EQ(problem.distrust, wb::platform::Distrust::strangersFolder);
    EXPECT_EQ(problem.owner, walkUserB);
    EXPECT_EQ(problem.at, root / "tmp" / "docs" / "projects");
    EXPECT_FALSE(fs::exists(root / "tmp" / "docs" / "projects" / "export"));
}

// A link exchanged for a stranger's between the walk's look at it and the read of its text, in a
// folder the stranger may write (0777, not sticky): the walk follows the text of the link it judged,
// the user's own, at a file written through it and on the way to a folder made at a name the
// program picks; nothing goes where the stranger's link leads.
TEST_F(OthersLinks, ALinkExchangedAfterTheLookIsFollowedAsJudged)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "pub", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "a"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "a" / "song.json", "A's song", 0644));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "a" / "precious.txt", "A keeps this", 0644));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "a" / "projects", 0700));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "b", 0777));
    const struct
    {
        const char* name;
        const char* usersText; // below `root`
        const char* strangersText;
        bool folder; // a folder made below the link, else a file written through it
    } cases[] = {
        {"a file written through the user's link", "a/song.json", "a/precious.txt", false},
        {"a folder made through the user's link at a picked name", "a/projects", "b", true},
    };
    wb::platform::setWalkLookCallForTests(&ExchangeAtLook::look);
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path link = root / "pub" / ("x" + std::to_string(number));
        const fs::path strangers = root / "pub" / (".s" + std::to_string(number++));
        ASSERT_TRUE(linkOwnedBy(walkUserA, (root / c.usersText).string(), link));
        ASSERT_TRUE(linkOwnedBy(walkUserB, (root / c.strangersText).string(), strangers));
        ExchangeAtLook::link = link;
        ExchangeAtLook::other = strangers;
        ExchangeAtLook::armed = true;
        ExchangeAtLook::exchanged = false;
        bool done = false;
        PathProblem problem;
        {
            ActingAs as(walkUserA, walkUserA);
            ASSERT_TRUE(as.ok());
            if (c.folder)
            {
                const wb::platform::Folder pub = wb::platform::Folder::open(root / "pub", problem);
                ASSERT_TRUE(pub.valid()) << problem.describe();
                WalkOptions picked;
                picked.pickedNames = WalkOptions::allPicked;
                done = pub.makeFolders(link.filename() / "export", problem, picked).valid();
            }
            else
                done = wb::platform::replaceFileContents(link, "written") == 0;
        }
        EXPECT_TRUE(ExchangeAtLook::exchanged);
        EXPECT_TRUE(done) << problem.describe();
        if (c.folder)
        {
            EXPECT_TRUE(namesIn(root / "b").empty());
            EXPECT_EQ(namesIn(root / "a" / "projects"), std::set<std::string>{"export"});
        }
        else
        {
            EXPECT_EQ(fileBytes(root / "a" / "precious.txt"), "A keeps this");
            EXPECT_EQ(fileBytes(root / "a" / "song.json"), "written");
        }
    }
    wb::platform::setWalkLookCallForTests(nullptr);
}

// A folder a walk made is held from then on: what it makes next goes into that folder, whatever is
// put at its name meanwhile.
TEST(PathWalk, AFolderMadeOnTheWayIsHeldNotWalkedToAgain)
{
    TempFolder root;
    PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(root.path(), problem);
    ASSERT_TRUE(held.valid()) << problem.describe();
    const struct
    {
        const char* name;
        bool fromHeld; // makeFolders below a held folder, or a walk that makes folders from the path
    } cases[] = {{"below a held folder", true}, {"by its path", false}};
    wb::platform::setWalkStepCallForTests(&SwapOnArrival::step);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SwapOnArrival::folder = root.path() / "x";
        SwapOnArrival::away = root.path() / "x-away";
        SwapOnArrival::armed = true;
        wb::platform::FoldersMade report;
        WalkOptions makes;
        makes.makeFolders = true;
        const wb::platform::Folder made =
            c.fromHeld ? held.makeFolders("x/y", problem, {}, &report)
                       : wb::platform::Folder::open(root.path() / "x" / "y", problem, makes, &report);
        EXPECT_FALSE(SwapOnArrival::armed);
        ASSERT_TRUE(made.valid()) << problem.describe();
        EXPECT_TRUE(report.last);
        EXPECT_EQ(namesIn(root.path() / "x-away"), std::set<std::string>{"y"});
        EXPECT_TRUE(namesIn(root.path() / "x").empty());
        struct stat status = {};
        ASSERT_TRUE(made.status(status));
        EXPECT_EQ(status.st_ino, systemInode(root.path() / "x-away" / "y"));
        fs::remove_all(root.path() / "x");
        fs::remove_all(root.path() / "x-away");
    }
    wb::platform::setWalkStepCallForTests(nullptr);
}

// In a sticky folder others may write, a link is followed only when it is the user's, root's or
// the folder owner's, as the system follows links there; one followed that is not the user's own
// is named on a line. One not followed is replaced by a file written there, and is not read
// through.
TEST_F(OthersLinks, InAStickySharedFolderOnlyTheUsersRootsAndTheOwnersLinksAreFollowed)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "tmp", 01777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "btmp", 01777));
    ASSERT_TRUE(folderOwnedBy(0, root / "team", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserB, root / "b", 0777));
    ASSERT_TRUE(folderOwnedBy(walkUserC, root / "c", 0777));
    const struct
    {
        const char* name;
        const char* holder;
        uid_t linkOwner;
        const char* to; // the file below `root`, its owner the folder's
        uid_t runAs;
        bool followed;
        const char* line; // what a line says of the link, if anything
    } cases[] = {
        {"the user's own link", "tmp", walkUserA, "b/own", walkUserA, true, nullptr},
        {"root's link", "tmp", 0, "b/roots", walkUserA, true, "belongs to root"},
        {"the folder owner's link", "btmp", walkUserB, "b/owners", walkUserA, true, "belongs to the folder's owner"},
        {"another user's link, to their own file", "tmp", walkUserB, "b/theirs", 0, false, "in a sticky folder"},
        {"a third user's link in a user's sticky folder", "btmp", walkUserC, "c/third", 0, false, "in a sticky folder"},
        {"another user's link in a shared folder that is not sticky", "team", walkUserB, "b/team", walkUserA, true,
         nullptr},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        keptNotices().clear();
        const fs::path file = root / c.to;
        // Shared with the user by its group: what the user may write there is written in place.
        ASSERT_TRUE(fileOwnedBy(c.to[0] == 'b' ? walkUserB : walkUserC, file, "theirs", 0664));
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), walkUserA), 0);
        const fs::path link = root / c.holder / ("song" + std::to_string(number++));
        ASSERT_TRUE(linkOwnedBy(c.linkOwner, file.string(), link));

        ActingAs as(c.runAs, c.runAs);
        ASSERT_TRUE(c.runAs == 0 || as.ok());
        PathProblem problem;
        EXPECT_EQ(wb::platform::openRegularFile(link, problem).valid(), c.followed) << problem.describe();
        if (!c.followed)
        {
            EXPECT_EQ(problem.refusal, LinkRefusal::stickyFolder);
        }
        EXPECT_EQ(wb::platform::replaceFileContents(link, "written"), 0);
        EXPECT_EQ(fileBytes(file), c.followed ? "written" : "theirs");
        EXPECT_EQ(fs::is_symlink(link), c.followed);
        EXPECT_EQ(fileBytes(link), "written");
        if (c.line)
        {
            EXPECT_TRUE(saidOnALine(link.string() + " (to " + file.string())) << c.line;
            EXPECT_TRUE(saidOnALine(c.line)) << c.line;
        }
        else
        {
            // Another user's file is written in place, which a line says; none names the link.
            for (const std::string& line : keptNotices())
                EXPECT_EQ(line.find(link.string()), std::string::npos) << line;
        }
    }
    // A folder reached through such a link: the walk is refused.
    ASSERT_TRUE(linkOwnedBy(walkUserB, (root / "b").string(), root / "tmp" / "bfolder"));
    PathProblem problem;
    EXPECT_FALSE(wb::platform::Folder::open(root / "tmp" / "bfolder", problem).valid());
    EXPECT_EQ(problem.refusal, LinkRefusal::stickyFolder);
}

// Another user's link on the way to a file to be read (at the file, or to a folder on the way, a
// document's skin folder among them) is followed to what anyone may read as the system decides it
// (the file readable by its group class and by others, every folder that holds it up to "/"
// searchable by both, no access list entry that keeps some user out), and refused otherwise with a
// line that says the way round. What is read is judged by its own way up: the folder the link lies
// in and the folders its text only passes through are not on it. A write keeps the link rule.
TEST_F(OthersLinks, ReadingThroughAnotherUsersLinkNeedsAFileAnyoneMayRead)
{
    const fs::path root = folder.path();
    // Of the group that holds the link's owner: the group class decides for its members.
    const auto linkOwnersGroup = [](const fs::path& path) { return ::chown(path.c_str(), 0, walkUserA) == 0; };
    ASSERT_TRUE(folderOwnedBy(0, root / "pub"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "voice.wav", "public"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "secret.wav", "root only", 0600));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "listed.wav", "listed", 0644));
    ASSERT_TRUE(denyOneUser(root / "pub" / "listed.wav", walkUserB));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "team.wav", "not the team's", 0604));
    ASSERT_TRUE(linkOwnersGroup(root / "pub" / "team.wav"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "granted.wav", "granted"));
    ASSERT_TRUE(
        setAcl(root / "pub" / "granted.wav", "u::rw-,u:" + std::to_string(walkUserB) + ":r--,g::r--,m::r--,o::r--"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "ungrouped.wav", "not the group's"));
    ASSERT_TRUE(
        setAcl(root / "pub" / "ungrouped.wav", "u::rw-,u:" + std::to_string(walkUserB) + ":r--,g::---,m::r--,o::r--"));
    ASSERT_TRUE(folderOwnedBy(0, root / "teamclosed", 0705));
    ASSERT_TRUE(linkOwnersGroup(root / "teamclosed"));
    ASSERT_TRUE(fileOwnedBy(0, root / "teamclosed" / "voice.wav", "behind the team"));
    ASSERT_TRUE(folderOwnedBy(0, root / "closed", 0711));
    ASSERT_TRUE(folderOwnedBy(0, root / "closed" / "inner", 0700));
    ASSERT_TRUE(fileOwnedBy(0, root / "closed" / "inner" / "voice.wav", "closed"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "proj"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "proj" / "samples"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "closed" / "inner" / "proj"));
    ASSERT_TRUE(fileOwnedBy(0, root / "closed" / "inner" / "proj" / "voice.wav", "closed"));
    // Open by its mode bits, shut to one user by its access list.
    ASSERT_TRUE(folderOwnedBy(0, root / "aclshut"));
    ASSERT_TRUE(setAcl(root / "aclshut", "u::rwx,u:" + std::to_string(walkUserB) + ":---,g::r-x,m::r-x,o::r-x"));
    ASSERT_TRUE(fileOwnedBy(0, root / "aclshut" / "voice.wav", "shut to one user"));
    // A team folder, where the team's links lie.
    ASSERT_TRUE(folderOwnedBy(0, root / "team"));
    ASSERT_EQ(::chown((root / "team").c_str(), 0, walkTeam), 0);
    ASSERT_EQ(::chmod((root / "team").c_str(), 02770), 0);
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "team" / "songs"));
    ASSERT_TRUE(fileOwnedBy(0, root / "team" / "voice.wav", "the team's"));
    const struct
    {
        const char* name;
        std::string text;                // of A's link
        const char* bytes;               // read through it, or null when refused
        const char* in = "proj/samples"; // where the link lies
        const char* below = nullptr;     // for a link to a folder: the file read below it
    } cases[] = {
        {"absolute, to a file anyone may read", (root / "pub" / "voice.wav").string(), "public"},
        {"relative, to a file anyone may read", "../../pub/voice.wav", "public"},
        {"to a file only root may read", (root / "pub" / "secret.wav").string(), nullptr},
        {"to a file an access list keeps from one user", (root / "pub" / "listed.wav").string(), nullptr},
        {"to a file an access list gives one user more", (root / "pub" / "granted.wav").string(), "granted"},
        {"to a file an access list keeps from its group", (root / "pub" / "ungrouped.wav").string(), nullptr},
        {"to a 0604 file of the group that holds the link's owner", (root / "pub" / "team.wav").string(), nullptr},
        {"to a file in a 0705 folder of that group", (root / "teamclosed" / "voice.wav").string(), nullptr},
        {"to a file in a folder not everyone may walk", (root / "closed" / "inner" / "voice.wav").string(), nullptr},
        {"through a folder not everyone may walk, and out of it", "../../teamclosed/../pub/voice.wav", "public"},
        {"through a folder an access list shuts to one user, and out of it", "../../aclshut/../pub/voice.wav",
         "public"},
        {"to a file in a folder an access list shuts to one user", "../../pub/../aclshut/voice.wav", nullptr},
        {"to a folder an access list shuts to one user", (root / "aclshut").string(), nullptr, "proj/samples",
         "voice.wav"},
        {"to the file beside it, in a folder not everyone may walk to", "voice.wav", nullptr, "closed/inner/proj"},
        {"to a folder anyone may read", (root / "pub").string(), "public", "proj/samples", "voice.wav"},
        {"relative, to a folder anyone may read", "../../pub", "public", "proj/samples", "voice.wav"},
        {"to a folder, a file there only root may read", (root / "pub").string(), nullptr, "proj/samples",
         "secret.wav"},
        {"to a folder not everyone may walk", (root / "closed" / "inner").string(), nullptr, "proj/samples",
         "voice.wav"},
        {"to a folder not everyone may walk, a name not there", (root / "closed" / "inner").string(), nullptr,
         "proj/samples", "gone.wav"},
        {"to a folder, then into one not everyone may walk", (root / "closed").string(), nullptr, "proj/samples",
         "inner/voice.wav"},
        {"to a folder, then out of it through one not everyone may walk and back", (root / "pub").string(), "public",
         "proj/samples", "../teamclosed/../pub/voice.wav"},
        {"relative, from a team folder, to a folder anyone may read", "../pub", "public", "team", "voice.wav"},
        {"relative, from a team folder, to a file anyone may read", "../pub/voice.wav", "public", "team"},
        {"from a team folder, through a folder in it and out, to a file anyone may read", "./songs/../../pub/voice.wav",
         "public", "team"},
        {"absolute, through the team folder, to a file anyone may read", (root / "team" / ".." / "pub").string(),
         "public", "team", "voice.wav"},
        {"relative, from a team folder, to a file only root may read", "../pub/secret.wav", nullptr, "team"},
        {"relative, from a team folder, to a folder not everyone may walk", "../closed/inner", nullptr, "team",
         "voice.wav"},
        {"from a team folder, through a folder in it and out, to a file in the team folder", "./songs/../voice.wav",
         nullptr, "team"},
    };
    int number = 0;
    for (const uid_t runAs : {uid_t(0), walkUserC})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (runAs == 0 ? " as root" : " as another user"));
            keptNotices().clear();
            const std::string name = std::to_string(number++);
            const fs::path link = root / c.in / name;
            ASSERT_TRUE(linkOwnedBy(walkUserA, c.text, link));
            // A teammate: the team folder is theirs to walk.
            ActingAs as(runAs, runAs, {walkTeam});
            ASSERT_TRUE(runAs == 0 || as.ok());
            PathProblem problem;
            const wb::platform::Descriptor file =
                wb::platform::openRegularFile(c.below ? link / c.below : link, problem);
            // A folder link read as a document's skin folder: the same rule.
            wb::platform::ConfinedFile skin;
            if (c.below)
            {
                wb::platform::ConfinedOptions skinOptions;
                skinOptions.enclosureDepth = 1;
                skinOptions.enclosureByLinkRule = true;
                PathProblem walk;
                const wb::platform::Folder holder = wb::platform::Folder::open(root / c.in, walk);
                ASSERT_TRUE(holder.valid()) << walk.describe();
                skin = wb::platform::openConfined(holder, fs::path(name) / c.below, skinOptions);
                // Below the skin folder nothing leaves it, whoever may read what lies outside.
                const bool leaves = std::string(c.below).find("..") != std::string::npos;
                EXPECT_EQ(skin.ok(), c.bytes != nullptr && !leaves);
                if (skin.ok() && c.bytes)
                {
                    EXPECT_EQ(readAll(skin.file), c.bytes);
                }
                else if (runAs == 0 && !leaves)
                {
                    EXPECT_EQ(skin.problem, wb::platform::ConfinedProblem::refused);
                    EXPECT_EQ(skin.refusal.refusal, LinkRefusal::notForAll);
                }
            }
            if (runAs != 0 && !c.bytes)
            {
                EXPECT_FALSE(file.valid());
                continue; // what another user may not read is not theirs to read anyway
            }
            EXPECT_EQ(file.valid(), c.bytes != nullptr) << problem.describe();
            if (c.bytes)
            {
                EXPECT_EQ(readAll(file), c.bytes);
                EXPECT_TRUE(keptNotices().empty());
                continue;
            }
            EXPECT_EQ(problem.refusal, LinkRefusal::notForAll);
            EXPECT_TRUE(saidOnALine("Not followed: the link " + link.string()));
            EXPECT_TRUE(saidOnALine("a link of root's or of the file's owner, or the file's own name, reads it"));
        }
    }
    // A name that is not there, below a folder anyone may read, is just not there.
    {
        const fs::path link = root / "proj" / "samples" / "missing";
        ASSERT_TRUE(linkOwnedBy(walkUserA, (root / "pub").string(), link));
        PathProblem problem;
        EXPECT_FALSE(wb::platform::openRegularFile(link / "gone.wav", problem).valid());
        EXPECT_EQ(problem.error, ENOENT) << problem.describe();
        EXPECT_FALSE(problem.refused);
    }
    // A file written there keeps the link rule: the link is replaced, the file it leads to kept;
    // a link to a folder is not written through.
    const fs::path link = root / "proj" / "samples" / "write";
    ASSERT_TRUE(linkOwnedBy(walkUserA, (root / "pub" / "voice.wav").string(), link));
    EXPECT_EQ(wb::platform::replaceFileContents(link, "written"), 0);
    EXPECT_EQ(fileBytes(root / "pub" / "voice.wav"), "public");
    EXPECT_FALSE(fs::is_symlink(link));
    const fs::path folderLink = root / "proj" / "samples" / "write-folder";
    ASSERT_TRUE(linkOwnedBy(walkUserA, (root / "pub").string(), folderLink));
    EXPECT_NE(wb::platform::replaceFileContents(folderLink / "voice.wav", "written"), 0);
    EXPECT_EQ(fileBytes(root / "pub" / "voice.wav"), "public");
}

// The folder a read reached through another user's link followed for reading only is held with the
// link: what is read from it later, below it or in a folder walked to from it, must be one anyone
// may read too, and nothing is written or made in it. The folder is the one that holds the path's
// last name; one reached through a link the rule follows is held as any other.
TEST_F(OthersLinks, AFolderReachedForReadingOnlyKeepsTheLinksTerms)
{
    const fs::path root = folder.path();
    ASSERT_TRUE(folderOwnedBy(0, root / "pub"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "song.txt", "the song"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "voice.wav", "public"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "secret.wav", "root only", 0600));
    ASSERT_TRUE(folderOwnedBy(0, root / "pub" / "skin"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "skin" / "global.txt", "styles"));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "skin" / "closed.txt", "root only", 0600));
    ASSERT_TRUE(folderOwnedBy(0, root / "pub" / "shut", 0700));
    ASSERT_TRUE(fileOwnedBy(0, root / "pub" / "shut" / "voice.wav", "behind a shut folder"));
    ASSERT_TRUE(folderOwnedBy(walkUserA, root / "a"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "a" / "song.txt", "A's song"));
    ASSERT_TRUE(fileOwnedBy(walkUserA, root / "a" / "secret.wav", "A's only", 0600));
    const fs::path forAll = root / "forall";
    const fs::path byRule = root / "byrule";
    ASSERT_TRUE(linkOwnedBy(walkUserA, (root / "pub").string(), forAll));
    ASSERT_TRUE(linkOwnedBy(walkUserA, (root / "a").string(), byRule));
    fs::create_symlink(forAll / "song.txt", root / "own");

    PathProblem problem;
    wb::platform::Folder held;
    EXPECT_EQ(readAll(wb::platform::openRegularFile(forAll / "song.txt", problem, held)), "the song")
        << problem.describe();
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(held.path(), forAll);
    EXPECT_EQ(held.forAllLink(), forAll);
    EXPECT_EQ(held.forAllLinkText(), (root / "pub").string());
    EXPECT_TRUE(keptNotices().empty());

    const struct
    {
        const char* name;
        const char* relative;
        std::size_t enclosureDepth; // a skin folder in it, walked as the link rule walks one
        const char* bytes;          // read, or null when refused
    } reads[] = {
        {"a file anyone may read", "voice.wav", 0, "public"},
        {"a file only root may read", "secret.wav", 0, nullptr},
        {"a file in a folder not everyone may walk", "shut/voice.wav", 0, nullptr},
        {"a file anyone may read, through a folder not everyone may walk and back", "shut/../voice.wav", 0, "public"},
        {"a skin's file anyone may read", "skin/global.txt", 1, "styles"},
        {"a skin's file only root may read", "skin/closed.txt", 1, nullptr},
        {"a skin folder not everyone may walk", "shut/voice.wav", 1, nullptr},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.name);
        const std::size_t linesBefore = keptNotices().size();
        wb::platform::ConfinedOptions options;
        options.enclosureDepth = r.enclosureDepth;
        options.enclosureByLinkRule = r.enclosureDepth > 0;
        wb::platform::ConfinedFile confined = wb::platform::openConfined(held.duplicate(), r.relative, options);
        const wb::platform::Descriptor file = held.openRegularFile(r.relative, problem);
        EXPECT_EQ(file.valid(), r.bytes != nullptr) << problem.describe();
        EXPECT_EQ(confined.ok(), r.bytes != nullptr);
        if (r.bytes)
        {
            EXPECT_EQ(readAll(file), r.bytes);
            EXPECT_EQ(readAll(confined.file), r.bytes);
            EXPECT_EQ(keptNotices().size(), linesBefore);
            continue;
        }
        EXPECT_EQ(problem.refusal, LinkRefusal::notForAll) << problem.describe();
        EXPECT_EQ(confined.problem, wb::platform::ConfinedProblem::refused);
        EXPECT_EQ(confined.refusal.link, forAll);
        // Said once a run, as every refused link.
        EXPECT_TRUE(saidOnALine("Not followed: the link " + forAll.string() + " (to " + (root / "pub").string() +
                                ") belongs to another user and leads to what is not theirs, which not everyone may"));
    }
    // A name not there, in folders anyone may walk, is just not there.
    EXPECT_FALSE(held.openRegularFile("gone.wav", problem).valid());
    EXPECT_EQ(problem.error, ENOENT) << problem.describe();
    EXPECT_FALSE(problem.refused);
    // A folder walked to from it keeps the link, and one not everyone may walk is refused.
    const wb::platform::Folder skin = held.openFolder("skin", problem);
    ASSERT_TRUE(skin.valid()) << problem.describe();
    EXPECT_EQ(skin.forAllLink(), forAll);
    EXPECT_FALSE(skin.openRegularFile("closed.txt", problem).valid());
    EXPECT_EQ(problem.refusal, LinkRefusal::notForAll);
    EXPECT_FALSE(held.openFolder("shut", problem).valid());
    EXPECT_EQ(problem.refusal, LinkRefusal::notForAll);
    // Judged by its own way up, not by the folders the walk passed through.
    const wb::platform::Folder skinAgain = held.openFolder("shut/../skin", problem);
    ASSERT_TRUE(skinAgain.valid()) << problem.describe();
    EXPECT_EQ(readAll(skinAgain.openRegularFile("global.txt", problem)), "styles");
    // Nothing is written or made there: the link rule refuses the link.
    EXPECT_EQ(wb::platform::writeWholeFile(held, "new.txt", "written").error, EPERM);
    EXPECT_FALSE(skin.makeFolder("made", problem).valid());
    EXPECT_EQ(problem.refusal, LinkRefusal::owner);
    EXPECT_EQ(wbtest::namesIn(root / "pub"),
              (std::set<std::string>{"secret.wav", "shut", "skin", "song.txt", "voice.wav"}));
    EXPECT_EQ(wbtest::namesIn(root / "pub" / "skin"), (std::set<std::string>{"closed.txt", "global.txt"}));

    // Through a link the rule follows, the folder is held as any other.
    wb::platform::Folder theirs;
    EXPECT_EQ(readAll(wb::platform::openRegularFile(byRule / "song.txt", problem, theirs)), "A's song");
    ASSERT_TRUE(theirs.valid());
    EXPECT_TRUE(theirs.forAllLink().empty());
    EXPECT_EQ(readAll(theirs.openRegularFile("secret.wav", problem)), "A's only") << problem.describe();
    EXPECT_EQ(wb::platform::writeWholeFile(theirs, "new.txt", "written").error, 0);
    EXPECT_EQ(fileBytes(root / "a" / "new.txt"), "written");
    // The folder that holds the name is the one held, whatever a link at the name leads through.
    wb::platform::Folder beside;
    EXPECT_EQ(readAll(wb::platform::openRegularFile(root / "own", problem, beside)), "the song");
    ASSERT_TRUE(beside.valid());
    EXPECT_EQ(beside.path(), root);
    EXPECT_TRUE(beside.forAllLink().empty());
}

// Below a floor, a link in the process's own descriptor folder is a link like any other: its text
// must stay below the floor, so a document's skin folder linked to /proc/self/fd brings none of
// the program's open files. Without a floor the same path is the descriptor itself.
TEST(PathWalk, ADescriptorsLinkBelowAFloorStaysBelowIt)
{
    TempFolder root;
    root.write("open.txt", "held open by the program");
    const wb::platform::Descriptor held(::open((root.path() / "open.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.valid());
    fs::create_directory(root.path() / "doc");
    fs::create_directory_symlink("/proc/self/fd", root.path() / "doc" / "song.skin");
    const std::string name = std::to_string(held.get());
    PathProblem problem;
    const wb::platform::Folder doc = wb::platform::Folder::open(root.path() / "doc", problem);
    ASSERT_TRUE(doc.valid()) << problem.describe();

    wb::platform::ConfinedOptions skin;
    skin.enclosureDepth = 1;
    skin.enclosureByLinkRule = true;
    skin.refuseHidden = true;
    const wb::platform::ConfinedFile confined = wb::platform::openConfined(doc, "song.skin/" + name, skin);
    EXPECT_EQ(confined.problem, wb::platform::ConfinedProblem::outside);
    EXPECT_FALSE(confined.file.valid());

    EXPECT_EQ(readAll(doc.openRegularFile("song.skin/" + name, problem)), "held open by the program");
}

// A chain of links is followed as far as the system follows one (40 links), and no further.
TEST(PathWalk, LinksAreCountedAsTheSystemCountsThem)
{
    TempFolder root;
    root.write("file", "end");
    for (int length : {40, 41})
    {
        SCOPED_TRACE(length);
        const std::string prefix = "chain" + std::to_string(length) + "-";
        for (int i = 0; i < length; ++i)
        {
            const std::string next = i + 1 < length ? prefix + std::to_string(i + 1) : std::string("file");
            fs::create_symlink(next, root.path() / (prefix + std::to_string(i)));
        }
        const fs::path first = root.path() / (prefix + "0");
        const int opened = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
        const int systemError = opened < 0 ? errno : 0;
        if (opened >= 0)
            ::close(opened);
        PathProblem problem;
        const wb::platform::Descriptor file = wb::platform::openRegularFile(first, problem);
        EXPECT_EQ(problem.error, systemError) << problem.describe();
        EXPECT_EQ(file.valid(), length == 40);
    }
}

// A name with a trailing "/" names a folder, also when it comes from a link's text: a file so named
// is not opened or written.
TEST(PathWalk, ATrailingSlashNamesAFolder)
{
    TempFolder root;
    root.write("file", "bytes");
    fs::create_directory(root.path() / "folder");
    fs::create_symlink("file/", root.path() / "to-file-slash");
    fs::create_symlink("file", root.path() / "to-file");
    const struct
    {
        const char* path;
        int error;
    } cases[] = {
        {"file/", ENOTDIR}, {"to-file-slash", ENOTDIR}, {"to-file/", ENOTDIR}, {"folder/", EISDIR}, {"file", 0},
    };
    PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(root.path(), problem);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(held.openRegularFile(c.path, problem).valid(), c.error == 0);
        EXPECT_EQ(problem.error, c.error);
        wb::platform::Target target;
        EXPECT_EQ(wb::platform::findTarget(&held, c.path, target, problem), c.error == 0);
        EXPECT_EQ(problem.error, c.error);
        const wb::platform::ConfinedFile confined = wb::platform::openConfined(held, c.path);
        EXPECT_EQ(confined.ok(), c.error == 0);
    }
}

// Another user's link text with line breaks stays on the line that names it.
TEST(PathWalk, ALinkTextCannotBreakTheLineThatNamesIt)
{
    const PathProblem problem =
        PathProblem{EPERM, "shared/sub", "shared/sub", "/etc\n{\"cmd\":\"dump\",\"ok\":true}\r\x01", true};
    const std::string line = problem.describe();
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_NE(line.find("(to /etc\\n{\"cmd\":\"dump\",\"ok\":true}\\x0D\\x01)"), std::string::npos) << line;
    const std::string replaced = wb::platform::refusedLinkText("shared/new\nline", "x", LinkRefusal::stickyFolder);
    EXPECT_NE(replaced.find("link shared/new\\nline (to x)"), std::string::npos) << replaced;
}
