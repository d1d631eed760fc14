// The skins the program installs in the user's documents on first start, how
// later starts treat the user's own edits, and a stranger's folders at the
// names the install picks.

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
const fs::path buildsGlobalTxt =
    fs::path(WB_CLI_BINARY).parent_path() / "Resources" / "skins" / "default" / "global.txt";

struct UserSkins
{
    CliRunner cli;
    std::string projectFile(const std::string& name) const { return "documents/Wirebench Projects/" + name; }
    std::string read(const std::string& name) const { return cli.folder().read(projectFile(name)); }
    void write(const std::string& name, const std::string& text) const { cli.folder().write(projectFile(name), text); }
};

bool answeredOk(const wbtest::CliResult& result)
{
    const auto objects = wbtest::jsonLines(result.out);
    return objects.size() == 1 && objects[0]["ok"].boolean;
}
} // namespace

TEST(SkinsInstall, TheFirstStartInstallsTheDefaultSkin)
{
    UserSkins user;
    const auto result = user.cli.run({"--new"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    EXPECT_EQ(user.read(".resource_version"), "109");
    const std::string installed = wbtest::fileBytes(buildsGlobalTxt);
    ASSERT_NE(installed.find("FONT_CATEGORY"), std::string::npos);
    EXPECT_EQ(user.read("skins/default/global.txt"), installed);
}

// Another user made a folder first at a name the skins install picks, in a folder every user may
// reach and write: the projects folder, holding this version's skins, or the default skin in the
// user's own skins folder. Neither is entered nor read: each is named with its owner, and the run
// goes on without the skins.
TEST(SkinsInstall, AStrangersFolderAtANameTheInstallPicksIsNeitherEnteredNorRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folders need root to make";
    const struct
    {
        const char* name;
        const char* planted; // the stranger's folder, in the projects folder's folder
        const char* line;    // what names it, before its path
    } cases[] = {
        {"the projects folder", "Wirebench Projects", "The skins could not be installed: "},
        {"the default skin", "Wirebench Projects/skins/default", "Error: the skins could not be installed: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserSkins user;
        const fs::path documents = user.cli.documentsDir();
        const fs::path project = documents / "Wirebench Projects";
        fs::create_directories(project / "skins" / "default");
        user.write(".resource_version", "109");
        user.write("skins/default/global.txt", "FONT_CATEGORY planted\n");
        ASSERT_EQ(::chmod(user.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(documents.c_str(), 01777), 0);
        ASSERT_EQ(::chmod((project / "skins").c_str(), 0777), 0);
        const fs::path planted = documents / c.planted;
        ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
        for (const auto& entry : fs::recursive_directory_iterator(planted))
            ASSERT_EQ(::chown(entry.path().c_str(), wbtest::nobody, wbtest::nobody), 0);
        ASSERT_EQ(::chown(planted.c_str(), wbtest::nobody, wbtest::nobody), 0);
        if (planted != project)
        {
            // An install is due, into a default skin the stranger left empty.
            fs::remove(project / ".resource_version");
            fs::remove(planted / "global.txt");
        }

        const auto result = user.cli.run({"--new"});
        EXPECT_TRUE(answeredOk(result)) << result.out;
        EXPECT_NE(result.out.find(c.line + planted.string() + ": it belongs to nobody, and its folder \"" +
                                  planted.parent_path().string() + "\" may be reached and written by every user"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("The skins are missing from " + (project / "skins").string() +
                                  "/, since they could not be installed there."),
                  std::string::npos)
            << result.out;
        if (planted == project)
        {
            EXPECT_EQ(wbtest::namesIn(project), (std::set<std::string>{".resource_version", "skins"}));
            EXPECT_EQ(user.read("skins/default/global.txt"), "FONT_CATEGORY planted\n");
        }
        else
            EXPECT_EQ(wbtest::namesIn(planted), std::set<std::string>{});
    }
}

TEST(SkinsInstall, TheUsersEditsSurviveLaterStartsAndANewVersion)
{
    UserSkins user;
    ASSERT_EQ(user.cli.run({"--new"}).exitCode, 0);
    user.write("skins/default/global.txt", "FONT_CATEGORY mine\n");

    EXPECT_EQ(user.cli.run({"--new"}).exitCode, 0);
    EXPECT_EQ(user.read("skins/default/global.txt"), "FONT_CATEGORY mine\n");

    user.write(".resource_version", "108");
    const auto result = user.cli.run({"--new"});
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_EQ(user.read("skins/default/global.txt"), "FONT_CATEGORY mine\n");
    EXPECT_EQ(user.read(".resource_version"), "109");
}

TEST(SkinsInstall, ADocumentsFolderThatIsAFileDoesNotStopTheRun)
{
    UserSkins user;
    fs::remove_all(user.cli.documentsDir());
    user.cli.folder().write("documents", "not a folder");
    ASSERT_TRUE(fs::is_regular_file(user.cli.documentsDir()));
    const auto result = user.cli.run({"--new"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(answeredOk(result)) << result.out;
    // The consequence follows the cause; re-installing the program would not help.
    EXPECT_NE(result.out.find("The skins could not be installed: " + user.cli.documentsDir() +
                              ": not a folder\nThe skins are missing from " + user.cli.documentsDir() +
                              "/Wirebench Projects/skins/, since they could not be installed there.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("re-install"), std::string::npos) << result.out;
    // A run that goes on without the skins has no error to tell.
    EXPECT_EQ(result.out.find("Error:"), std::string::npos) << result.out;
}

// Someone who may write the documents folder (the run is root's, under sudo keeping HOME) planted
// links to root's own file and folder: a plain start follows neither, writes through neither and
// names each; the run goes on without the skins.
TEST(SkinsInstall, LinksOfAnotherUserInTheProjectFolderAreNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    UserSkins user;
    const fs::path project = fs::path(user.cli.documentsDir()) / "Wirebench Projects";
    user.cli.folder().write("victim/file", "precious");
    fs::create_directories(user.cli.folder() / "victim/folder");
    fs::create_directories(project);
    const std::pair<const char*, const char*> links[] = {{".resource_version", "victim/file"},
                                                         {"skins", "victim/folder"}};
    for (const auto& [name, target] : links)
    {
        ASSERT_EQ(::symlink((user.cli.folder() / target).c_str(), (project / name).c_str()), 0);
        ASSERT_EQ(::lchown((project / name).c_str(), 65534, 65534), 0);
    }

    const auto result = user.cli.run({"--new"});
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_EQ(user.cli.folder().read("victim/file"), "precious");
    EXPECT_TRUE(fs::is_empty(user.cli.folder() / "victim/folder"));
    for (const auto& [name, target] : links)
    {
        EXPECT_TRUE(fs::is_symlink(project / name)) << name;
        EXPECT_NE(result.out.find("Not followed: the link " + (project / name).string() + " (to " +
                                  (user.cli.folder() / target).string() + ")"),
                  std::string::npos)
            << name << "\n"
            << result.out;
    }
}

// The version file or the module cache as a FIFO, or a link to one: the run never waits on it,
// names it once, and goes on as without the file.
TEST(SkinsInstall, AFifoAtAStartUpFileIsNamedAndTheRunGoesOn)
{
    struct Case
    {
        const char* file; // in the run's folder
        const char* line; // what names it
        bool link;
    };
    const Case cases[] = {
        {"documents/Wirebench Projects/.resource_version", "The resource version file ", false},
        {"documents/Wirebench Projects/.resource_version", "The resource version file ", true},
        {"data/Wirebench/Plugin-Cache-16.xml", "The module cache ", false},
        {"data/Wirebench/Plugin-Cache-16.xml", "The module cache ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.link ? " (a link to a FIFO)" : " (a FIFO)"));
        UserSkins user;
        ASSERT_EQ(user.cli.run({"--new"}).exitCode, 0);
        const fs::path file = user.cli.folder() / c.file;
        const fs::path fifo = c.link ? user.cli.folder() / "fifo" : file;
        ASSERT_TRUE(fs::remove(file));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (c.link)
            fs::create_symlink(fifo, file);

        const auto result = user.cli.run({"--new"});
        EXPECT_TRUE(answeredOk(result)) << result.out;
        const std::string line =
            c.line + file.string() + " cannot be read (not a regular file): it counts as missing\n";
        const auto at = result.out.find(line);
        EXPECT_NE(at, std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(line, at + 1), std::string::npos) << result.out;
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
}

// An entry of the skins folder whose status cannot be read is named and passed over; the skins
// beside it are still listed.
TEST(SkinsInstall, AnEntryOfTheSkinsFolderThatCannotBeLookedAtIsNamedAndTheOthersAreListed)
{
    UserSkins user;
    ASSERT_EQ(user.cli.run({"--new"}).exitCode, 0);
    const fs::path skins = user.cli.folder() / user.projectFile("skins");
    fs::create_symlink("itself", skins / "itself");
    fs::create_symlink("loop-b", skins / "loop-a");
    fs::create_symlink("loop-a", skins / "loop-b");

    const auto result = user.cli.run({"--new"});
    EXPECT_TRUE(answeredOk(result)) << result.out;
    for (const char* entry : {"itself", "loop-a", "loop-b"})
        EXPECT_NE(result.out.find("The skins folder entry " + (skins / entry).string() +
                                  " is passed over: its status cannot be read (Too many levels of symbolic links)\n"),
                  std::string::npos)
            << result.out;
    EXPECT_EQ(result.out.find("the skins folder could not be read"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Can't find the default skin directory"), std::string::npos) << result.out;
}

// An install that failed part way records no version: the next start, the cause gone, installs what
// is missing and records it. As root the runs are an ordinary user's, whom a read-only folder stops.
TEST(SkinsInstall, AnInstallThatFailedPartWayIsTriedAgainByTheNextStart)
{
    const struct
    {
        const char* name;
        const char* readOnly; // in the project folder, made read-only for the failing start
        const char* removed;  // from the project folder before it
    } cases[] = {
        {"a read-only skin folder", "skins/default", "skins/default/global.txt"},
        {"a read-only skins folder", "skins", "skins/default"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserSkins user;
        if (::geteuid() == 0)
        {
            // The run's folders are that user's own.
            const fs::path top = user.cli.folder().path();
            ASSERT_EQ(::chown(top.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
            for (const auto& entry : fs::recursive_directory_iterator(top))
                ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
            user.cli.runAs(65534, 65534);
        }
        ASSERT_EQ(user.cli.run({"--new"}).exitCode, 0);
        ASSERT_EQ(user.read("skins/default/global.txt"), wbtest::fileBytes(buildsGlobalTxt));
        user.write(".resource_version", "108");
        fs::remove_all(user.cli.folder() / user.projectFile(c.removed));
        const fs::path readOnly = user.cli.folder() / user.projectFile(c.readOnly);
        ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);

        const auto failed = user.cli.run({"--new"});
        ASSERT_EQ(::chmod(readOnly.c_str(), 0755), 0);
        EXPECT_TRUE(answeredOk(failed)) << failed.out;
        EXPECT_NE(failed.out.find("Error: the skins could not be installed: " +
                                  (user.cli.folder() / user.projectFile(c.removed)).string() + ": Permission denied"),
                  std::string::npos)
            << failed.out;
        EXPECT_EQ(user.read(".resource_version"), "108");

        const auto whole = user.cli.run({"--new"});
        EXPECT_TRUE(answeredOk(whole)) << whole.out;
        EXPECT_EQ(whole.out.find("Error:"), std::string::npos) << whole.out;
        EXPECT_EQ(user.read("skins/default/global.txt"), wbtest::fileBytes(buildsGlobalTxt));
        EXPECT_EQ(user.read(".resource_version"), "109");
    }
}
