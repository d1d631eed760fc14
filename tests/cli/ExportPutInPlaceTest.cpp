// Exports put their outputs in place whole, through the real program: exports of one plug-in at
// once leave one of them whole and answer ok only for a whole one; an export that fails part-way,
// or is ended by a signal, leaves the earlier bundle byte for byte and no staging folder; an
// export waits while another holds the folder; what a killed export left goes with the next one,
// named, and nothing else does; every file is on the disk before the bundle is placed; a first
// bundle whose component cannot be placed is taken away again, or named where it stays.

#include "ExportSupport.h"
#include "PausedRun.h"
#include "RecorderDocument.h"
#include "platform/FolderOwner.h"
#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::readFile;

namespace exportputinplacetest
{
const std::string okLine = "\"cmd\":\"export-plugin\",\"ok\":true";
const std::string failedLine = "\"cmd\":\"export-plugin\",\"ok\":false";

using Snapshot = std::map<std::string, std::string>; // path inside the folders -> bytes

// Every file under the folders, by its path below the run's folder.
Snapshot snapshot(const ExportFolder& fx, const std::vector<fs::path>& folders)
{
    Snapshot files;
    for (const fs::path& folder : folders)
        for (const std::string& file : filesUnder(folder))
            files[fs::relative(folder / file, fx.cli.folder().path()).string()] = readFile(folder / file);
    return files;
}

// Staging folders anywhere under the folder.
std::vector<std::string> stagingFoldersUnder(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".wbstage-", 0) == 0)
            found.push_back(it->path().string());
    return found;
}

// One container around an Oscillator whose pitch tells the documents apart.
void makeSong(const ExportFolder& fx, const std::string& path, int pitch,
              const std::map<std::string, std::string>& extra = {})
{
    std::map<std::string, std::string> attributes{{"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}};
    attributes.insert(extra.begin(), extra.end());
    fx.makeDocument(path,
                    {"--add-module", "Oscillator", "--set-pin", "$1:Pitch", std::to_string(pitch), "--select", "$1",
                     "--containerise"},
                    attributes);
}

// The run's own environment, shared by runs started side by side.
std::vector<std::string> runEnvironment(const ExportFolder& fx)
{
    return {"WIREBENCH_DATA_DIR=" + fx.cli.dataDir(), "WIREBENCH_DOCUMENTS_DIR=" + fx.cli.documentsDir(),
            "HOME=" + fx.cli.folder().path().string(), "WIREBENCH_VST3_DIR=" + fx.vst3().string()};
}

// Holds an export lock the way another export would.
struct HeldLock
{
    explicit HeldLock(const fs::path& file) : descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_GE(descriptor, 0);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(descriptor, F_OFD_SETLK, &whole), 0);
    }
    ~HeldLock() { release(); }
    void release()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
    int descriptor;
};

TEST(ExportPutInPlace, ExportsOfOnePluginAtOnceLeaveOneOfThemWhole)
{
    struct Case
    {
        const char* name;
        const char* kind;
        std::vector<std::string> documents;
        // The outputs, below the run's folder.
        std::vector<std::string> outputs;
    };
    const std::vector<Case> cases{
        {"VST3 bundle and component",
         "--autosavevst3",
         {"S1.wirebench", "S2.wirebench", "S3.wirebench"},
         {"vst3/My Synth.vst3", "documents/Wirebench Projects/Mac Export/My Synth.component"}},
        {"JUCE project",
         "--autosavejuce",
         {"X/WB_Project/S1.wirebench", "X/WB_Project/S2.wirebench", "X/WB_Project/S3.wirebench"},
         {"X/Resources"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        fs::create_directories(fx.cli.folder() / "X" / "WB_Project");
        std::vector<fs::path> outputs;
        for (const std::string& output : c.outputs)
            outputs.push_back(fx.cli.folder() / output);
        // What each document gives alone.
        std::vector<Snapshot> alone;
        for (std::size_t i = 0; i < c.documents.size(); ++i)
        {
            ASSERT_NO_FATAL_FAILURE(makeSong(fx, c.documents[i], static_cast<int>(i) + 1));
            const auto result = fx.run({c.documents[i], c.kind});
            ASSERT_EQ(result.exitCode, 0) << result.out;
            alone.push_back(snapshot(fx, outputs));
        }
        ASSERT_NE(alone[0], alone[1]);

        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            for (const fs::path& output : outputs)
                fs::remove_all(output);
            std::vector<std::future<wbtest::ProcessResult>> runs;
            for (const std::string& document : c.documents)
                runs.push_back(std::async(std::launch::async,
                                          [&, document] {
                                              return wbtest::runProcess(
                                                  {WB_CLI_BINARY, (fx.cli.folder() / document).string(), c.kind},
                                                  runEnvironment(fx));
                                          }));
            for (auto& run : runs)
            {
                const wbtest::ProcessResult result = run.get();
                EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
                EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
            }
            const Snapshot left = snapshot(fx, outputs);
            EXPECT_TRUE(left == alone[0] || left == alone[1] || left == alone[2]);
            EXPECT_TRUE(stagingFoldersUnder(fx.cli.folder().path()).empty());
        }
    }
}

TEST(ExportPutInPlace, AnExportThatFailsPartWayKeepsTheEarlierBundleByteForByte)
{
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Good.wirebench", 1));
    const auto good = fx.run({"Good.wirebench", "--autosavevst3"});
    ASSERT_EQ(good.exitCode, 0) << good.out;
    const std::vector<fs::path> outputs{fx.vst3(), fx.component().parent_path()};
    const Snapshot earlier = snapshot(fx, outputs);
    const std::string earlierLog = readFile(fx.macExport() / "export_log.txt");
    ASSERT_FALSE(readFile(fx.bundle() / "Resources" / "dsp.wb.xml").empty());

    // Another document of the same plug-in, with a file to carry that the disk has no room for:
    // every other file of the export is far smaller than the limit.
    std::ofstream(fx.cli.folder() / "big.bin", std::ios::binary) << std::string(512 * 1024, 'b');
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Next.wirebench", 2, {{"vst_embedded_file_list", "big.bin"}}));
    fx.cli.limitFileSize(256 * 1024);
    const auto result = fx.run({"Next.wirebench", "--autosavevst3"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(result.out.find(failedLine), std::string::npos) << result.out;

    const Snapshot after = snapshot(fx, outputs);
    EXPECT_EQ(after.size(), earlier.size());
    for (const auto& [file, bytes] : earlier)
    {
        const auto kept = after.find(file);
        ASSERT_NE(kept, after.end()) << file;
        EXPECT_TRUE(kept->second == bytes) << file;
    }
    EXPECT_EQ(readFile(fx.macExport() / "export_log.txt"), earlierLog);
    EXPECT_TRUE(stagingFoldersUnder(fx.cli.folder().path()).empty());
}

TEST(ExportPutInPlace, ASignalDuringAnExportLeavesTheEarlierBundleAndNoStagingFolder)
{
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Good.wirebench", 1));
    ASSERT_EQ(fx.run({"Good.wirebench", "--autosavevst3"}).exitCode, 0);
    const std::vector<fs::path> outputs{fx.vst3(), fx.component().parent_path()};
    const Snapshot earlier = snapshot(fx, outputs);

    fx.cli.folder().write("big.bin", std::string(300000, 'x'));
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Next.wirebench", 2, {{"vst_embedded_file_list", "big.bin"}}));
    // Held as the embedded file's copy into the component is synced: the staging folders hold the
    // export's files then.
    signaltest::PausedRun held("fsync", fx.macExport(), true);
    std::vector<std::string> environment = held.environment();
    environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
    const wbtest::CliRunner::Started run = fx.cli.start({"Next.wirebench", "--autosavevst3"}, {}, environment);
    ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).err;
    EXPECT_FALSE(stagingFoldersUnder(fx.cli.folder().path()).empty());
    ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
    held.resume();
    const wbtest::CliResult result = fx.cli.finish(run);

    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.out << result.err;
    EXPECT_TRUE(stagingFoldersUnder(fx.cli.folder().path()).empty());
    EXPECT_TRUE(snapshot(fx, outputs) == earlier);
}

TEST(ExportPutInPlace, AnExportWaitsWhileAnotherHoldsTheFolder)
{
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Song.wirebench", 1));
    HeldLock held(fx.vst3() / ".wirebench-export.lock");
    const wbtest::CliRunner::Started run =
        fx.cli.start({"Song.wirebench", "--autosavevst3"}, {}, {"WIREBENCH_VST3_DIR=" + fx.vst3().string()});
    const std::string waiting = "Waiting for another export into " + fx.vst3().string() + " to finish...";
    const std::string out = rendertest::waitForOutput(fx.cli, waiting);
    ASSERT_NE(out.find(waiting), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(fx.bundle()));
    EXPECT_FALSE(fs::exists(fx.component()));

    held.release();
    const wbtest::CliResult result = fx.cli.finish(run);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_regular_file(fx.bundle() / "Resources" / "dsp.wb.xml"));
    EXPECT_TRUE(fs::is_regular_file(fx.component() / "Resources" / "dsp.wb.xml"));
}
// A run killed outright (SIGKILL, a power cut) while it builds leaves its staging folders: the
// next export into those folders removes them, naming each, and leaves folders of the user's that
// only bear such a name.
TEST(ExportPutInPlace, WhatAKilledExportLeftGoesWithTheNextOneNamedAndNothingElse)
{
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Good.wirebench", 1));
    ASSERT_EQ(fx.run({"Good.wirebench", "--autosavevst3"}).exitCode, 0);
    const fs::path bundleFolder = fx.bundle().parent_path();
    const fs::path mine = fx.macExport() / ".wbstage-notes" / "todo.txt";
    fs::create_directories(mine.parent_path());
    std::ofstream(mine) << "my notes";
    fs::create_directories(bundleFolder / ".wbstage-mine");

    fx.cli.folder().write("big.bin", std::string(1024 * 1024, 'x'));
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Next.wirebench", 2, {{"vst_embedded_file_list", "big.bin"}}));
    // Killed as the embedded file's copy into the component is synced: both staging folders are
    // made and filled.
    {
        signaltest::PausedRun held("fsync", fx.macExport(), true);
        std::vector<std::string> environment = held.environment();
        environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
        const wbtest::CliRunner::Started run = fx.cli.start({"Next.wirebench", "--autosavevst3"}, {}, environment);
        ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).err;
        ASSERT_EQ(::kill(run.pid, SIGKILL), 0);
        held.resume();
        EXPECT_EQ(fx.cli.finish(run).exitCode, 128 + SIGKILL);
    }
    std::set<std::string> left;
    for (const std::string& path : stagingFoldersUnder(fx.cli.folder().path()))
        if (path != mine.parent_path().string() && path != (bundleFolder / ".wbstage-mine").string())
            left.insert(path);
    ASSERT_EQ(left.size(), 2u); // the bundle's and the component's

    const auto result = fx.run({"Next.wirebench", "--autosavevst3"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
    for (const std::string& path : left)
    {
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_NE(result.out.find("Removed " + path + ", left by an export that was stopped."), std::string::npos)
            << result.out;
    }
    EXPECT_EQ(readFile(mine), "my notes");
    EXPECT_TRUE(fs::is_directory(bundleFolder / ".wbstage-mine"));
    EXPECT_EQ(result.out.find("wbstage-notes"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("wbstage-mine"), std::string::npos) << result.out;
}

// Watched with strace: every file of the bundle and the component is synced where it was built
// before the rename that puts its folder in place.
TEST(ExportPutInPlace, EveryFileIsOnTheDiskBeforeItsFolderIsPlaced)
{
    const fs::path strace = "/usr/bin/strace";
    if (!fs::exists(strace))
        GTEST_SKIP() << "strace is not installed";
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Song.wirebench", 1));
    ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3"}).exitCode, 0); // over an earlier bundle
    const fs::path log = fx.cli.folder() / "trace.txt";
    fx.cli.useBinary(strace);
    const auto result = fx.run({"-f", "-y", "-qq", "-s", "4096", "-e", "trace=fsync,renameat2", "-o", log.string(),
                                "-E", "ASAN_OPTIONS=detect_leaks=0", WB_CLI_BINARY,
                                (fx.cli.folder() / "Song.wirebench").string(), "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    std::vector<std::string> calls;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "= 0") == 0)
            calls.push_back(line);
    // renameat2(<folder>, ".wbstage-...", <folder>, "<target name>", flags)
    const std::regex placing(R"re(renameat2\(\d+<([^>]*)>, "(\.wbstage-[A-Za-z0-9]{6})", \d+<[^>]*>, "([^"]*)")re");
    std::size_t placed = 0;
    for (std::size_t at = 0; at < calls.size(); ++at)
    {
        std::smatch match;
        if (!std::regex_search(calls[at], match, placing))
            continue;
        ++placed;
        const fs::path folder = match[1].str();
        const fs::path built = folder / match[2].str();
        const fs::path target = folder / match[3].str();
        SCOPED_TRACE(target);
        const std::vector<std::string> files = filesUnder(target);
        EXPECT_FALSE(files.empty());
        for (const std::string& file : files)
        {
            const std::string synced = "fsync(";
            const std::string where = "<" + (built / file).string() + ">)";
            EXPECT_TRUE(std::any_of(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(at),
                                    [&](const std::string& call) {
                                        return call.find(synced) != std::string::npos &&
                                               call.find(where) != std::string::npos;
                                    }))
                << file << " was not synced before " << calls[at];
        }
    }
    EXPECT_EQ(placed, 2u) << "the bundle's Contents and the component";
}

// The component cannot be placed (strace fails the second placing rename): a bundle that was not
// there before is taken away again; when even that fails, the answer names the new bundle that
// stays instead of saying that what was there before is kept.
TEST(ExportPutInPlace, AFirstBundleIsTakenAwayAgainWhenTheComponentCannotBePlaced)
{
    const fs::path strace = "/usr/bin/strace";
    if (!fs::exists(strace))
        GTEST_SKIP() << "strace is not installed";
    const struct
    {
        const char* name;
        const char* when; // of the renameat2 calls: the first places the bundle's Contents
        bool bundleStays;
    } cases[] = {
        {"the put-back works", "2", false},
        {"the put-back fails too", "2+", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Song.wirebench", 1));
        fx.cli.useBinary(strace);
        const auto result =
            fx.run({"-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                    std::string("inject=renameat2:error=EIO:when=") + c.when, "-E", "ASAN_OPTIONS=detect_leaks=0",
                    WB_CLI_BINARY, (fx.cli.folder() / "Song.wirebench").string(), "--autosavevst3"});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_NE(result.out.find(failedLine), std::string::npos) << result.out;
        const std::string failed = "Can't put " + fx.component().parent_path().string() + " in place";
        EXPECT_NE(result.out.find(failed), std::string::npos) << result.out;
        const std::string stays = "the new " + fx.bundle().string() +
                                  ", which had no earlier one, could not be taken away again (Input/output error) "
                                  "and stays";
        EXPECT_EQ(fs::exists(fx.bundle()), c.bundleStays);
        EXPECT_EQ(result.out.find(stays) != std::string::npos, c.bundleStays) << result.out;
        EXPECT_EQ(result.out.find("the earlier one is kept") != std::string::npos, !c.bundleStays) << result.out;
        EXPECT_FALSE(fs::exists(fx.component().parent_path()));
        EXPECT_TRUE(stagingFoldersUnder(fx.cli.folder().path()).empty());
    }
}

// In folders whose new sub-folders take their group (the set-group-ID bit), every folder an export
// makes or puts in place keeps that bit, the first time and when it replaces its earlier folder.
TEST(ExportPutInPlace, FoldersMadeInATeamFolderTakeItsSetGroupBit)
{
    ExportFolder fx;
    fs::create_directories(fx.documents());
    for (const fs::path& team : {fx.vst3(), fx.documents()})
        fs::permissions(team, fs::perms::set_gid, fs::perm_options::add);
    fx.makeSong();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first export" : "over the earlier folders");
        const auto result = fx.run({"Song.wirebench", "--autosavevst3", "--autosavejuce"});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        std::vector<std::string> without;
        std::size_t folders = 0;
        for (const fs::path& team : {fx.vst3(), fx.documents()})
            for (const auto& entry : fs::recursive_directory_iterator(team))
                if (entry.is_directory() && !entry.is_symlink() && ++folders > 0 &&
                    (entry.status().permissions() & fs::perms::set_gid) == fs::perms::none)
                    without.push_back(fs::relative(entry.path(), fx.cli.folder().path()).string());
        EXPECT_GT(folders, 10u);
        EXPECT_EQ(without, std::vector<std::string>{});
    }
}

// Two users of one group export the same plug-in in turn into team folders (set-group-ID, the
// group's), one at umask 002 and one at 022, then root: each export replaces the bundle the one
// before made, nothing is left beside it, and the bundle keeps the group's write permission and
// the owner the first export gave it (root may give it; the others cannot take it).
TEST(ExportPutInPlace, ATeamFolderKeepsItsBundleReplaceableByEveryoneInTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    constexpr uid_t first = 4242;
    constexpr uid_t second = 4243;
    constexpr gid_t team = 4300;
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
    for (const fs::path& folder : {fx.vst3(), fx.documents(), fx.documents() / "Wirebench Projects"})
    {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), 0, team), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    fs::create_directories(fx.cli.folder() / "data");
    ASSERT_EQ(::chmod((fx.cli.folder() / "data").c_str(), 01777), 0);

    const struct
    {
        uid_t user;
        mode_t umask;
    } turns[] = {{first, 002}, {second, 022}, {first, 022}, {0, 022}};
    for (const auto& turn : turns)
    {
        SCOPED_TRACE("user " + std::to_string(turn.user));
        const wbtest::ScopedUmask mask(turn.umask);
        if (turn.user != 0)
            fx.cli.runAs(turn.user, team);
        else
            fx.cli.runAs(static_cast<uid_t>(-1), static_cast<gid_t>(-1));
        const auto result = fx.run({"Song.wirebench", "--autosavevst3"});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
        for (const fs::path& bundle : {fx.vst3() / "My Synth.vst3", fx.macExport()})
        {
            EXPECT_EQ(stagingFoldersUnder(bundle), std::vector<std::string>{});
            for (const auto& entry : fs::recursive_directory_iterator(bundle))
            {
                struct stat status = {};
                ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
                const std::string name = fs::relative(entry.path(), fx.cli.folder().path()).string();
                EXPECT_EQ(status.st_gid, team) << name;
                EXPECT_NE(status.st_mode & S_IWGRP, 0u) << name;
                if (S_ISDIR(status.st_mode))
                {
                    EXPECT_NE(status.st_mode & S_ISGID, 0u) << name;
                }
                // The first export's files: the second user's replaced them, and root kept the owner.
                if (turn.user != second && name.find(".wirebench-export.lock") == std::string::npos)
                {
                    EXPECT_EQ(status.st_uid, first) << name;
                }
            }
        }
    }
}

// A user shares the VST3 folder with one teammate the usual way (a named-user ACL, and the same as
// default ACL). Each export of the other's plug-in leaves the bundle one both may read, list and
// export over: the teammate's new bundle gives the folder's owner what its default ACL gives them,
// and the owner's export over the teammate's bundle, at a narrower umask, keeps the teammate's
// access as it was.
TEST(ExportPutInPlace, ABundleInAFolderSharedWithATeammateStaysBothOfTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr uid_t owner = 4242;
    constexpr uid_t teammate = 4343;
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
    ASSERT_EQ(::chown(fx.vst3().c_str(), owner, owner), 0);
    for (const bool defaults : {false, true})
    {
        ASSERT_TRUE(wbtest::setAcl(fx.vst3(), "u::rwx,u:4343:rwx,g::---,m::rwx,o::---", defaults));
    }
    const auto foldersOf = [&fx](uid_t user)
    {
        const fs::path home = fx.cli.folder() / ("home-" + std::to_string(user));
        for (const fs::path& folder : {home, home / "data", home / "documents"})
        {
            fs::create_directories(folder);
            EXPECT_EQ(::chown(folder.c_str(), user, user), 0);
            EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
        }
        return std::vector<std::string>{"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
                                        "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string(),
                                        "WIREBENCH_VST3_DIR=" + fx.vst3().string()};
    };
    const struct
    {
        uid_t user;
        mode_t umask;
    } turns[] = {{teammate, 022}, {owner, 027}, {teammate, 022}};
    for (const auto& turn : turns)
    {
        SCOPED_TRACE("user " + std::to_string(turn.user));
        const wbtest::ScopedUmask mask(turn.umask);
        fx.cli.runAs(turn.user, turn.user);
        const auto result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, foldersOf(turn.user));
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
        const fs::path bundle = fx.vst3() / "My Synth.vst3";
        std::vector<fs::path> entries{bundle};
        for (const auto& entry : fs::recursive_directory_iterator(bundle))
            entries.push_back(entry.path());
        EXPECT_GT(entries.size(), 5u);
        for (const uid_t user : {owner, teammate})
        {
            const wbtest::ActingAs as(user, user, {user});
            ASSERT_TRUE(as.ok());
            for (const fs::path& entry : entries)
            {
                const bool folder = fs::is_directory(fs::symlink_status(entry));
                EXPECT_EQ(::faccessat(AT_FDCWD, entry.c_str(), folder ? R_OK | W_OK | X_OK : R_OK, AT_EACCESS), 0)
                    << "user " << user << ": " << entry;
            }
        }
    }
}
// The run's own folders of `user`'s (home, data, documents), and the environment naming them with
// the VST3 folder.
std::vector<std::string> ownFoldersOf(const ExportFolder& fx, uid_t user)
{
    const fs::path home = fx.cli.folder() / ("home-" + std::to_string(user));
    for (const fs::path& folder : {home, home / "data", home / "documents"})
    {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), user, user), 0);
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
    return {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
            "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string(), "WIREBENCH_VST3_DIR=" + fx.vst3().string()};
}

// Whether `user` (in `groups`) may use the entry: list, enter and write a folder, read a file.
bool mayUse(uid_t user, const std::vector<gid_t>& groups, const fs::path& entry)
{
    const wbtest::ActingAs as(user, user, groups);
    const bool folder = fs::is_directory(fs::symlink_status(entry));
    return as.ok() && ::faccessat(AT_FDCWD, entry.c_str(), folder ? R_OK | W_OK | X_OK : R_OK, AT_EACCESS) == 0;
}

// The export log tells of the bundles beside it, so it is written before they are placed: one that
// cannot be written (a folder at its name; root's file there, which the user may not write) fails
// the export, naming it and why, with nothing placed: the earlier bundles stay byte for byte.
TEST(ExportPutInPlace, AnExportLogThatCannotBeWrittenPlacesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "root's file and another user's run need root";
    constexpr uid_t user = 4242;
    const struct
    {
        const char* name;
        uid_t runAs; // 0: root
        bool folder; // a folder at the log's name, else a file of root's
        std::string reason;
    } cases[] = {
        {"a folder at its name", 0, true, std::strerror(EISDIR)},
        {"root's file, which the user may not write", user, false,
         std::string(std::strerror(EACCES)) + "; it belongs to root, and " + wb::platform::shownUserName(user) +
             " may not write it, but may remove it"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Good.wirebench", 1));
        ASSERT_NO_FATAL_FAILURE(makeSong(fx, "Next.wirebench", 2));
        std::vector<std::string> environment = runEnvironment(fx);
        fs::path macExport = fx.macExport();
        if (c.runAs != 0)
        {
            ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
            for (const char* song : {"Good.wirebench", "Next.wirebench"})
                ASSERT_EQ(::chmod((fx.cli.folder() / song).c_str(), 0644), 0);
            ASSERT_EQ(::chown(fx.vst3().c_str(), c.runAs, c.runAs), 0);
            environment = ownFoldersOf(fx, c.runAs);
            macExport = fx.cli.folder() / ("home-" + std::to_string(c.runAs)) / "documents" / "Wirebench Projects" /
                        "Mac Export";
            fx.cli.runAs(c.runAs, c.runAs);
        }
        const auto good = fx.cli.run({"Good.wirebench", "--autosavevst3"}, {}, environment);
        ASSERT_EQ(good.exitCode, 0) << good.out;
        const fs::path log = macExport / "export_log.txt";
        ASSERT_TRUE(fs::is_regular_file(log));
        fs::remove(log);
        const std::string rootsLog = "root's notes\n";
        if (c.folder)
            fs::create_directory(log);
        else
        {
            std::ofstream(log) << rootsLog;
            ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
        }
        const std::vector<fs::path> outputs{fx.vst3(), macExport / "My Synth.component"};
        const Snapshot earlier = snapshot(fx, outputs);
        ASSERT_FALSE(earlier.empty());

        const auto result = fx.cli.run({"Next.wirebench", "--autosavevst3"}, {}, environment);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find(failedLine), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Can't write " + log.string() + " : " + c.reason), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Exported OK"), std::string::npos) << result.out;
        EXPECT_TRUE(snapshot(fx, outputs) == earlier);
        if (c.folder)
        {
            EXPECT_TRUE(fs::is_directory(log));
        }
        else
        {
            EXPECT_EQ(readFile(log), rootsLog);
        }
        EXPECT_TRUE(stagingFoldersUnder(fx.cli.folder().path()).empty());
    }
}

// In a VST3 folder every user may write (1777, as /tmp), another user made the bundle's folders
// first: the bundle folder, or its Contents in a bundle folder every user may write; or, in a
// documents folder every user may write, "Mac Export" in the user's own projects folder there, or
// the build file of the user's own JUCE project there; or "Documents" in a home every user may
// write, which no setting names. An export into a stranger's folder, or over a stranger's build
// file, is refused, naming its owner, what the folder holds, the setting that names another folder
// and the kind of folder where accounts share their work, and leaves it as it was, for root too;
// over a stranger's Contents, root's is its own, which the stranger may not write, said on a line.
TEST(ExportPutInPlace, ABundleAStrangerPlantedWhereEveryUserWritesIsRefusedOrRootsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folders need root to make";
    constexpr uid_t user = 4242;
    const uid_t stranger = wbtest::nobody;
    enum class Planted
    {
        bundleFolder, // the stranger made the bundle folder too
        contents,     // the bundle folder is the runner's (0777)
        macExport,    // "Mac Export" two steps below a 1777 documents folder
        buildFile,    // CMakeLists.txt in the runner's JUCE project (0777) below a 1777 documents folder
        documents,    // "Documents" in a 1777 home, the documents folder when no setting names one
    };
    const struct
    {
        const char* name;
        uid_t runAs; // 0: root
        Planted planted;
        bool exported;
        const char* holds; // what the refusing line says the refused folder holds
    } cases[] = {
        {"a user, into the stranger's bundle folder", user, Planted::bundleFolder, false, "a VST3 plug-in"},
        {"root, into the stranger's bundle folder", 0, Planted::bundleFolder, false, "a VST3 plug-in"},
        {"a user, over the stranger's Contents", user, Planted::contents, false, "a plug-in's files"},
        {"root, over the stranger's Contents", 0, Planted::contents, true, nullptr},
        {"a user, into the stranger's Mac Export", user, Planted::macExport, false,
         "every AU component, preset and export log exported there"},
        {"a user, over the stranger's build file of the user's JUCE project", user, Planted::buildFile, false, nullptr},
        {"root, over the stranger's build file of root's JUCE project", 0, Planted::buildFile, false, nullptr},
        {"root, with a home holding the stranger's Documents", 0, Planted::documents, false,
         "every document, project, export and skin kept there"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wbtest::ScopedUmask mask(022);
        ExportFolder fx;
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(fx.vst3().c_str(), 01777), 0);
        const fs::path bundle = fx.vst3() / "My Synth.vst3";
        const fs::path documents = fx.cli.folder() / "shared-documents";
        const fs::path macExport = documents / "Wirebench Projects" / "Mac Export";
        const fs::path juceProject = documents / "Wirebench Projects" / "JUCE_Export" / "Song";
        const fs::path home = fx.cli.folder() / "shared-home";
        std::vector<fs::path> planted;
        if (c.planted == Planted::documents)
        {
            fs::create_directories(home / "Documents");
            ASSERT_EQ(::chmod(home.c_str(), 01777), 0);
            planted = {home / "Documents"};
        }
        else if (c.planted == Planted::buildFile)
        {
            fs::create_directories(juceProject);
            ASSERT_EQ(::chmod(documents.c_str(), 01777), 0);
            for (const fs::path& folder :
                 {juceProject.parent_path().parent_path(), juceProject.parent_path(), juceProject})
            {
                ASSERT_EQ(::chown(folder.c_str(), c.runAs, c.runAs), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
            }
            std::ofstream(juceProject / "CMakeLists.txt") << "planted";
            planted = {juceProject / "CMakeLists.txt"};
        }
        else if (c.planted == Planted::macExport)
        {
            fs::create_directories(macExport / "Presets");
            ASSERT_EQ(::chmod(documents.c_str(), 01777), 0);
            ASSERT_EQ(::chown((documents / "Wirebench Projects").c_str(), c.runAs, c.runAs), 0);
            ASSERT_EQ(::chmod((documents / "Wirebench Projects").c_str(), 0777), 0);
            std::ofstream(macExport / "export_log.txt") << "planted";
            planted = {macExport, macExport / "Presets", macExport / "export_log.txt"};
        }
        else
        {
            fs::create_directories(fx.bundle() / "Resources");
            std::ofstream(fx.bundle() / "Info.plist") << "planted";
            planted = {fx.bundle(), fx.bundle() / "Resources", fx.bundle() / "Info.plist"};
            if (c.planted == Planted::bundleFolder)
                planted.push_back(bundle);
            ASSERT_EQ(::chown(bundle.c_str(), c.runAs, c.runAs), 0);
            ASSERT_EQ(::chmod(bundle.c_str(), 0777), 0);
        }
        for (const fs::path& entry : planted)
        {
            ASSERT_EQ(::chown(entry.c_str(), stranger, stranger), 0);
            ASSERT_EQ(::chmod(entry.c_str(), fs::is_directory(entry) ? 0777 : 0666), 0);
        }
        std::vector<std::string> environment = {"WIREBENCH_VST3_DIR=" + fx.vst3().string()};
        if (c.runAs != 0)
        {
            environment = ownFoldersOf(fx, c.runAs);
            fx.cli.runAs(c.runAs, c.runAs);
        }
        const bool inDocuments = c.planted == Planted::macExport || c.planted == Planted::buildFile;
        if (inDocuments)
            environment.push_back("WIREBENCH_DOCUMENTS_DIR=" + documents.string());
        if (c.planted == Planted::documents)
        {
            environment.push_back("HOME=" + home.string());
            environment.push_back("WIREBENCH_DOCUMENTS_DIR=");
            environment.push_back("XDG_DOCUMENTS_DIR=");
        }
        const auto result = fx.cli.run(
            {"Song.wirebench", c.planted == Planted::buildFile ? "--autosavejuce" : "--autosavevst3"}, {}, environment);
        EXPECT_EQ(result.exitCode, c.exported ? 0 : 1) << result.out;
        EXPECT_NE(result.out.find(c.exported ? okLine : failedLine), std::string::npos) << result.out;
        const std::string owner = wb::platform::shownUserName(stranger);
        if (!c.exported)
        {
            const fs::path refused = c.planted == Planted::bundleFolder ? bundle
                                     : c.planted == Planted::contents   ? fx.bundle()
                                     : c.planted == Planted::macExport  ? macExport
                                                                        : planted.front();
            EXPECT_NE(result.out.find(refused.string() + ": it belongs to " + owner + ", and its folder \"" +
                                      refused.parent_path().string() + "\" may be reached and written by every user"),
                      std::string::npos)
                << result.out;
            EXPECT_NE(result.out.find(std::string("or name another folder in ") +
                                      (inDocuments || c.planted == Planted::documents ? "WIREBENCH_DOCUMENTS_DIR"
                                                                                      : "WIREBENCH_VST3_DIR") +
                                      "; for several accounts to work in one folder, use a folder of a group they "
                                      "are all in (mode 2770) rather than one every user may write"),
                      std::string::npos)
                << result.out;
            if (c.holds)
                EXPECT_NE(result.out.find("ask " + owner + " to remove it (it holds " + c.holds + ", which " + owner +
                                          " may move elsewhere first)"),
                          std::string::npos)
                    << result.out;
            else
                EXPECT_EQ(result.out.find("(it holds "), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("Ensure folder exists"), std::string::npos) << result.out;
            EXPECT_EQ(stagingFoldersUnder(fx.vst3()), std::vector<std::string>{});
            switch (c.planted)
            {
            case Planted::macExport:
                EXPECT_EQ(readFile(macExport / "export_log.txt"), "planted");
                EXPECT_EQ(wbtest::namesIn(macExport), (std::set<std::string>{"Presets", "export_log.txt"}));
                break;
            case Planted::buildFile:
                EXPECT_EQ(readFile(juceProject / "CMakeLists.txt"), "planted");
                EXPECT_EQ(wbtest::namesIn(juceProject),
                          (std::set<std::string>{".wirebench-export.lock", "CMakeLists.txt"}));
                break;
            case Planted::documents:
                EXPECT_EQ(wbtest::namesIn(home / "Documents"), std::set<std::string>{});
                break;
            default:
                EXPECT_EQ(readFile(fx.bundle() / "Info.plist"), "planted");
            }
            continue;
        }
        struct stat contents = {};
        ASSERT_EQ(::lstat(fx.bundle().c_str(), &contents), 0);
        EXPECT_EQ(contents.st_uid, 0u);
        EXPECT_EQ(contents.st_mode & 07777, 0755u);
        EXPECT_EQ(wbtest::aclText(fx.bundle()).find("user:" + std::to_string(stranger)), std::string::npos);
        EXPECT_NE(result.out.find(fx.bundle().string() + " was " + owner + "'s and is now root's"), std::string::npos)
            << result.out;
        for (const fs::path& entry : {fx.bundle(), fx.bundle() / "Info.plist", fx.bundle() / "Resources"})
        {
            const wbtest::ActingAs as(stranger, stranger);
            ASSERT_TRUE(as.ok());
            EXPECT_NE(::faccessat(AT_FDCWD, entry.c_str(), W_OK, AT_EACCESS), 0) << entry;
        }
    }
}

// Three teammates export one plug-in in turn into their team folder (the team's group may write it,
// its default ACL gives the group everything), at umask 022 and at 077; and into a team folder with
// no ACL, whose VST3 folder the first made at umask 000 and every user may write, though only the
// team may enter the team folder, the first turns at umask 000: after every turn each who exported
// before may still list, enter and write every folder of the bundle and read its files, as the
// team gave them, the earlier bundle is swapped out whoever made it, and none is left beside it.
TEST(ExportPutInPlace, TeammatesExportingInTurnKeepTheAccessTheTeamGaveThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as three users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr gid_t team = 4300;
    const struct
    {
        const char* name;
        bool teamAcl;
        std::vector<std::pair<uid_t, mode_t>> turns; // user, umask
    } setups[] = {
        {"the team's ACL, umask 022", true, {{4242, 022}, {4243, 022}, {4244, 022}, {4242, 022}, {4243, 022}}},
        {"the team's ACL, umask 077", true, {{4242, 077}, {4243, 077}, {4244, 077}, {4242, 077}, {4243, 077}}},
        {"no ACL, a teammate at umask 000, then the owner and a third",
         false,
         {{4242, 000}, {4243, 000}, {4242, 000}, {4244, 022}, {4242, 022}}},
    };
    for (const auto& setup : setups)
    {
        SCOPED_TRACE(setup.name);
        ExportFolder fx;
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
        const fs::path teamFolder = fx.cli.folder() / "team";
        fs::create_directory(teamFolder);
        ASSERT_EQ(::chown(teamFolder.c_str(), 0, team), 0);
        ASSERT_EQ(::chmod(teamFolder.c_str(), 02770), 0);
        for (const bool defaults : {false, true})
            if (setup.teamAcl)
            {
                ASSERT_TRUE(wbtest::setAcl(teamFolder, "u::rwx,g::rwx,g:4300:rwx,m::rwx,o::---", defaults));
            }
        const fs::path vst3 = teamFolder / "VST3";
        fs::create_directory(vst3); // as the team's folders are made: its group, its default ACL
        if (setup.teamAcl)
        {
            ASSERT_EQ(::chown(vst3.c_str(), 0, team), 0);
        }
        else
        {
            // As the first member made it at umask 000.
            ASSERT_EQ(::chown(vst3.c_str(), setup.turns.front().first, team), 0);
            ASSERT_EQ(::chmod(vst3.c_str(), 02777), 0);
        }
        std::vector<uid_t> exported;
        for (const auto& [user, umask] : setup.turns)
        {
            SCOPED_TRACE("user " + std::to_string(user) + ", turn " + std::to_string(exported.size() + 1));
            const wbtest::ScopedUmask mask(umask);
            std::vector<std::string> environment = ownFoldersOf(fx, user);
            environment.back() = "WIREBENCH_VST3_DIR=" + vst3.string();
            fx.cli.runAs(user, team);
            const auto result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, environment);
            ASSERT_EQ(result.exitCode, 0) << result.out;
            EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find("Ensure folder exists"), std::string::npos) << result.out;
            if (std::find(exported.begin(), exported.end(), user) == exported.end())
                exported.push_back(user);
            const fs::path bundle = vst3 / "My Synth.vst3";
            EXPECT_EQ(stagingFoldersUnder(bundle), std::vector<std::string>{});
            std::vector<fs::path> entries{bundle / "Contents"};
            for (const auto& entry : fs::recursive_directory_iterator(bundle / "Contents"))
                entries.push_back(entry.path());
            for (const uid_t teammate : exported)
                for (const fs::path& entry : entries)
                    EXPECT_TRUE(mayUse(teammate, {teammate, team}, entry))
                        << "user " << teammate << ": " << entry << " " << wbtest::aclText(entry);
        }
    }
}

// A teammate's export replaces the bundle in a team folder, but the earlier one holds a folder of
// its owner's the teammate may not empty: the export answers ok, and a line names that folder and
// whose it is, and what is left of the earlier one. Once its owner lets the team remove it, the
// teammate's next export removes it, saying so, and nothing is left beside the bundle.
TEST(ExportPutInPlace, AnEarlierBundleAnExportCannotRemoveIsNamedAndALaterOneRemovesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    constexpr uid_t first = 4242;
    constexpr uid_t second = 4243;
    constexpr gid_t team = 4300;
    const wbtest::ScopedUmask mask(002);
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
    ASSERT_EQ(::chown(fx.vst3().c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(fx.vst3().c_str(), 02770), 0);
    const auto exportAs = [&](uid_t user)
    {
        std::vector<std::string> environment = ownFoldersOf(fx, user);
        fx.cli.runAs(user, team);
        const auto result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find(okLine), std::string::npos) << result.out;
        return result.out;
    };
    exportAs(first);
    // The first user's own folder in the bundle, which only they may empty.
    const fs::path kept = fx.bundle() / "Resources" / "mine";
    fs::create_directory(kept);
    std::ofstream(kept / "notes.txt") << "notes";
    for (const fs::path& entry : {kept, kept / "notes.txt"})
        ASSERT_EQ(::chown(entry.c_str(), first, team), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0755), 0);

    const std::string replaced = exportAs(second);
    const fs::path bundle = fx.vst3() / "My Synth.vst3";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(bundle))
        if (entry.is_directory() && entry.path().filename().string().rfind(".wbstage-", 0) == 0)
            left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u) << replaced;
    // What stops the removal is named, and whose it is.
    EXPECT_NE(replaced.find("Could not remove the earlier " + fx.bundle().string() + ": " + left.front() +
                            "/Resources/mine, a folder of " + wb::platform::shownUserName(first) +
                            "'s inside it, holds what " + wb::platform::shownUserName(second) +
                            " may not remove; what is left of it is " + left.front()),
              std::string::npos)
        << replaced;
    EXPECT_EQ(readFile(fx.bundle() / "Resources" / "dsp.wb.xml").empty(), false);

    ASSERT_EQ(::chmod((fs::path(left.front()) / "Resources" / "mine").c_str(), 0775), 0);
    const std::string later = exportAs(second);
    EXPECT_NE(later.find("Removed " + left.front() + ", an earlier folder of " + wb::platform::shownUserName(first) +
                         "'s that an export put aside and could not remove."),
              std::string::npos)
        << later;
    EXPECT_EQ(stagingFoldersUnder(bundle), std::vector<std::string>{});
    EXPECT_EQ(wbtest::namesIn(bundle), std::set<std::string>{"Contents"});
}

// A stranger's folder inside the user's earlier bundle, in a bundle made at umask 000, keeps the
// user's export from removing what is left of it: every later export names what stops the removal
// and whose it is, never "left by an export that was stopped".
TEST(ExportPutInPlace, ALeftoverAStrangersFolderKeepsNamesWhatStopsItsRemoval)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    constexpr uid_t user = 4242;
    constexpr uid_t stranger = 65534;
    const wbtest::ScopedUmask mask(000);
    ExportFolder fx;
    fx.makeSong();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((fx.cli.folder() / "Song.wirebench").c_str(), 0644), 0);
    ASSERT_EQ(::chown(fx.vst3().c_str(), user, user), 0);
    const std::vector<std::string> environment = ownFoldersOf(fx, user);
    fx.cli.runAs(user, user);
    const auto exportOnce = [&]
    {
        const auto result = fx.cli.run({"Song.wirebench", "--autosavevst3"}, {}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        return result.out;
    };
    exportOnce();
    const fs::path theirs = fx.bundle() / "theirs";
    fs::create_directory(theirs);
    std::ofstream(theirs / "file") << "the stranger's";
    for (const fs::path& entry : {theirs, theirs / "file"})
        ASSERT_EQ(::chown(entry.c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0755), 0);

    exportOnce();
    const fs::path bundle = fx.vst3() / "My Synth.vst3";
    std::vector<std::string> left = stagingFoldersUnder(bundle);
    std::erase_if(left, [](const std::string& path) { return !fs::is_directory(fs::symlink_status(path)); });
    ASSERT_EQ(left.size(), 1u);
    const std::string name = wb::platform::shownUserName(stranger);
    for (int later = 0; later < 2; ++later)
    {
        const std::string out = exportOnce();
        EXPECT_NE(out.find("Could not remove " + left.front() + ", left by an earlier export: in it is a folder of " +
                           name + "'s, " + left.front() + "/theirs, which this user may not empty: " + name +
                           " may empty it, and root may remove it."),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("left by an export that was stopped"), std::string::npos) << out;
    }
    EXPECT_EQ(readFile(fs::path(left.front()) / "theirs" / "file"), "the stranger's");
}

// Root's export into root's folders made at umask 000 replaces root's earlier bundle and component;
// what a stranger put in them goes with them, said on a line naming the stranger and each entry.
// Root's own entries there go without a word.
TEST(ExportPutInPlace, AStrangersEntriesRemovedWithAnEarlierBundleAreNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's entries need root to make";
    constexpr uid_t stranger = 65534;
    const wbtest::ScopedUmask mask(000);
    for (const bool strangers : {true, false})
    {
        SCOPED_TRACE(strangers ? "a stranger's entries" : "root's own entries");
        ExportFolder fx;
        fx.makeSong();
        ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(fx.vst3().c_str(), 0777), 0);
        ASSERT_EQ(fx.run({"Song.wirebench", "--autosavevst3"}).exitCode, 0);
        ASSERT_EQ(::chmod(fx.documents().c_str(), 0755), 0);
        const std::vector<fs::path> planted{fx.bundle() / "Resources" / "evil.txt", fx.bundle() / "theirs",
                                            fx.component() / "evil.txt"};
        fs::create_directory(planted[1]);
        std::ofstream(planted[1] / "inside") << "planted";
        for (const fs::path& file : {planted[0], planted[2]})
            std::ofstream(file) << "planted";
        for (const fs::path& entry : {planted[0], planted[1], planted[1] / "inside", planted[2]})
            ASSERT_EQ(::chown(entry.c_str(), strangers ? stranger : 0, strangers ? stranger : 0), 0);

        const auto result = fx.run({"Song.wirebench", "--autosavevst3"});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        for (const fs::path& entry : planted)
            EXPECT_FALSE(fs::exists(fs::symlink_status(entry))) << entry;
        const std::string start = "Removed with the earlier ";
        if (!strangers)
        {
            EXPECT_EQ(result.out.find(start), std::string::npos) << result.out;
            continue;
        }
        const std::string says = ", in a folder every user may reach and write, what another user had put in it: " +
                                 wb::platform::shownUserName(stranger) + "'s ";
        EXPECT_NE(result.out.find(start + fx.bundle().string() + says + planted[0].string() + ", " +
                                  planted[1].string() + " (a folder, with what was in it)."),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(start + fx.component().parent_path().string() + says + planted[2].string() + "."),
                  std::string::npos)
            << result.out;
    }
}

} // namespace exportputinplacetest
