// The lock files that runs take turns at, through the real program: a wait says which lock file
// it waits for and ends at its bound; a lock file that cannot be taken is named, and a run then
// changes nothing it was to guard.

#include "ExportSupport.h"
#include "RecorderDocument.h"
#include "platform/FileLock.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using wb::platform::FileLock;

namespace lockfilestest
{
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// What another run holds, taken as a run takes it: from its folder held open.
void holdLock(FileLock& lock, const fs::path& file, FileLock::Users users)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = wb::platform::Folder::open(file.parent_path(), problem);
    ASSERT_TRUE(folder.valid()) << problem.describe();
    std::string error;
    ASSERT_TRUE(lock.lock(folder, file.filename().string(), users, std::chrono::milliseconds(0), error)) << error;
}
} // namespace lockfilestest

using namespace lockfilestest;

TEST(LockFiles, ASettingsLockHeldPastItsBoundIsSaidOnceAndTheRunGoesOnWithoutWritingTheSettings)
{
    wbtest::CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--save-as", "d.wirebench"}).exitCode, 0);
    const fs::path settings = cli.folder() / "data" / "Wirebench" / "Wirebench16.settings.xml";
    const std::string before = exporttest::readFile(settings);
    const std::string lockFile = settings.string() + ".lock";

    auto other = std::make_unique<FileLock>();
    ASSERT_NO_FATAL_FAILURE(holdLock(*other, lockFile, FileLock::Users::thisUserOnly));
    // Two documents opened and the end of the run: three write-backs, one wait.
    const auto run = cli.start({"--load", "d.wirebench", "--load", "d.wirebench"});
    const std::string notWritten = "The settings are not written in this run: the lock file " + lockFile +
                                   " is held by another run for longer than 5 s.\n";
    rendertest::waitForOutput(cli, notWritten);
    other.reset(); // a run that waited without a bound ends now, and says nothing of it
    const wbtest::CliResult result = cli.finish(run);

    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(count(result.out, "Loading file: done.\n"), 2u) << result.out;
    EXPECT_EQ(
        count(result.out, "Waiting for the settings lock " + lockFile + ", held by another run (at most 5 s)...\n"), 1u)
        << result.out;
    EXPECT_EQ(count(result.out, notWritten), 1u) << result.out;
    EXPECT_EQ(exporttest::readFile(settings), before);
}

// A settings lock with a second name may be any file of the user's: the run names it, changes neither
// its mode nor the settings, and goes on.
TEST(LockFiles, ASettingsLockThatIsAHardLinkIsNamedAndNeitherItNorTheSettingsChange)
{
    wbtest::CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--save-as", "d.wirebench"}).exitCode, 0);
    const fs::path settings = cli.folder() / "data" / "Wirebench" / "Wirebench16.settings.xml";
    const std::string before = exporttest::readFile(settings);
    const fs::path lockFile = settings.string() + ".lock";
    const fs::path other = cli.folder() / "other.conf";
    cli.folder().write("other.conf", "another file of the user's\n");
    fs::permissions(other, fs::perms(0644));
    fs::remove(lockFile);
    fs::create_hard_link(other, lockFile);

    const wbtest::CliResult result = cli.run({"--load", "d.wirebench"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(count(result.out, "Loading file: done.\n"), 1u) << result.out;
    EXPECT_EQ(count(result.out, "The settings are not written in this run: the lock file " + lockFile.string() +
                                    " is a hard link (one of 2 names of a file), which is not taken.\n"),
              1u)
        << result.out;
    EXPECT_EQ(static_cast<unsigned>(fs::status(other).permissions()) & 07777u, 0644u);
    EXPECT_EQ(exporttest::readFile(other), "another file of the user's\n");
    EXPECT_EQ(exporttest::readFile(settings), before);
}

TEST(LockFiles, AnExportWaitingForTheFolderNamesTheLockFile)
{
    ExportFolder fx;
    fx.makeSong();
    const fs::path lockFile = fx.vst3() / ".wirebench-export.lock";
    auto other = std::make_unique<FileLock>();
    ASSERT_NO_FATAL_FAILURE(holdLock(*other, lockFile, FileLock::Users::any));
    const auto run =
        fx.cli.start({"Song.wirebench", "--autosavevst3"}, {}, {"WIREBENCH_VST3_DIR=" + fx.vst3().string()});
    const std::string waiting = "Waiting for another export into " + fx.vst3().string() + " to finish... (a run of " +
                                wb::platform::shownUserName(::geteuid()) + "'s, as its lock tells, holds " +
                                lockFile.string() + "; at most 60 s)\n";
    const std::string out = rendertest::waitForOutput(fx.cli, waiting);
    EXPECT_NE(out.find(waiting), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(fx.bundle()));

    other.reset();
    const wbtest::CliResult result = fx.cli.finish(run);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(fs::is_regular_file(fx.bundle() / "Resources" / "dsp.wb.xml"));
}

// Anything but a regular file of one name at the lock file's name stops every export into the
// folder: it is named, and nothing is exported. Another user's there, in a sticky folder every user
// may write, is named with its owner and who alone may remove it.
TEST(LockFiles, AnExportLockFileThatCannotBeTakenIsNamedAndNothingIsExported)
{
    const auto fifo = [](const fs::path& file) { return ::mkfifo(file.c_str(), 0666) == 0; };
    const auto link = [](const fs::path& file)
    {
        fs::create_symlink(file.parent_path() / "elsewhere", file);
        return true;
    };
    const struct
    {
        const char* name;
        std::function<bool(const fs::path& lockFile)> make;
        const char* reason;
        bool strangers; // the stranger's, in a 1777 folder, and a user's export
    } cases[] = {
        {"a FIFO", fifo, " is not a regular file", false},
        {"a folder", [](const fs::path& file) { return fs::create_directory(file); }, ": Is a directory", false},
        {"a link", link, "", false},
        {"a hard link",
         [](const fs::path& file)
         {
             std::ofstream(file.parent_path() / "notes.txt") << "kept";
             fs::create_hard_link(file.parent_path() / "notes.txt", file);
             return true;
         },
         " is a hard link (one of 2 names of a file), which is not taken. Nothing was exported.", false},
        {"a stranger's FIFO", fifo,
         " is a FIFO of nobody's, not a lock file an export takes, and no export into this folder runs while it is "
         "there: only nobody or root may remove it from this sticky folder. Nothing was exported.",
         true},
        {"a stranger's link", link,
         " is a symbolic link of nobody's, not a lock file an export takes, and no export into this folder runs "
         "while it is there: only nobody or root may remove it from this sticky folder. Nothing was exported.",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.strangers && ::geteuid() != 0)
            continue; // another user's entry needs root to make
        ExportFolder fx;
        fx.makeSong();
        const fs::path lockFile = fx.vst3() / ".wirebench-export.lock";
        ASSERT_TRUE(c.make(lockFile));
        std::vector<std::string> environment{"WIREBENCH_VST3_DIR=" + fx.vst3().string()};
        if (c.strangers)
        {
            constexpr uid_t user = 4242;
            ASSERT_EQ(::lchown(lockFile.c_str(), wbtest::nobody, wbtest::nobody), 0);
            ASSERT_EQ(::chmod(fx.vst3().c_str(), 01777), 0);
            ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
            const fs::path documents = fx.cli.folder() / "user-documents";
            fs::create_directories(documents);
            ASSERT_EQ(::chown(documents.c_str(), user, user), 0);
            environment.push_back("WIREBENCH_DOCUMENTS_DIR=" + documents.string());
            fx.cli.runAs(user, user);
        }
        const wbtest::CliResult result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, environment);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find("\"cmd\":\"export-plugin\",\"ok\":false"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(lockFile.string() + c.reason), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(fx.bundle().parent_path()));
        EXPECT_FALSE(fs::exists(fx.component().parent_path()));
        EXPECT_FALSE(fs::exists(fx.vst3() / "elsewhere"));
    }
}

// One user exports at umask 077 into a folder their team's group may write; another member's
// export into it later takes the lock the first one left.
TEST(LockFiles, AnExportLockMadeAtAPrivateUmaskIsTakenByTheNextUsersExport)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "exports of two users need root";
    constexpr gid_t team = 4250;
    ExportFolder fx;
    fx.makeSong("First.wirebench");
    fx.makeSong("Second.wirebench", {{"vst_dll_name", "Other Synth.dll"}});
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(fx.vst3().c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(fx.vst3().c_str(), 0770), 0);
    const struct
    {
        uid_t user;
        mode_t umask;
        const char* document;
    } turns[] = {{65534, 077, "First.wirebench"}, {4242, 022, "Second.wirebench"}};
    for (const auto& turn : turns)
    {
        SCOPED_TRACE(turn.user);
        ASSERT_EQ(::chmod((fx.cli.folder() / turn.document).c_str(), 0644), 0);
        // Each user's own documents folder.
        const fs::path documents = fx.cli.folder() / ("documents-" + std::to_string(turn.user));
        fs::create_directories(documents);
        ASSERT_EQ(::chown(documents.c_str(), turn.user, turn.user), 0);
        fx.cli.runAs(turn.user, team);
        const wbtest::ScopedUmask mask(turn.umask);
        const wbtest::CliResult result =
            fx.cli.run({turn.document, "--autosavevst3"}, {},
                       {"WIREBENCH_VST3_DIR=" + fx.vst3().string(), "WIREBENCH_DOCUMENTS_DIR=" + documents.string()});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find("\"cmd\":\"export-plugin\",\"ok\":true"), std::string::npos) << result.out;
        struct stat lock = {};
        ASSERT_EQ(::stat((fx.vst3() / ".wirebench-export.lock").c_str(), &lock), 0);
        EXPECT_EQ(lock.st_uid, 65534u);
        EXPECT_EQ(lock.st_gid, team);
        EXPECT_EQ(lock.st_mode & 0777, 0660u); // the team may write the folder, and so the lock
    }
    EXPECT_TRUE(fs::is_regular_file(fx.vst3() / "Other Synth.vst3" / "Contents" / "Resources" / "dsp.wb.xml"));
}

// Another account's export lock in a VST3 folder every user may reach and write (the user's own
// hand-over folder, 0777, root's, or a sticky one), left by that account's export: a regular file
// of one name that this run may open for writing is taken as the lock, and stays as it was; one it
// may not write is refused, naming its owner and who may remove it, and nothing is exported.
TEST(LockFiles, AnotherAccountsExportLockIsTakenWhereItMayBeWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's lock file is made as root";
    constexpr uid_t user = 4242;
    constexpr uid_t other = 65534;
    const std::string otherName = wb::platform::shownUserName(other);
    const struct
    {
        const char* name;
        uid_t runAs; // 0: root
        mode_t folder;
        mode_t lock;
        const char* refusal; // null: exported
    } cases[] = {
        {"a user's export into the user's own 0777 folder", user, 0777, 0666, nullptr},
        {"root's export into its 0777 folder", 0, 0777, 0666, nullptr},
        {"a user's export into a sticky folder", user, 01777, 0666, nullptr},
        {"a lock the user may not write, in the user's 0777 folder", user, 0777, 0644,
         ": Permission denied (it is nobody's, and only a user who may write it takes it: nobody's next export lets "
         "those who may write this folder write it, or it may be removed while no export runs). Nothing was "
         "exported."},
        {"a lock the user may not write, in a sticky folder", user, 01777, 0644,
         "only nobody or root may remove it from this sticky folder, while no export runs). Nothing was exported."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        const uid_t folderOwner = c.folder == 01777 ? 0 : c.runAs;
        ASSERT_EQ(::chown(fx.vst3().c_str(), folderOwner, folderOwner), 0);
        ASSERT_EQ(::chmod(fx.vst3().c_str(), c.folder), 0);
        const fs::path lockFile = fx.vst3() / ".wirebench-export.lock";
        std::ofstream(lockFile) << "theirs";
        ASSERT_EQ(::chown(lockFile.c_str(), other, other), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), c.lock), 0);
        const fs::path home = fx.cli.folder() / "home";
        fs::create_directories(home / "documents");
        for (const fs::path& folder : {home, home / "documents"})
            ASSERT_EQ(::chown(folder.c_str(), c.runAs, c.runAs), 0);
        if (c.runAs != 0)
            fx.cli.runAs(c.runAs, c.runAs);
        const wbtest::CliResult result = fx.cli.run(
            {"Song.wirebench", "--autosavevst3"}, {},
            {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
             "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string(), "WIREBENCH_VST3_DIR=" + fx.vst3().string()});
        if (c.refusal)
        {
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_NE(result.out.find("\"cmd\":\"export-plugin\",\"ok\":false"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("Can't export into " + fx.vst3().string() + ": cannot open the lock file " +
                                      lockFile.string() + " for writing"),
                      std::string::npos)
                << result.out;
            EXPECT_NE(result.out.find(c.refusal), std::string::npos) << result.out;
            EXPECT_FALSE(fs::exists(fx.bundle().parent_path()));
            EXPECT_FALSE(fs::exists(fx.component().parent_path()));
        }
        else
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_NE(result.out.find("\"cmd\":\"export-plugin\",\"ok\":true"), std::string::npos) << result.out;
            EXPECT_TRUE(fs::is_regular_file(fx.bundle() / "Resources" / "dsp.wb.xml"));
        }
        EXPECT_EQ(result.out.find("Waiting for another export"), std::string::npos) << result.out;
        // Never written, only locked.
        struct stat status = {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, other);
        EXPECT_EQ(status.st_mode & 07777, c.lock);
        EXPECT_EQ(exporttest::readFile(lockFile), "theirs");
    }
}
