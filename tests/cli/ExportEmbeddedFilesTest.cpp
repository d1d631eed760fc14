// The document's embedded files in an exported plug-in, through the real program: files larger
// than the exporter's copy buffer arrive byte for byte in both bundles, an embedded module file
// in the VST3 bundle's module folder. A file past what the program reads of its kind is named with
// its size and the bound: an embedded file fails the export, an image is left out.

#include "ExportSupport.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::readFile;
using wbtest::patternBytes;

TEST(ExportEmbeddedFiles, LargeFilesArriveByteForByte)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    ExportFolder fx;
    const std::string data = patternBytes(2 * mebibyte + mebibyte / 2 + 3, 1);
    const std::string module = patternBytes(mebibyte + 1, 2);
    fs::create_directories(fx.cli.folder() / "tools");
    std::ofstream(fx.cli.folder() / "big.bin", std::ios::binary) << data;
    std::ofstream(fx.cli.folder() / "tools" / "big.gmpi", std::ios::binary) << module;
    fx.makeSong("Song.wirebench", {{"vst_embedded_file_list", "big.bin,tools/big.gmpi"}});

    const auto result = fx.run({"Song.wirebench", "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(readFile(fx.bundle() / "Resources" / "big.bin") == data);
    EXPECT_TRUE(readFile(fx.component() / "Resources" / "big.bin") == data);
    EXPECT_TRUE(readFile(fx.bundle() / "PlugIns" / "big.gmpi" / "Contents" / "x86_64-win" / "big.gmpi") == module);
}

namespace exportembeddedfilestest
{
// One byte past the 256 MiB an embedded file or an image may hold, its blocks never written.
void makeSparseFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << path;
    EXPECT_EQ(::ftruncate(file, (off_t{256} << 20) + 1), 0);
    ::close(file);
}

bool hasLine(const std::string& text, const std::string& line)
{
    const auto all = exporttest::lines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
}

constexpr const char* pastBound = "it holds 268435457 bytes, more than the 256 MiB (268435456 bytes) ";
} // namespace exportembeddedfilestest

namespace ee = exportembeddedfilestest;

TEST(ExportEmbeddedFiles, AFilePastTheBoundFailsTheExportNamingItsSize)
{
    ExportFolder fx;
    ASSERT_NO_FATAL_FAILURE(ee::makeSparseFile(fx.cli.folder() / "huge.bin"));
    fx.makeSong("Song.wirebench", {{"vst_embedded_file_list", "huge.bin"}});

    const auto result = fx.run({"Song.wirebench", "--autosavevst3"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_TRUE(ee::hasLine(result.out, "Can't embed \"huge.bin\" in the plugin: " + std::string(ee::pastBound) +
                                            "an embedded file may hold."))
        << result.out;
    EXPECT_FALSE(fs::exists(fx.bundle()));
}

TEST(ExportEmbeddedFiles, AnImagePastTheBoundIsLeftOutWithALine)
{
    ExportFolder fx;
    fx.useTestPlugin("Image.wbm");
    const fs::path huge = fx.cli.folder() / "art" / "huge.png";
    ASSERT_NO_FATAL_FAILURE(ee::makeSparseFile(huge));
    fx.cli.folder().write("art/knob.png", "knob art");
    ASSERT_NO_FATAL_FAILURE(fx.makeDocument("doc.wirebench",
                                            {"--add-module", "WBT Image", "--as", "big", "--set-pin", "$big:Image",
                                             huge.string(), "--add-module", "WBT Image", "--as", "small", "--set-pin",
                                             "$small:Image", (fx.cli.folder() / "art" / "knob.png").string(),
                                             "--select", "$big", "--select", "$small", "--containerise"},
                                            {{"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}}));

    const auto result = fx.run({"--load", "doc.wirebench", "--autosavevst3"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(
        ee::hasLine(result.out, "Not exported (" + std::string(ee::pastBound) + "an image may hold): " + huge.string()))
        << result.out;
    const std::vector<std::string> resources = exporttest::filesUnder(fx.bundle() / "Resources");
    EXPECT_EQ(std::count_if(resources.begin(), resources.end(),
                            [](const std::string& name) { return name.find("huge") != std::string::npos; }),
              0);
    // The image within the bound still travels.
    EXPECT_EQ(std::count_if(resources.begin(), resources.end(),
                            [](const std::string& name) { return name.find("knob") != std::string::npos; }),
              1);
}
