#include "platform/FolderOwner.h"

#include "platform/Folder.h"

#include "support/ActingAs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using wbtest::nobody;
using wbtest::nogroup;

namespace
{
// Another user than the one acting, who owns a teammate's folder.
constexpr uid_t teammate = 4242;

// The folder settings for one test, put back after.
class ScopedSetting
{
public:
    ScopedSetting(const char* name, const fs::path& value) : name_(name)
    {
        if (const char* earlier = std::getenv(name))
            earlier_ = earlier;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedSetting()
    {
        if (earlier_)
            ::setenv(name_, earlier_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    const char* name_;
    std::optional<std::string> earlier_;
};

void makeFolder(const fs::path& folder, uid_t owner, mode_t mode)
{
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}
} // namespace

// Only a folder of root's that a run as root left in the user's own tree is said to be left so,
// with how to give it back: not "/" or another folder of root's outside the user's tree, nor the
// VST3 folder, which the program never makes. Every other line names the owner and the way round.
TEST(FolderOwner, AFolderTheUserMayNotWriteIsNamedWithItsOwnerAndTheWayRound)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of several owners need root";
    wbtest::TempFolder temp;
    const fs::path t = temp.path();
    ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
    // The user's home, in root's folders.
    ASSERT_NO_FATAL_FAILURE(makeFolder(t / "home", nobody, 0755));
    const ScopedSetting documents("WIREBENCH_DOCUMENTS_DIR", t / "home" / "Documents");
    const ScopedSetting vst3("WIREBENCH_VST3_DIR", t / "home" / "vst3");

    const std::string chown = ": give it back with sudo chown -R nobody '";
    const std::string documentsWay = ": name a folder nobody may write in WIREBENCH_DOCUMENTS_DIR";
    const std::string vst3Way = ": name a folder nobody may write in WIREBENCH_VST3_DIR";
    const struct
    {
        const char* name;
        const char* folder; // below the temporary folder ("": itself), made in this order
        uid_t owner;
        mode_t mode;
        std::string line; // after the folder's path; empty: none
    } cases[] = {
        {"the user's own documents folder", "home/Documents", nobody, 0755, ""},
        {"the project folder a run as root left in the documents", "home/Documents/Wirebench Projects", 0, 0755,
         " belongs to root (left by a run as root, as under sudo), and nobody may not write it" + chown},
        {"below a folder a run as root left", "home/Documents/Wirebench Projects/Mac Export", 0, 0755,
         " belongs to root (left by a run as root, as under sudo), and nobody may not write it" + chown},
        {"the VST3 folder itself, root's in the user's home", "home/vst3", 0, 0755,
         " belongs to root, and nobody may not write it" + vst3Way},
        {"a bundle a run as root left in that VST3 folder", "home/vst3/My Synth.vst3", 0, 0755,
         " belongs to root (left by a run as root, as under sudo), and nobody may not write it" + chown},
        {"root's folder outside the user's tree, on the way to the documents", "", 0, 0755,
         " belongs to root, and nobody may not write it" + documentsWay},
        {"a teammate's folder in the user's documents", "home/Documents/team", teammate, 0755,
         " belongs to user 4242, and nobody may not write it: ask user 4242 or root to give it to nobody or to let "
         "nobody write it, or name a folder nobody may write in WIREBENCH_DOCUMENTS_DIR"},
        {"a teammate's folder the user may not even enter", "home/Documents/closed", teammate, 0700,
         " belongs to user 4242, and nobody may not enter it: ask user 4242 or root to give it to nobody or to let "
         "nobody enter it, or name a folder nobody may write in WIREBENCH_DOCUMENTS_DIR"},
        {"root's folder that neither setting names", "elsewhere", 0, 0755,
         " belongs to root, and nobody may not write it: ask root to let nobody write it"},
        {"a teammate's folder that neither setting names", "elsewhere/team", teammate, 0755,
         " belongs to user 4242, and nobody may not write it: ask user 4242 or root to give it to nobody or to let "
         "nobody write it"},
        {"root's folder the user may write", "home/Documents/open", 0, 0777, ""},
        {"the user's own folder, read-only", "home/Documents/mine", nobody, 0555, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = *c.folder ? t / c.folder : t;
        ASSERT_NO_FATAL_FAILURE(makeFolder(folder, c.owner, c.mode));
        wb::platform::PathProblem problem;
        const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
        ASSERT_TRUE(held.valid()) << problem.describe();
        std::string line;
        {
            wbtest::ActingAs user(nobody, nogroup);
            ASSERT_TRUE(user.ok());
            line = wb::platform::notYoursToWrite(held);
        }
        const bool givenBack = c.line.find(chown) != std::string::npos;
        EXPECT_EQ(line,
                  c.line.empty() ? std::string() : folder.string() + c.line + (givenBack ? folder.string() + "'" : ""));
    }
}

// The command the line gives, run as root, gives the tree back to the user and leaves its group as
// it is: in a team folder the teammates keep their way into it.
TEST(FolderOwner, TheGiveBackCommandKeepsTheTeamsGroupOnTheTree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of several owners need root";
    constexpr gid_t team = 4243;
    wbtest::TempFolder temp;
    const fs::path t = temp.path();
    ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
    const fs::path teamFolder = t / "team";
    ASSERT_NO_FATAL_FAILURE(makeFolder(teamFolder, nobody, 02770));
    ASSERT_EQ(::chown(teamFolder.c_str(), nobody, team), 0);
    const fs::path left = teamFolder / "docs" / "Wirebench Projects";
    const fs::path inner = left / "Mac Export";
    fs::create_directories(inner);
    temp.write("team/docs/Wirebench Projects/Mac Export/export_log.txt", "log");
    for (const fs::path& entry : {teamFolder / "docs", left, inner, inner / "export_log.txt"})
    {
        ASSERT_EQ(::chown(entry.c_str(), entry == teamFolder / "docs" ? nobody : 0, team), 0) << entry;
        ASSERT_EQ(::chmod(entry.c_str(), fs::is_directory(entry) ? 02755 : 0644), 0) << entry;
    }
    const ScopedSetting documents("WIREBENCH_DOCUMENTS_DIR", teamFolder / "docs");

    wb::platform::PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(left, problem);
    ASSERT_TRUE(held.valid()) << problem.describe();
    std::string line;
    {
        wbtest::ActingAs user(nobody, nogroup, {team});
        ASSERT_TRUE(user.ok());
        line = wb::platform::notYoursToWrite(held);
    }
    const std::string lead = "give it back with sudo ";
    const std::size_t at = line.find(lead);
    ASSERT_NE(at, std::string::npos) << line;
    const std::string command = line.substr(at + lead.size());
    EXPECT_EQ(command, "chown -R nobody '" + left.string() + "'");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const fs::path& entry : {left, inner, inner / "export_log.txt"})
    {
        struct stat status = {};
        ASSERT_EQ(::lstat(entry.c_str(), &status), 0) << entry;
        EXPECT_EQ(status.st_uid, nobody) << entry;
        EXPECT_EQ(status.st_gid, team) << entry;
    }
}

// A file of another user's that the user may not write is named with its owner, and whether the user
// may remove it: in a folder of the user's own they may; in a sticky folder of root's they may not,
// and are told the way round: its owner, root too, gives it back or removes it, or another name.
TEST(FolderOwner, AFileOfAnotherUsersIsNamedWithItsOwnerAndWhetherTheUserMayRemoveIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of several owners need root";
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const struct
    {
        const char* folder;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner;
        std::string line;
    } cases[] = {
        {"mine", nobody, 0755, 0, "it belongs to root, and nobody may not write it, but may remove it"},
        {"shared", 0, 0777, teammate, "it belongs to user 4242, and nobody may not write it, but may remove it"},
        {"sticky", 0, 01777, 0,
         "it belongs to root, and nobody may not write it: ask root to give it back (chown) or to remove it, or save "
         "it under another name"},
        {"sticky-mine", nobody, 01777, 0, "it belongs to root, and nobody may not write it, but may remove it"},
        {"theirs", 0, 0755, 0,
         "it belongs to root, and nobody may not write it: ask root to give it back (chown) or to remove it, or save "
         "it under another name"},
        {"team", 0, 01770, teammate,
         "it belongs to user 4242, and nobody may not write it: ask user 4242 to let nobody write it or to remove "
         "it, or save it under another name"},
        {"own-file", nobody, 0755, nobody, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const fs::path folder = temp / c.folder;
        ASSERT_NO_FATAL_FAILURE(makeFolder(folder, c.folderOwner, c.folderMode));
        temp.write(std::string(c.folder) + "/song.wirebench", "earlier");
        ASSERT_EQ(::chown((folder / "song.wirebench").c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod((folder / "song.wirebench").c_str(), 0444), 0);
        wb::platform::PathProblem problem;
        const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
        ASSERT_TRUE(held.valid()) << problem.describe();
        struct stat entry = {};
        ASSERT_TRUE(held.entryStatus("song.wirebench", entry));
        wbtest::ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        EXPECT_EQ(wb::platform::fileNotYoursToWrite(held, entry), c.line);
    }
}
