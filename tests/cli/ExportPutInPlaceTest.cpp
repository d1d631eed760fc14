// Exports put their outputs in place whole, through the real program: exports of one plug-in at
// once leave one of them whole and answer ok only for a whole one; an export that fails part-way,
// or is ended by a signal, leaves the earlier bundle byte for byte and no staging folder; an
// export waits while another holds the folder.

#include "ExportSupport.h"
#include "PausedRun.h"
#include "RecorderDocument.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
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
        EXPECT_EQ(::flock(descriptor, LOCK_EX), 0);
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
} // namespace exportputinplacetest
