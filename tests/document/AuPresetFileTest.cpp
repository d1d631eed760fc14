// ".aupreset" files: read by xmllint and Python's plistlib, the text read back unchanged, and
// damaged or hostile files that must read as empty text.

#include "document/AuPresetFile.h"
#include "core/TextEncoding.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using wbtest::fileBytes;

namespace
{
// Writes a preset into a temporary folder and judges the file three ways: by its raw bytes, by two
// outside parsers and by ReadAuPreset, which must return exactly the text given to WriteAuPreset.
// The other tests hand ReadAuPreset damaged input, or give WriteAuPreset a path it cannot open. A
// failed read shows here only as empty text, while a failed write returns false and passes back an
// errno value. The first test needs xmllint and python3 on the machine.
const char* plistReader = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    p = plistlib.load(f)
print(p['type'], p['manufacturer'], p['subtype'], p['version'])
print(p['data'] == bytes(12), p['name'] == sys.argv[2], p['WBPRESET'] == sys.argv[3])
)";

std::wstring wide(const std::filesystem::path& path)
{
    // On POSIX, string() gives the path's native bytes, taken here as UTF-8, because both preset
    // functions are called with wide paths.
    return utf8ToWide(path.string());
}
} // namespace

TEST(AuPresetFile, ToolsReadItAndTheTextComesBack)
{
    wbtest::TempFolder folder;
    const auto file = folder / "p.aupreset";
    // The bare ampersands and angle brackets make this text ill-formed XML by itself, so it
    // survives only if the writer escapes it as plain character data.
    const std::string text = "<Preset name=\"a&&b\"><Param id=\"1\" val=\"<<x>>\"/></Preset>";
    const std::string name = "Bass & Drums";
    ASSERT_TRUE(WriteAuPreset(wide(file), name, "aumu", "Wbcl", "Wbx1", text));

    const std::string bytes = fileBytes(file);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 21);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "</plist>");
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    // Lines 5 to 20 are tab-indented, the others not.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start))
    {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // The last line has no newline after it, so the loop never adds it: 21 newlines give 21 lines,
    // and this tail makes 22.
    lines.push_back(bytes.substr(start));
    ASSERT_EQ(lines.size(), 22u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].front() == '\t', i >= 4 && i <= 19) << i << ": " << lines[i];
    EXPECT_NE(bytes.find("<string>Bass &amp; Drums</string>"), std::string::npos);
    EXPECT_NE(bytes.find("a&amp;&amp;b"), std::string::npos);
    EXPECT_NE(bytes.find("&lt;&lt;x&gt;&gt;"), std::string::npos);

    EXPECT_EQ(wbtest::runProcess({"xmllint", "--nonet", "--noout", file.string()}).exitCode, 0);
    // After -c, sys.argv[1] is the file, [2] the name and [3] the text, so Python itself compares
    // the decoded strings with the originals.
    const wbtest::ProcessResult plist = wbtest::runProcess({"python3", "-c", plistReader, file.string(), name, text});
    ASSERT_EQ(plist.exitCode, 0) << plist.err;
    // The four-letter codes are stored as big-endian integers: "aumu" is the bytes 61 75 6D 75 in
    // hex, which is 1635085685.
    EXPECT_EQ(plist.out, "1635085685 1466065772 1466071089 0\nTrue True True\n");

    EXPECT_EQ(ReadAuPreset(wide(file)), text);
}

TEST(AuPresetFile, DamagedOrHostileFilesReadAsEmptyText)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"not XML", "WBPRESET"},
        {"cut short", head + "<plist version=\"1.0\">\n<dict>\n\t<key>WBPRESET</key>\n\t<string>abc"},
        {"another root", head + "<list><dict><key>WBPRESET</key><string>x</string></dict></list>"},
        {"no dict", head + "<plist><array><key>WBPRESET</key><string>x</string></array></plist>"},
        {"no preset key", head + "<plist><dict><key>name</key><string>x</string></dict></plist>"},
        {"the key's value is no string",
         head + "<plist><dict><key>WBPRESET</key><integer>1</integer><key>name</key><string>x</string></dict></plist>"},
        {"an entity only an external definition explains",
         head + "<!DOCTYPE plist SYSTEM \"http://127.0.0.1:9/plist.dtd\">\n"
                "<plist><dict><key>WBPRESET</key><string>&secret;</string></dict></plist>"},
        {"an entity defined inside", head + "<!DOCTYPE plist [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
                                            "<plist><dict><key>WBPRESET</key><string>&secret;</string></dict></plist>"},
    };
    wbtest::TempFolder folder;
    for (const Case& c : cases)
    {
        folder.write("x.aupreset", c.bytes);
        EXPECT_EQ(ReadAuPreset(wide(folder / "x.aupreset")), "") << c.what;
    }
    // A missing file and a folder also read as empty, so the result alone does not tell them from
    // a damaged preset.
    EXPECT_EQ(ReadAuPreset(wide(folder / "missing.aupreset")), "");
    EXPECT_EQ(ReadAuPreset(wide(folder.path())), "");

    // Character references and XML's own entities are fine; the first string after the key counts.
    folder.write("ok.aupreset", head + "<plist><dict><key>WBPRESET</key><string>&#65;&#x42;&amp;&quot;</string>"
                                       "<string>second</string></dict></plist>");
    // Decimal 65 is A and hexadecimal 42 is B; the second string element is ignored.
    EXPECT_EQ(ReadAuPreset(wide(folder / "ok.aupreset")), "AB&\"");
}

TEST(AuPresetFile, AFileThatCannotBeWrittenIsReported)
{
    wbtest::TempFolder folder;
    // The parent folder is never created, so opening the file fails with ENOENT; the writer does
    // not make folders itself.
    const auto file = folder / "missing" / "x.aupreset";
    int error = 0;
    EXPECT_FALSE(WriteAuPreset(wide(file), "x", "aufx", "Wbcl", "Wbx1", "<Preset/>", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(file));
}
