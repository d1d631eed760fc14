// The document's embedded files in an exported plug-in, through the real program: files larger
// than the exporter's copy buffer arrive byte for byte in both bundles, an embedded module file
// in the VST3 bundle's module folder.

#include "ExportSupport.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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
