// Exports of two users into folders they share, through the real program: what a teammate's export
// makes in the other's folder (a JUCE project, presets folders) stays one the folder's owner may
// list and remove, as the bundles do; and a teammate opens the export lock of a team folder for
// writing, as a write lock needs.

#include "ExportSupport.h"
#include "PausedRun.h"

#include "platform/FolderOwner.h"

#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/ImmutableFlag.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;

namespace teamexportstest
{
constexpr uid_t owner = 4242;
constexpr uid_t teammate = 4343;
constexpr gid_t team = 4300;
const std::string okLine = "\"cmd\":\"export-plugin\",\"ok\":true";

// The run's folders of `user`'s own, and the environment naming them with the shared documents and
// VST3 folders.
std::vector<std::string> environmentOf(const ExportFolder& fx, uid_t user, const fs::path& documents,
                                       const fs::path& vst3)
{
    const fs::path home = fx.cli.folder() / ("home-" + std::to_string(user));
    for (const fs::path& folder : {home, home / "data"})
    {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), user, user), 0) << folder;
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
    }
    return {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
            "WIREBENCH_DOCUMENTS_DIR=" + documents.string(), "WIREBENCH_VST3_DIR=" + vst3.string()};
}

// One container around an Oscillator, exported as `name`.
void makeSong(const ExportFolder& fx, const std::string& file, const std::string& name)
{
    ASSERT_NO_FATAL_FAILURE(fx.makeSong(file, {{"vst_dll_name", name + ".dll"}}));
    ASSERT_EQ(::chmod((fx.cli.folder() / file).c_str(), 0644), 0);
}

// A folder of the user's own shared with one teammate the usual way (a named-user ACL, and the
// same as default ACL), with the documents and VST3 folders of both in it.
struct SharedFolder
{
    fs::path shared, documents, vst3;
};

void shareWithTeammate(const ExportFolder& fx, SharedFolder& folders)
{
    folders.shared = fx.cli.folder() / "nu";
    folders.documents = folders.shared / "docs";
    folders.vst3 = folders.shared / "VST3";
    fs::create_directory(folders.shared);
    ASSERT_EQ(::chown(folders.shared.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(folders.shared.c_str(), 0700), 0);
    ASSERT_TRUE(wbtest::setAcl(folders.shared, "u::rwx,u:4343:rwx,g::---,m::rwx,o::---"));
    ASSERT_TRUE(wbtest::setAcl(folders.shared, "u::rwx,u:4343:rwx,g::---,m::rwx,o::---", true));
    for (const fs::path& folder : {folders.documents, folders.vst3})
    {
        fs::create_directory(folder); // takes the shared folder's default ACL
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    }
}

// How many exports of the run answered ok.
std::size_t exportsDone(const std::string& out)
{
    std::size_t ok = 0;
    for (std::size_t at = out.find(okLine); at != std::string::npos; at = out.find(okLine, at + 1))
        ++ok;
    return ok;
}

// Every entry below `top` (links aside) the owner may not use: list, enter and write a folder, read
// a file. The skins are copies, made as cp makes them (the factory's modes under the default ACL):
// the owner lists and reads them.
std::vector<std::string> closedToTheOwner(const fs::path& top)
{
    const auto copied = [](const fs::path& entry)
    {
        for (const fs::path& part : entry)
            if (part == "skins")
                return true;
        return false;
    };
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (!entry.is_symlink())
            entries.push_back(entry.path());
    EXPECT_FALSE(entries.empty());
    std::vector<std::string> closed;
    const wbtest::ActingAs user(owner, owner, {owner});
    EXPECT_TRUE(user.ok());
    for (const fs::path& entry : entries)
    {
        const bool folder = fs::is_directory(fs::symlink_status(entry));
        const int use = !folder ? R_OK : copied(fs::relative(entry, top)) ? R_OK | X_OK : R_OK | W_OK | X_OK;
        if (::faccessat(AT_FDCWD, entry.c_str(), use, AT_EACCESS) != 0)
            closed.push_back(fs::relative(entry, top).string());
    }
    return closed;
}

// The teammate's exports (the VST3 bundle and the JUCE project), after the user's own, after the
// user's program ran there once (installing the skins), before any run of the user's, or into a
// project folder of the user's, leave every folder the user may list, enter and write, and every
// file the user may read; the user removes the teammate's JUCE project and presets folders whole,
// and the user's own exports go on working there.
TEST(TeamExports, ATeammatesProjectAndPresetsInASharedFolderAreTheOwnersToListAndRemove)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    enum class OwnersRun
    {
        exports,
        start,
        none,
    };
    const struct
    {
        const char* name;
        OwnersRun first;
        const char* projectFolder; // below the shared folder: the teammate's document lies in its WB_Project
    } cases[] = {
        {"after the owner's own exports", OwnersRun::exports, nullptr},
        {"after the owner's program ran there once", OwnersRun::start, nullptr},
        {"before any run of the owner's", OwnersRun::none, nullptr},
        {"into a project folder of the owner's", OwnersRun::start, "proj"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wbtest::ScopedUmask mask(022);
        ExportFolder fx;
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "asynth.wirebench", "A Synth"));
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "bsynth.wirebench", "B Synth"));
        SharedFolder folders;
        ASSERT_NO_FATAL_FAILURE(shareWithTeammate(fx, folders));
        const fs::path& documents = folders.documents;
        fs::path teammatesDocument = fx.cli.folder() / "bsynth.wirebench";
        fs::path project = documents / "Wirebench Projects" / "JUCE_Export" / "bsynth";
        if (c.projectFolder)
        {
            project = folders.shared / c.projectFolder;
            for (const fs::path& folder : {project, project / "WB_Project"})
            {
                fs::create_directory(folder);
                ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
            }
            fs::rename(teammatesDocument, project / "WB_Project" / "bsynth.wirebench");
            teammatesDocument = project / "WB_Project" / "bsynth.wirebench";
            ASSERT_EQ(::chown(teammatesDocument.c_str(), teammate, teammate), 0);
        }

        const auto exportAs = [&](uid_t user, const fs::path& document)
        {
            fx.cli.runAs(user, user);
            const auto result = fx.cli.run({document.string(), "--autosavevst3", "--autosavejuce"}, {},
                                           environmentOf(fx, user, documents, folders.vst3));
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_EQ(exportsDone(result.out), 2u) << result.out;
        };
        if (c.first == OwnersRun::exports)
            exportAs(owner, fx.cli.folder() / "asynth.wirebench");
        else if (c.first == OwnersRun::start)
        {
            fx.cli.runAs(owner, owner);
            const auto started = fx.cli.run({"--new"}, {}, environmentOf(fx, owner, documents, folders.vst3));
            ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
            ASSERT_TRUE(fs::is_directory(documents / "Wirebench Projects"));
        }
        exportAs(teammate, teammatesDocument);

        const fs::path presets = documents / "VST3 Presets" / "Wirebench" / "B Synth";
        const fs::path auPresets =
            documents / "Wirebench Projects" / "Mac Export" / "Presets" / "Wirebench" / "B Synth";
        for (const fs::path& made : {project / "Resources", project / "Source", project / "pipelines", presets})
            ASSERT_TRUE(fs::is_directory(made)) << made;
        ASSERT_TRUE(fs::is_regular_file(project / "CMakeLists.txt"));
        EXPECT_EQ(closedToTheOwner(folders.shared), std::vector<std::string>{});
        exportAs(owner, fx.cli.folder() / "asynth.wirebench");
        {
            const wbtest::ActingAs user(owner, owner, {owner});
            ASSERT_TRUE(user.ok());
            for (const fs::path& tree : {project, presets, auPresets})
            {
                std::error_code error;
                fs::remove_all(tree, error);
                EXPECT_FALSE(error) << tree << ": " << error.message();
                EXPECT_FALSE(fs::exists(fs::symlink_status(tree))) << tree;
            }
        }
    }
}

// A user's folder shared with one teammate (shareWithTeammate), each with a document of their own.
class SharedWithTeammate : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as two users needs root";
        if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "asynth.wirebench", "A Synth"));
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "bsynth.wirebench", "B Synth"));
        ASSERT_NO_FATAL_FAILURE(shareWithTeammate(fx, folders));
    }

    // Runs the program as `user` on `document`, with their own folders and the shared ones.
    wbtest::CliResult exportAs(uid_t user, const char* document)
    {
        fx.cli.runAs(user, user);
        return fx.cli.run({document, "--autosavevst3"}, {}, environmentOf(fx, user, folders.documents, folders.vst3));
    }

    const wbtest::ScopedUmask mask{022};
    ExportFolder fx;
    SharedFolder folders;
};

// The teammate's export fails part-way, at a bundle folder of the VST3 folder it may not enter:
// what it made in the user's folder before (the projects folder, its skins, "Mac Export") is the
// user's to list, enter and write all the same.
TEST_F(SharedWithTeammate, WhatAFailedExportOfATeammatesMadeStaysTheOwnersToUse)
{
    const fs::path closedBundle = folders.vst3 / "B Synth.vst3";
    fs::create_directory(closedBundle);
    ASSERT_EQ(::chmod(closedBundle.c_str(), 0700), 0);

    const auto result = exportAs(teammate, "bsynth.wirebench");
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(exportsDone(result.out), 0u) << result.out;
    ASSERT_TRUE(fs::is_directory(folders.documents / "Wirebench Projects" / "Mac Export")) << result.out;
    EXPECT_EQ(closedToTheOwner(folders.documents), std::vector<std::string>{});
}

// A projects folder a teammate's run of an earlier release left in the user's shared folder, without
// an entry for the user: the user's export says it is the teammate's and that the user may not even
// enter it, rather than that a folder in it cannot be made.
TEST_F(SharedWithTeammate, AProjectsFolderTheOwnerMayNotEnterIsNamedWithItsOwner)
{
    const fs::path projects = folders.documents / "Wirebench Projects";
    fs::create_directory(projects);
    ASSERT_EQ(::chown(projects.c_str(), teammate, teammate), 0);
    ASSERT_TRUE(wbtest::setAcl(projects, "u::rwx,g::rwx,o::---"));

    const auto result = exportAs(owner, "asynth.wirebench");
    EXPECT_EQ(result.exitCode, 1) << result.out;
    const std::string user = wb::platform::shownUserName(owner);
    const std::string other = wb::platform::shownUserName(teammate);
    EXPECT_NE(result.out.find("Can't create the folder " + (projects / "Mac Export").string() +
                              " : Permission denied; " + projects.string() + " belongs to " + other + ", and " + user +
                              " may not enter it: ask " + other + " or root to give it to " + user + " or to let " +
                              user + " enter it, or name a folder " + user + " may write in WIREBENCH_DOCUMENTS_DIR\n"),
              std::string::npos)
        << result.out;
}

// The team's VST3 folder (root's, the team's group may write it, set-group-ID): the export lock one
// teammate's export makes at umask 022 is the team's to read and write (no one else's), and the
// other teammate's export opens it for writing.
TEST(TeamExports, ATeammateOpensTheExportLockOfATeamFolderForWriting)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    const fs::path strace = "/usr/bin/strace";
    if (!fs::exists(strace))
        GTEST_SKIP() << "strace is not installed";
    const wbtest::ScopedUmask mask(022);
    ExportFolder fx;
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "asynth.wirebench", "A Synth"));
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "bsynth.wirebench", "B Synth"));
    const fs::path vst3 = fx.cli.folder() / "team-vst3";
    fs::create_directory(vst3);
    ASSERT_EQ(::chown(vst3.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(vst3.c_str(), 02770), 0);
    const fs::path lock = vst3 / ".wirebench-export.lock";

    fx.cli.runAs(owner, team);
    const auto first =
        fx.cli.run({"asynth.wirebench", "--autosavevst3"}, {},
                   environmentOf(fx, owner, fx.cli.folder() / ("home-" + std::to_string(owner)) / "docs", vst3));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    struct stat status = {};
    ASSERT_EQ(::lstat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, team);
    EXPECT_EQ(status.st_mode & 07777, 0660u);

    const fs::path home = fx.cli.folder() / ("home-" + std::to_string(teammate));
    const std::vector<std::string> environment = environmentOf(fx, teammate, home / "docs", vst3);
    const fs::path log = home / "trace.txt"; // where the teammate may write
    fx.cli.useBinary(strace);
    fx.cli.runAs(teammate, team);
    const auto second =
        fx.cli.run({"-f", "-y", "-qq", "-e", "trace=openat", "-o", log.string(), "-E", "ASAN_OPTIONS=detect_leaks=0",
                    WB_CLI_BINARY, (fx.cli.folder() / "bsynth.wirebench").string(), "--autosavevst3"},
                   {}, environment);
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find(okLine), std::string::npos) << second.out;
    std::vector<std::string> opens;
    std::ifstream lines(log);
    const std::regex opened("openat\\(\\d+<" +
                            std::regex_replace(vst3.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            ">, \"\\.wirebench-export\\.lock\", ([A-Z_|]+).*= \\d+");
    for (std::string line; std::getline(lines, line);)
        if (std::smatch match; std::regex_search(line, match, opened))
            opens.push_back(match[1].str());
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].rfind("O_RDWR", 0), 0u) << opens[0];
}
// Once the teammate's plug-in is in place, a file of it that cannot be given the owner's entry
// fails nothing that was done: the export answers ok, and a line names what could not be given.
TEST_F(SharedWithTeammate, ATreeThatCannotBeHandedOverOnceInPlaceIsSaidAndTheExportStands)
{
    const fs::path bundle = folders.vst3 / "B Synth.vst3";
    const fs::path plist = bundle / "Contents" / "Info.plist";
    signaltest::PausedRun held("rename", bundle);
    std::vector<std::string> environment = held.environment();
    for (const std::string& entry : environmentOf(fx, teammate, folders.documents, folders.vst3))
        environment.push_back(entry);
    fx.cli.runAs(teammate, teammate);
    const wbtest::CliRunner::Started run = fx.cli.start({"bsynth.wirebench", "--autosavevst3"}, {}, environment);
    ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).err;
    // Held just after its Contents went in place: a file there without the owner's entry yet, which
    // no one may give one.
    ASSERT_TRUE(wbtest::setAcl(plist, "u::rw-,g::r--,o::r--"));
    wbtest::ImmutableFlag immutable(plist);
    const bool marked = immutable.set();
    held.resume();
    const wbtest::CliResult result = fx.cli.finish(run);
    if (!marked)
        GTEST_SKIP() << "this file system keeps no immutable flag";

    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(exportsDone(result.out), 1u) << result.out;
    EXPECT_NE(result.out.find("its folder's owner : Operation not permitted"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("The plugin was exported all the same."), std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / "Resources" / "dsp.wb.xml"));
}

} // namespace teamexportstest
