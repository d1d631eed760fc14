// What a run as root makes by itself in a user's folders (sudo keeping HOME): the documents folder,
// what start-up installs there and what an export makes belong to the user, who may write them
// and export over them later; a file the user names stays as the run made it. A folder such a run
// of an earlier release left there is named with its owner and what to do.

#include "ExportSupport.h"
#include "platform/FolderOwner.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using wbtest::nobody;
using wbtest::nogroup;

namespace madeinusersfolderstest
{
// A document to export, and a home folder of the ordinary user's in the run's folder, which that
// user may reach.
class MadeInAUsersFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a run as root in another user's folders needs root";
        fx.makeSong();
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        fs::create_directories(home / "vst3");
        for (const fs::path& folder : {home, home / "vst3"})
        {
            ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        }
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    }

    ExportFolder fx;
    const fs::path home = fx.cli.folder() / "home";
};

// The environment of a run with the user's HOME and folders.
std::vector<std::string> homeEnvironment(const fs::path& home)
{
    return {"HOME=" + home.string(), "WIREBENCH_DOCUMENTS_DIR=" + (home / "Documents").string(),
            "WIREBENCH_VST3_DIR=" + (home / "vst3").string()};
}

std::string userName(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry ? entry->pw_name : "user " + std::to_string(user);
}
} // namespace madeinusersfolderstest

using namespace madeinusersfolderstest;

// Wherever the user's home lies: in a folder of root's, or in one every user may write (as /tmp),
// which neither makes root's run fail nor changes whose its outputs are.
TEST_F(MadeInAUsersFolders, WhatARunAsRootMakesThereIsTheUsersAndTheUserExportsOverIt)
{
    const fs::path shared = fx.cli.folder() / "pub";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directories(shared / "home" / "vst3");
    for (const fs::path& folder : {shared / "home", shared / "home" / "vst3"})
    {
        ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    for (const fs::path& runHome : {this->home, shared / "home"})
    {
        SCOPED_TRACE(runHome);
        fx.cli.runAs(0, 0);
        const fs::path named = runHome / "named.wirebench";

        const wbtest::CliResult root =
            fx.cli.run({"Song.wirebench", "--autosavevst3", "--save-as", named.string()}, {}, homeEnvironment(runHome));
        ASSERT_EQ(root.exitCode, 0) << root.out;
        ASSERT_NE(root.out.find("Exported OK."), std::string::npos) << root.out;

        const fs::path project = runHome / "Documents" / "Wirebench Projects";
        const fs::path macExport = project / "Mac Export";
        // What the run made by itself, of every kind: folders, installed and written files, locks.
        for (const fs::path& made :
             {runHome / "Documents", project, project / ".resource_version",
              project / "skins" / "default" / "global.txt", macExport, macExport / ".wirebench-export.lock",
              macExport / "export_log.txt", macExport / "My Synth.component" / "Contents" / "Resources" / "dsp.wb.xml",
              runHome / "vst3" / "My Synth.vst3", runHome / "vst3" / ".wirebench-export.lock",
              runHome / "vst3" / "My Synth.vst3" / "Contents" / "Info.plist"})
            EXPECT_TRUE(fs::exists(fs::symlink_status(made))) << made;
        std::vector<fs::path> madeFolders;
        for (const auto& entry : fs::recursive_directory_iterator(runHome))
        {
            struct stat status = {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
            if (entry.path() == named)
            {
                // Named by the user: as any program run that way makes it.
                EXPECT_EQ(status.st_uid, 0u);
                continue;
            }
            EXPECT_EQ(status.st_uid, nobody) << entry.path();
            EXPECT_EQ(status.st_gid, nogroup) << entry.path();
            if (S_ISDIR(status.st_mode))
                madeFolders.push_back(entry.path());
        }
        {
            wbtest::ActingAs user(nobody, nogroup);
            ASSERT_TRUE(user.ok());
            for (const fs::path& folder : madeFolders)
                EXPECT_EQ(::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS), 0) << folder;
        }

        // The user's own export of the same plug-in replaces what root's put there.
        fx.cli.runAs(nobody, nogroup);
        const wbtest::CliResult user = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, homeEnvironment(runHome));
        EXPECT_EQ(user.exitCode, 0) << user.out;
        EXPECT_NE(user.out.find("Exported OK."), std::string::npos) << user.out;
    }
}

// The user's JUCE project holds, in its resources, a link of the user's to a root-only file: a run
// as root exports the project, and the new resources, the link among them, are the user's, while
// what the link leads to stays root's alone.
TEST_F(MadeInAUsersFolders, AHandedOverTreeGivesItsLinksNotWhatTheyLeadTo)
{
    const fs::path secret = fx.cli.folder() / "secret";
    {
        std::ofstream(secret) << "root only";
    }
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const fs::path project = home / "X";
    fs::create_directories(project / "WB_Project");
    fs::create_directories(project / "Resources" / "assets");
    fx.makeSong((project / "WB_Project" / "Song.wirebench").string());
    fs::create_symlink(secret, project / "Resources" / "assets" / "notes.txt");
    for (const auto& entry : fs::recursive_directory_iterator(project))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nogroup), 0) << entry.path();
    ASSERT_EQ(::chown(project.c_str(), nobody, nogroup), 0);

    const wbtest::CliResult root =
        fx.cli.run({(project / "WB_Project" / "Song.wirebench").string(), "--autosavejuce"}, {}, homeEnvironment(home));
    ASSERT_EQ(root.exitCode, 0) << root.out;
    ASSERT_NE(root.out.find("\"cmd\":\"export-plugin\",\"ok\":true"), std::string::npos) << root.out;

    const fs::path link = project / "Resources" / "assets" / "notes.txt";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), secret);
    for (const auto& entry : fs::recursive_directory_iterator(project / "Resources"))
    {
        struct stat status = {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody) << entry.path();
    }
    struct stat status = {};
    ASSERT_EQ(::stat(secret.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// An earlier release's run as root left "Wirebench Projects" as root's: the user's run says whose
// it is and what to do, at the skins install and at the export.
TEST_F(MadeInAUsersFolders, AFolderARunAsRootLeftIsNamedWithItsOwnerAndWhatToDo)
{
    const fs::path project = home / "Documents" / "Wirebench Projects";
    fs::create_directories(project);
    ASSERT_EQ(::chown((home / "Documents").c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(project.c_str(), 0755), 0);

    fx.cli.runAs(nobody, nogroup);
    const wbtest::CliResult result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, homeEnvironment(home));
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const std::string owner = project.string() + " belongs to root (left by a run as root, as under sudo), and " +
                              userName(nobody) + " may not write it: give it back with sudo chown -R " +
                              userName(nobody) + " '" + project.string() + "'";
    EXPECT_NE(result.out.find("The skins could not be installed: " + (project / "skins").string() +
                              ": Permission denied; " + owner + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Can't create the folder " + (project / "Mac Export").string() +
                              " : Permission denied; " + owner + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(fs::directory_iterator(project), fs::directory_iterator());
}

// A folder of root's the user never had is not said to be left by a run as root: a home folder of
// root's (HOME=/ in a container run as another user) and an administrator's VST3 folder, even one
// in the user's home, are named with their owner and the setting that names another folder. A
// start that goes on without the skins has no error to tell.
TEST_F(MadeInAUsersFolders, AFolderOfRootsTheUserNeverHadIsNamedWithTheWayRound)
{
    const fs::path rootsHome = fx.cli.folder() / "roots-home";
    fs::create_directories(rootsHome);
    ASSERT_EQ(::chmod(rootsHome.c_str(), 0755), 0);
    ASSERT_EQ(::chown((home / "vst3").c_str(), 0, 0), 0);
    fs::create_directories(home / "Documents");
    ASSERT_EQ(::chown((home / "Documents").c_str(), nobody, nogroup), 0);
    const std::string user = userName(nobody);
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
        std::string line;
    } cases[] = {
        {"a home of root's",
         {"--new"},
         {"HOME=" + rootsHome.string(), "WIREBENCH_DOCUMENTS_DIR=" + (rootsHome / "Documents").string()},
         0,
         "\nThe skins could not be installed: " + (rootsHome / "Documents").string() + ": Permission denied; " +
             rootsHome.string() + " belongs to root, and " + user + " may not write it: name a folder " + user +
             " may write in WIREBENCH_DOCUMENTS_DIR\n"},
        {"an administrator's VST3 folder in the user's home",
         {"Song.wirebench", "--autosavevst3"},
         homeEnvironment(home),
         1,
         "\nCan't export into " + (home / "vst3").string() + ": cannot open the lock file " +
             (home / "vst3" / ".wirebench-export.lock").string() + ": Permission denied; " + (home / "vst3").string() +
             " belongs to root, and " + user + " may not write it: name a folder " + user +
             " may write in WIREBENCH_VST3_DIR. Nothing was exported.\n"},
    };
    fx.cli.runAs(nobody, nogroup);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wbtest::CliResult result = fx.cli.run(c.arguments, {}, c.environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("left by a run as root"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Error:"), std::string::npos) << result.out;
    }
    EXPECT_EQ(fs::directory_iterator(rootsHome), fs::directory_iterator());
    EXPECT_EQ(fs::directory_iterator(home / "vst3"), fs::directory_iterator());
}

// A stranger's component in the user's "Mac Export", a hand-over the user made at umask 000 (0777,
// not sticky): a run as root replaces it, and the line says whose the new component is (the user's,
// the folder's owner's, not root's) and that the stranger's folder and files went.
TEST_F(MadeInAUsersFolders, AStrangersComponentRootReplacesIsSaidToBeTheFolderOwnersNow)
{
    constexpr uid_t stranger = 4242;
    const fs::path project = home / "Documents" / "Wirebench Projects";
    const fs::path macExport = project / "Mac Export";
    const fs::path component = macExport / "My Synth.component";
    fs::create_directories(component / "Contents");
    for (const fs::path& folder : {home / "Documents", project, macExport})
    {
        ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
    std::ofstream(component / "Contents" / "planted.txt") << "theirs";
    for (const fs::path& entry : {component, component / "Contents", component / "Contents" / "planted.txt"})
    {
        ASSERT_EQ(::chown(entry.c_str(), stranger, stranger), 0);
        ASSERT_EQ(::chmod(entry.c_str(), fs::is_directory(entry) ? 0777 : 0666), 0);
    }
    fx.cli.runAs(0, 0);
    const wbtest::CliResult result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, homeEnvironment(home));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const std::string strangerName = wb::platform::shownUserName(stranger);
    EXPECT_NE(result.out.find(component.string() + " was " + strangerName + "'s and is now " + userName(nobody) +
                              "'s, its folder's owner's: in a folder every user may reach and write (" +
                              macExport.string() +
                              "), what another user put at a name this program picks is not "
                              "kept; " +
                              strangerName + "'s folder and the files in it were removed"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("is now root's"), std::string::npos) << result.out;
    struct stat status = {};
    ASSERT_EQ(::lstat(component.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody);
    EXPECT_FALSE(fs::exists(component / "Contents" / "planted.txt"));
    EXPECT_TRUE(fs::is_regular_file(component / "Contents" / "Resources" / "dsp.wb.xml"));
    for (const auto& entry : fs::recursive_directory_iterator(macExport))
    {
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_NE(status.st_uid, stranger) << entry.path();
    }
}
