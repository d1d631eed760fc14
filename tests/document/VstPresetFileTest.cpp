// ".vstpreset" files: the container read by an independent reader (Python's struct module), the
// text and category read back, and damaged files that must read as empty text.

#include "core/TextEncoding.h"
#include "document/VstPresetUtil.h"
#include "platform/ReadBounds.h"
#include "platform/Vst3PresetContainer.h"
#include "support/FileBytes.h"
#include "support/KeptNotices.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using wbtest::fileBytes;

namespace
{
// This text is 88 bytes long, so a state chunk built from it holds 92: a 4-byte count, then the
// text.
const std::string presetText = "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"00001234\">\n <Param id=\"7\" val=\"1\" "
                               "/>\n</Preset>\n";
// The letters are in mixed case, so the class line expected from the Python reader shows case
// folding as well as the loss of braces and dashes.
const std::string classId = "{0123abcd-4567-89EF-0123-456789ABCDEF}";

// Reads the file with Python's struct module and prints what it finds, one fact a line.
const char* containerReader = R"(
import struct, sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
print('magic', data[0:4].decode())
print('version', struct.unpack('<i', data[4:8])[0])
print('class', data[8:40].decode())
(list_offset,) = struct.unpack('<q', data[40:48])
print('list', data[list_offset:list_offset + 4].decode())
(count,) = struct.unpack('<i', data[list_offset + 4:list_offset + 8])
chunks = {}
for i in range(count):
    at = list_offset + 8 + 20 * i
    ident = data[at:at + 4].decode()
    offset, size = struct.unpack('<qq', data[at + 4:at + 20])
    print('chunk', ident, 'inside' if 48 <= offset and offset + size <= list_offset else 'outside')
    chunks[ident] = data[offset:offset + size]
comp = chunks['Comp']
(length,) = struct.unpack('<i', comp[0:4])
print('comp', 'count-matches' if length == len(comp) - 4 else 'count-differs', comp[4:].decode() == sys.argv[2])
root = ET.fromstring(chunks['Info'])
print('info', root.tag)
for a in root.findall('Attribute'):
    print('attribute', ','.join(a.attrib.keys()), a.get('id'), a.get('value'), a.get('flags'))
)";

// Runs the script on the file and returns its output split into lines. The script compares the
// state with `text` itself, because only a True or False comes back. A failed run is recorded but
// does not stop the caller, which then compares whatever lines were printed.
std::vector<std::string> readWithPython(const std::filesystem::path& file, const std::string& text)
{
    const wbtest::ProcessResult run = wbtest::runProcess({"python3", "-c", containerReader, file.string(), text});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line: "a\nb\n" gives "a" and "b", with no empty entry
    // after them.
    for (size_t end = run.out.find('\n'); end != std::string::npos; end = run.out.find('\n', start))
    {
        lines.push_back(run.out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Copies the value in the machine's own byte order. That agrees with the little-endian fields the
// Python script unpacks on a little-endian machine.
std::string int32Bytes(int32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Overwrites eight bytes in place and does not grow the string, so the caller must make sure that
// at + 8 is within its size.
void putInt64(std::string& bytes, size_t at, int64_t value)
{
    std::memcpy(bytes.data() + at, &value, 8);
}

void putInt32(std::string& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// memcpy lets the field be read at any offset, whatever its alignment. The string must hold eight
// bytes from `at`.
int64_t int64At(const std::string& bytes, size_t at)
{
    int64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}
} // namespace

TEST(VstPresetFile, AnIndependentReaderFindsTheLayout)
{
    wbtest::TempFolder folder;
    const auto file = folder / "a.vstpreset";
    ASSERT_TRUE(VstPresetUtil::WritePreset(utf8ToWide(file.string()), "Strings & Pads", "Acme", "Test Synth", classId,
                                           presetText));
    // The facts come in the script's print order. The last line ends in a space because the flags
    // attribute is present but empty; a missing one would print None. The plain "&" there also
    // shows that it was escaped in the file, since the XML parser would otherwise reject it.
    const std::vector<std::string> expected{
        "magic VST3",
        "version 1",
        "class 0123ABCD456789EF0123456789ABCDEF",
        "list List",
        "chunk Comp inside",
        "chunk Info inside",
        "comp count-matches True",
        "info MetaInfo",
        "attribute id,value,type,flags MediaType VstPreset writeProtected",
        "attribute id,value,type,flags PlugInCategory Instrument|Synth writeProtected",
        "attribute id,value,type,flags PlugInName Test Synth writeProtected",
        "attribute id,value,type,flags PlugInVendor Acme writeProtected",
        "attribute id,value,type,flags MusicalCategory Strings & Pads ",
    };
    EXPECT_EQ(readWithPython(file, presetText), expected);

    std::string category;
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide(file.string()), &category), presetText);
    EXPECT_EQ(category, "Strings & Pads");
}

TEST(VstPresetFile, NoCategoryWritesNoneAndLeavesTheOutputAlone)
{
    wbtest::TempFolder folder;
    const auto file = folder / "b.vstpreset";
    ASSERT_TRUE(VstPresetUtil::WritePreset(utf8ToWide(file.string()), "", "Acme", "Synth", "not a guid", presetText));
    const std::vector<std::string> lines = readWithPython(file, presetText);
    // One line fewer than the thirteen of the full preset, because the MusicalCategory attribute
    // is not written. The vendor line therefore comes last.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "class 00000000000000000000000000000000");
    EXPECT_EQ(lines.back(), "attribute id,value,type,flags PlugInVendor Acme writeProtected");

    // A marker value: if the reader cleared the output when the file has no category, this would
    // come back empty.
    std::string category = "kept";
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide(file.string()), &category), presetText);
    EXPECT_EQ(category, "kept");
}

TEST(VstPresetFile, ClassIdTexts)
{
    struct Case
    {
        std::string given;
        std::string text;
    };
    // Hex digits are kept in order and raised to upper case. Text lacking either brace, holding a
    // non-hex character such as G, or empty gives 32 zeros rather than a partial id.
    const Case cases[] = {
        {"{00000001-0002-0003-0405-060708090A0B}", "00000001000200030405060708090A0B"},
        {"{abcdef01-2345-6789-abcd-ef0123456789}", "ABCDEF0123456789ABCDEF0123456789"},
        {"00000001-0002-0003-0405-060708090A0B", std::string(32, '0')},
        {"{00000001-0002-0003-0405-060708090A0B", std::string(32, '0')},
        {"{0000000G-0002-0003-0405-060708090A0B}", std::string(32, '0')},
        {"", std::string(32, '0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VstPresetUtil::ClassIdText(c.given), c.text) << c.given;
}

TEST(VstPresetFile, DamagedFilesReadAsEmptyText)
{
    // The smallest sound container the cases need: a state chunk with a correct count, then an
    // information chunk. Each patched case changes one part of it.
    const std::string good = wb::platform::composeVst3Preset(
        std::string(32, 'A'), {{{'C', 'o', 'm', 'p'}, int32Bytes(static_cast<int32_t>(presetText.size())) + presetText},
                               {{'I', 'n', 'f', 'o'}, "<MetaInfo/>"}});
    // The 48-byte header is the magic, the version, 32 class characters and, at byte 40, the
    // 64-bit offset of the chunk list.
    const int64_t listOffset = int64At(good, 40);
    // The list starts with its 4-byte id and a 4-byte count. Each 20-byte entry follows as id,
    // offset and size, so the first entry has its offset at firstEntry + 4 and its size at
    // firstEntry + 12.
    const size_t firstEntry = static_cast<size_t>(listOffset) + 8;
    // Works on a copy, so one case's damage never carries over into the next.
    auto patched = [&good](auto change)
    {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    // The container around the chunk is well formed here, so only the state's own count can make
    // the read fail.
    auto withComp = [](const std::string& comp) {
        return wb::platform::composeVst3Preset(std::string(32, 'A'), {{{'C', 'o', 'm', 'p'}, comp}});
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The extreme values probe the arithmetic as well as the limits. Adding 8 to an offset of
    // INT64_MAX - 2 passes the 64-bit range, and INT32_MAX entries of 20 bytes pass the 32-bit
    // range. The count that is one too many claims 89 bytes where 88 follow it.
    const std::vector<Case> cases{
        {"empty file", ""},
        {"cut inside the header", good.substr(0, 20)},
        {"cut inside the list", good.substr(0, good.size() - 5)},
        {"not a preset", patched([](std::string& b) { b[0] = 'X'; })},
        {"version 0", patched([](std::string& b) { putInt32(b, 4, 0); })},
        {"list past the end", patched([&](std::string& b) { putInt64(b, 40, static_cast<int64_t>(b.size()) + 100); })},
        {"list offset negative", patched([](std::string& b) { putInt64(b, 40, -8); })},
        {"list offset huge", patched([](std::string& b) { putInt64(b, 40, INT64_MAX - 2); })},
        {"no list there", patched([&](std::string& b) { putInt64(b, 40, 48); })},
        {"negative entry count",
         patched([&](std::string& b) { putInt32(b, static_cast<size_t>(listOffset) + 4, -1); })},
        {"oversized entry count",
         patched([&](std::string& b) { putInt32(b, static_cast<size_t>(listOffset) + 4, INT32_MAX); })},
        {"chunk past the end", patched([&](std::string& b) { putInt64(b, firstEntry + 4, 1 << 20); })},
        {"chunk size past the end", patched([&](std::string& b) { putInt64(b, firstEntry + 12, INT64_MAX); })},
        {"chunk offset negative", patched([&](std::string& b) { putInt64(b, firstEntry + 4, -4); })},
        {"chunk size negative", patched([&](std::string& b) { putInt64(b, firstEntry + 12, -1); })},
        {"state count larger than its chunk", withComp(int32Bytes(1000) + presetText)},
        {"state count one too many", withComp(int32Bytes(static_cast<int32_t>(presetText.size()) + 1) + presetText)},
        {"state count negative", withComp(int32Bytes(-5) + presetText)},
        {"state count huge", withComp(int32Bytes(INT32_MAX) + presetText)},
        {"state count 0", withComp(int32Bytes(0) + presetText)},
        {"state without a count", withComp("ab")},
        {"no state chunk",
         wb::platform::composeVst3Preset(std::string(32, 'A'), {{{'I', 'n', 'f', 'o'}, "<MetaInfo/>"}})},
    };

    wbtest::TempFolder folder;
    // The good file reads, so every case below fails for its own damage.
    folder.write("good.vstpreset", good);
    ASSERT_EQ(VstPresetUtil::ReadPreset(utf8ToWide((folder / "good.vstpreset").string())), presetText);
    for (const Case& c : cases)
    {
        folder.write("damaged.vstpreset", c.bytes);
        // Set again for each case, so a damaged file that touches the category is caught under its
        // own name.
        std::string category = "kept";
        EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide((folder / "damaged.vstpreset").string()), &category), "")
            << c.what;
        EXPECT_EQ(category, "kept") << c.what;
    }
    // A path with no file and a path that names a folder give the same empty text as damage does.
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide((folder / "missing.vstpreset").string())), "");
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide(folder.path().string())), "");
}

namespace
{
// A sound container of `size` bytes, its blocks never written: a state chunk that fills it, its
// count naming every byte of the chunk after it, the preset text at its start.
bool writeSparsePreset(const std::filesystem::path& file, uint64_t size)
{
    // The list takes the last 28 bytes: 8 for its id and count, 20 for its single entry. For
    // 16777216 bytes it starts at 16777188, which leaves 16777140 for the state chunk after the
    // 48-byte header.
    const int64_t listOffset = static_cast<int64_t>(size) - 8 - 20;
    const int64_t stateSize = listOffset - 48;
    std::string head = "VST3" + int32Bytes(1) + std::string(32, 'A') + std::string(8, '\0');
    putInt64(head, 40, listOffset);
    // The count leaves out its own four bytes. Only the start of the counted text is written; the
    // rest lies in the gap before the list.
    head += int32Bytes(static_cast<int32_t>(stateSize - 4)) + presetText;
    std::string list = "List" + int32Bytes(1) + "Comp" + std::string(16, '\0');
    // Byte 12 follows the list's id, its count and the entry's id. The offset goes there and the
    // size at byte 20.
    putInt64(list, 12, 48);
    putInt64(list, 20, stateSize);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Writing the list at its far offset stretches the file to the full size, and the gap left
    // between reads back as zeros. The chain stops at the first failure, so nothing is written
    // when the open fails.
    const bool written = out >= 0 && ::pwrite(out, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                         ::pwrite(out, list.data(), list.size(), listOffset) == static_cast<ssize_t>(list.size());
    // The close is tested before `written`, so the descriptor is released even after a failed
    // write.
    return out >= 0 && ::close(out) == 0 && written;
}
} // namespace

// A preset loaded from a container's menu, or taken by an export from its opened file, is read
// only up to the preset bound: one past it is refused by its size before anything is read.
TEST(VstPresetFile, AFilePastThePresetBoundIsNotRead)
{
    const uint64_t bound = wb::platform::presetBound.bytes;
    wbtest::TempFolder folder;
    // The bound itself must still be read, so a limit that is off by one in either direction fails
    // one of the two rounds.
    for (const uint64_t size : {bound, bound + 1})
    {
        SCOPED_TRACE(size);
        const std::filesystem::path file = folder / ("p" + std::to_string(size) + ".vstpreset");
        ASSERT_TRUE(writeSparsePreset(file, size));
        const bool past = size > bound;

        // Notices are kept only around the read by path. The read by descriptor comes after
        // keeping has stopped, and reports through its error value instead.
        wbtest::keepNotices();
        const std::string byPath = VstPresetUtil::ReadPreset(utf8ToWide(file.string()));
        wbtest::stopKeepingNotices();
        const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        // Starts at a value that is neither expected result, so the 0 checked later proves that
        // the call set it.
        int error = -1;
        const std::string byDescriptor = VstPresetUtil::ReadPresetFrom(opened, nullptr, &error);
        ::close(opened);

        for (const std::string* text : {&byPath, &byDescriptor})
            if (past)
            {
                EXPECT_EQ(*text, "");
            }
            else
            {
                // What remains after the 48-byte header, the 4-byte count and the 28-byte list:
                // 16777136 bytes for the file at the bound.
                EXPECT_EQ(text->size(), size - 48 - 4 - 28);
                // Only the start is compared, since the bytes after the preset text are the zeros
                // of the gap.
                EXPECT_EQ(text->compare(0, presetText.size(), presetText), 0);
            }
        EXPECT_EQ(error, past ? EFBIG : 0);
        // The whole list is compared, so a file at the bound must give no notice and the larger
        // one exactly one.
        EXPECT_EQ(wbtest::keptNotices(),
                  past ? std::vector<std::string>{"Not read: \"" + file.string() +
                                                  "\": it holds 16777217 bytes, more than the 16 MiB (16777216 "
                                                  "bytes) a preset may hold."}
                       : std::vector<std::string>{});
    }
}

TEST(VstPresetFile, AFileThatCannotBeWrittenIsReported)
{
    wbtest::TempFolder folder;
    // The parent folder does not exist, and the write must fail with ENOENT rather than create it.
    const auto file = folder / "missing" / "x.vstpreset";
    int error = 0;
    EXPECT_FALSE(
        VstPresetUtil::WritePreset(utf8ToWide(file.string()), "", "Acme", "Synth", classId, presetText, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(file));
}
