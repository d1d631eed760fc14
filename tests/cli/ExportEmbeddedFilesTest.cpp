// The document's embedded files in an exported plug-in, through the real program: files larger
// than the exporter's copy buffer arrive byte for byte in both bundles, an embedded module file
// in the VST3 bundle's module folder.

#include "ExportSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::readFile;

namespace
{
// Every 4-byte word holds its own index and the seed: a piece out of place, repeated or missing
// changes the bytes.
std::string pattern(std::size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
    {
        const uint32_t word = static_cast<uint32_t>(i / 4) ^ (seed << 24);
        bytes[i] = static_cast<char>((word >> (8 * (i % 4))) & 0xFF);
    }
    return bytes;
}
} // namespace

TEST(ExportEmbeddedFiles, LargeFilesArriveByteForByte)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    ExportFolder fx;
    const std::string data = pattern(2 * mebibyte + mebibyte / 2 + 3, 1);
    const std::string module = pattern(mebibyte + 1, 2);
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
