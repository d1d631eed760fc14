/*
 * Checks how the processor types in a module bundle's binary become text and how an export log
 * line is laid out. The fixtures build Mach-O headers byte by byte, store them as
 * Contents/MacOS/Osc of a bundle in a temporary folder and hand the bundle's path to the reader.
 * The log tests need no files and compare whole lines.
 */
#include "export/ModuleFiles.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Most significant byte first, as fat headers are stored: 0xCAFEBABE becomes CA FE BA BE whatever
// the host's byte order.
void appendBig(std::string& bytes, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

void appendLittle(std::string& bytes, uint32_t word)
{
    for (int shift = 0; shift <= 24; shift += 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

constexpr uint32_t x86_64 = 0x01000007;
constexpr uint32_t arm64 = 0x0100000C;

// A fat header with one entry per processor type (20 or 32 bytes each), padded to 4096 bytes.
std::string fatFile(uint32_t magic, const std::vector<uint32_t>& types, uint32_t count)
{
    std::string bytes;
    appendBig(bytes, magic);
    // The count is passed apart from the types so that a header can claim more entries than were
    // written, such as 9 with four.
    appendBig(bytes, count);
    // Five words make a 20-byte entry, eight a 32-byte one. The filler 3 is neither x86_64 nor
    // arm64, so stepping by the wrong size misses the expected names.
    const std::size_t entryWords = magic == 0xCAFEBABE ? 5 : 8;
    for (uint32_t type : types)
    {
        appendBig(bytes, type);
        for (std::size_t i = 1; i < entryWords; ++i)
            appendBig(bytes, 3);
    }
    bytes.resize(4096, '\0');
    return bytes;
}

std::string thinFile(uint32_t magic, uint32_t type)
{
    std::string bytes;
    appendLittle(bytes, magic);
    appendLittle(bytes, type);
    bytes.resize(4096, '\0');
    return bytes;
}

std::filesystem::path makeBundle(const wbtest::TempFolder& folder, const std::string& binary)
{
    const auto bundle = folder.path() / "Osc.wbm";
    // This subfolder sorts before Osc, so a reader that took the first name without checking its
    // kind would get a folder.
    std::filesystem::create_directories(bundle / "Contents" / "MacOS" / "AFolderFirst");
    folder.write("Osc.wbm/Contents/MacOS/Osc", binary);
    return bundle;
}

TEST(ReadMachOArchitectures, NamesTheEntriesOfTheFirstBinary)
{
    // Entries begin at byte 8. Those of 32 bytes begin at 8, 40, 72 and 104, so the fourth lies
    // past byte 80 and goes unnamed. A count of one gives OTHER although its entry is arm64.
    const struct
    {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"fat x86-64 and arm64", fatFile(0xCAFEBABE, {x86_64, arm64}, 2), "X86_64, ARM64"},
        {"fat 64-bit entries", fatFile(0xCAFEBABF, {arm64, x86_64}, 2), "ARM64, X86_64"},
        {"fat with a foreign entry", fatFile(0xCAFEBABE, {x86_64, 7, arm64}, 3), "X86_64, OTHER, ARM64"},
        {"fat count above four", fatFile(0xCAFEBABE, {x86_64, arm64, x86_64, arm64}, 9),
         "X86_64, ARM64, X86_64, ARM64"},
        {"64-bit entries past 80 bytes", fatFile(0xCAFEBABF, {x86_64, arm64, x86_64, arm64}, 4),
         "X86_64, ARM64, X86_64"},
        {"one-entry fat file", fatFile(0xCAFEBABE, {arm64}, 1), "OTHER"},
        {"thin arm64", thinFile(0xFEEDFACF, arm64), "ARM64"},
        {"thin x86-64", thinFile(0xFEEDFACF, x86_64), "X86_64"},
        {"thin 32-bit", thinFile(0xFEEDFACE, 7), "OTHER"},
    };
    for (const auto& c : cases)
    {
        wbtest::TempFolder folder;
        EXPECT_EQ(readMachOArchitectures(makeBundle(folder, c.bytes)), c.expected) << c.what;
    }
}

TEST(ReadMachOArchitectures, ShortOrMissingBinaryGivesEmptyText)
{
    wbtest::TempFolder folder;
    // 79 bytes are one short of 80: the read fails, which gives empty text and a message on
    // stderr.
    const auto bundle = makeBundle(folder, std::string(79, '\x01'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(readMachOArchitectures(bundle), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to read file: " + (bundle / "Contents" / "MacOS" / "Osc").string() + "\n");

    // With just AFolderFirst left, finding no binary is not a failed read, so nothing is printed.
    std::filesystem::remove(bundle / "Contents" / "MacOS" / "Osc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(readMachOArchitectures(bundle), "") << "a folder alone is no binary";
    EXPECT_EQ(readMachOArchitectures(folder.path() / "absent"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ExportLogLine, PadsNamesToThirtyAndNamesTheOutcome)
{
    ModuleCopyResult windowsOnly;
    EXPECT_EQ(exportLogLine(L"Osc.wbm", windowsOnly), "Osc.wbm" + std::string(23, ' ') + "[Copied] (Windows only)\n");

    ModuleCopyResult both{true, true, "X86_64, ARM64"};
    EXPECT_EQ(exportLogLine(L"Osc.wbm", both), "Osc.wbm" + std::string(23, ' ') + "[Copied]\n");

    ModuleCopyResult missing{false, false, "ARM64"};
    // At exactly thirty characters there is no padding, not even one space before the bracket.
    const std::wstring thirty(30, L'x');
    EXPECT_EQ(exportLogLine(thirty, missing), std::string(30, 'x') + "[macOS WBM NOT FOUND]\n");

    // Padding counts wide characters, not UTF-8 bytes.
    ModuleCopyResult unreadable{true, false, ""};
    // Six characters take 24 spaces, though they are seven bytes. Empty architecture text leaves
    // the gap in "( only)".
    EXPECT_EQ(exportLogLine(L"\u00e9.gmpi", unreadable), "\xC3\xA9.gmpi" + std::string(24, ' ') + "[Copied] ( only)\n");
}
} // namespace
