/*
 * Checks the steps that give an exported plugin its own identity: parsing the version, deriving
 * file names, filling templates and writing a fresh identifier into a component's binary. Template
 * values are escaped for one file kind before they are inserted, and the file functions return an
 * error text that is empty on success. Failure cases also check what is left behind, because an
 * existing target must survive a failed copy.
 */
#include "export/PluginIdentity.h"

#include "platform/Folder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
struct VersionCase
{
    const wchar_t* text;
    bool accepted;
    std::array<int, 3> expected;
};

TEST(ParseVersionNumber, AcceptsThreePartsUpTo255)
{
    // Empty text is accepted as 1.0.0, and leading zeros are allowed, so 007 is 7. The value 256
    // is one past a part's limit, and 99999999999 does not fit a 32-bit int, so it must be refused
    // and not wrap.
    const VersionCase cases[] = {
        {L"", true, {1, 0, 0}},      {L"1.2.3", true, {1, 2, 3}}, {L"007.0.255", true, {7, 0, 255}},
        {L"0.0.0", true, {0, 0, 0}}, {L"1.2", false, {}},         {L"1.2.3.4", false, {}},
        {L"1.256.0", false, {}},     {L"1.2.", false, {}},        {L".1.2", false, {}},
        {L"1..2", false, {}},        {L" 1.2.3", false, {}},      {L"1.2.3 ", false, {}},
        {L"1. 2.3", false, {}},      {L"1.2.3a", false, {}},      {L"1.2.99999999999", false, {}},
    };
    for (const auto& c : cases)
    {
        // No accepted case yields 9.9.9, so a parser that writes before it has checked the whole
        // text is caught, for example by 1.256.0.
        std::array<int, 3> version{9, 9, 9};
        EXPECT_EQ(parseVersionNumber(c.text, version), c.accepted)
            << "text: " << testing::PrintToString(std::wstring(c.text));
        const std::array<int, 3> expected = c.accepted ? c.expected : std::array<int, 3>{9, 9, 9};
        EXPECT_EQ(version, expected) << "rejected text must leave the values: "
                                     << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(RemoveExtension, DropsOnlyTheLastExtensionOfTheLastComponent)
{
    // Both slashes end a component, so the dot in dir.x starts no extension. A leading dot does:
    // .hidden becomes empty, where stem() of std::filesystem would keep it.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"My Synth.dll", L"My Synth"},
        {L"a.b.c", L"a.b"},
        {L"NoDot", L"NoDot"},
        {L"dir.x/name", L"dir.x/name"},
        {L"dir.x\\name", L"dir.x\\name"},
        {L"dir/name.vst3", L"dir/name"},
        {L".hidden", L""},
        {L"", L""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(removeExtension(text), expected) << testing::PrintToString(std::wstring(text));
}

TEST(EscapeSubstitutionValue, EscapesPerFileKind)
{
    std::string out;
    ASSERT_TRUE(escapeSubstitutionValue("A&B <\"x\"> 'y'", SubstitutionEscape::xml, out));
    EXPECT_EQ(out, "A&amp;B &lt;&quot;x&quot;&gt; &apos;y&apos;");

    // Backslash, quote and dollar sign each gain a backslash, since CMake acts on them inside a
    // quoted argument. Control characters are refused here, while YAML below writes the line feed
    // as \x0A.
    ASSERT_TRUE(escapeSubstitutionValue("a\\b\"c$d;e)f", SubstitutionEscape::cmakeQuoted, out));
    // A ";" stays as it is: inside quotes it does not split the argument, and "\;" would keep its backslash.
    EXPECT_EQ(out, "a\\\\b\\\"c\\$d;e)f");
    EXPECT_FALSE(escapeSubstitutionValue("line\nbreak", SubstitutionEscape::cmakeQuoted, out));
    EXPECT_FALSE(escapeSubstitutionValue("tab\there", SubstitutionEscape::cmakeQuoted, out));

    ASSERT_TRUE(escapeSubstitutionValue("a\\b\"c: d\n#", SubstitutionEscape::yamlQuoted, out));
    EXPECT_EQ(out, "a\\\\b\\\"c: d\\x0A#");
}

TEST(CopyFileWithSubstitutions, FillsEveryLineInOnePassAndEndsEachLine)
{
    wbtest::TempFolder folder;
    folder.write("t.plist", "<string>[NAME] by MANU</string>\n<string>aumu MANU</string>\nno placeholders");
    const SubstitutionList list = {
        {"[NAME]", "MANU & aumu [NAME]"},
        {"MANU", "Wbch"},
        {"aumu", "aufx"},
    };
    EXPECT_EQ(copyFileWithSubstitutions(folder / "t.plist", folder / "out.plist", list, SubstitutionEscape::xml), L"");
    // Inserted values are never searched again: the name keeps its "MANU", "aumu" and "[NAME]".
    EXPECT_EQ(folder.read("out.plist"),
              "<string>MANU &amp; aumu [NAME] by Wbch</string>\n<string>aufx Wbch</string>\nno placeholders\n");
}

TEST(CopyFileWithSubstitutions, EarlierPairWinsWhereTwoPlaceholdersStartTogether)
{
    wbtest::TempFolder folder;
    folder.write("t.txt", "Wirebench_VST3 Wirebench");
    // Both match at offset 0 and the first in the list wins, so Wirebench_VST3 becomes W_VST3. A
    // longer placeholder has to come before its own prefix in the list, or it is never used.
    const SubstitutionList list = {{"Wirebench", "W"}, {"Wirebench_VST3", "X.vst3"}};
    EXPECT_EQ(copyFileWithSubstitutions(folder / "t.txt", folder / "o.txt", list, SubstitutionEscape::xml), L"");
    EXPECT_EQ(folder.read("o.txt"), "W_VST3 W\n");
}

TEST(CopyFileWithSubstitutions, MissingTemplateLeavesTheTargetAlone)
{
    wbtest::TempFolder folder;
    folder.write("CMakeLists.txt", "existing project\n");
    // The target already exists, so opening it for writing before the template is known to open
    // would empty it.
    const auto error = copyFileWithSubstitutions(folder / "absent.txt", folder / "CMakeLists.txt", {},
                                                 SubstitutionEscape::cmakeQuoted);
    EXPECT_EQ(error, L"File open error : " + (folder / "absent.txt").wstring());
    EXPECT_EQ(folder.read("CMakeLists.txt"), "existing project\n");

    // Without an older target, none is created.
    EXPECT_NE(copyFileWithSubstitutions(folder / "absent.txt", folder / "new.txt", {}, SubstitutionEscape::xml), L"");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.txt"));
}

TEST(CopyFileWithSubstitutions, RefusedValueAndUnwritableTargetReportAndLeaveNoFile)
{
    wbtest::TempFolder folder;
    folder.write("t.txt", "project(\"XX_NAME\")\n");
    folder.write("out.txt", "old\n");
    const auto refused = copyFileWithSubstitutions(folder / "t.txt", folder / "out.txt", {{"XX_NAME", "a\nb"}},
                                                   SubstitutionEscape::cmakeQuoted);
    EXPECT_NE(refused.find(L"XX_NAME"), std::wstring::npos);
    EXPECT_EQ(folder.read("out.txt"), "old\n");

    // The parent folder does not exist, so here the template opens and the error names the target
    // instead.
    const auto target = folder / "missing-folder" / "out.txt";
    EXPECT_EQ(copyFileWithSubstitutions(folder / "t.txt", target, {}, SubstitutionEscape::xml),
              L"File open error : " + target.wstring());

    EXPECT_EQ(copyFileWithSubstitutions(folder / "t.txt", folder / "ok.txt", {{"XX_NAME", "a$b;c"}},
                                        SubstitutionEscape::cmakeQuoted),
              L"");
    EXPECT_EQ(folder.read("ok.txt"), "project(\"a\\$b;c\")\n");
    // One refusal, one failed target and one success have run by now. Sorting is needed because
    // directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ok.txt", "out.txt", "t.txt"})) << "no temporary file stays behind";
}
} // namespace

namespace
{
TEST(ExportNameStem, KeepsTheStemAndDropsWhatCannotBeAFileName)
{
    // From folder/A/B: C?.dll the last component stays, then the extension, the colon and the
    // question mark go, which leaves B C. A colon does not split, so A:B C? gives AB C. Callers
    // must expect an empty stem, as for names made of dots.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"My Synth.dll", L"My Synth"},
        {L"C:\\Plugins\\My Synth.dll", L"My Synth"},
        {L"folder/A/B: C?.dll", L"B C"},
        {L"A:B C?.vst3", L"AB C"},
        {L"Name", L"Name"},
        {L"", L""},
        {L"...", L""},
        {L"../..", L""},
        {L"<>|.dll", L""},
    };
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(exportNameStem(setting), expected) << testing::PrintToString(std::wstring(setting));
}
} // namespace

namespace
{
// These 37 bytes are the underscore, 32 bytes that give way to the hex digits, and ARTR, which
// stays. The length is kept, so nothing behind it in the binary moves.
const std::string placeholder = "_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR";

TEST(NewIdentifierHex, IsThirtyTwoLowerCaseDigitsAndFresh)
{
    const std::string first = newIdentifierHex();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, newIdentifierHex());
}

TEST(PatchComponentIdentifier, ReplacesEveryPlaceholderButItsLastFourBytes)
{
    const std::string hex = "0123456789abcdef0123456789abcdef";
    // The explicit length keeps the leading NUL, at which a plain literal would end. The last
    // piece is 36 of the placeholder's 37 bytes, so the search must neither match it nor run past
    // the end.
    std::string binary = std::string("\0\x01head", 6) + placeholder + "mid" + placeholder + placeholder.substr(0, 36);
    patchComponentIdentifier(binary, hex);
    const std::string patched = "_" + hex + "ARTR";
    EXPECT_EQ(binary, std::string("\0\x01head", 6) + patched + "mid" + patched + placeholder.substr(0, 36))
        << "a cut-off placeholder stays as it is";
}

TEST(ComponentBinary, TwoCopiesDifferOnlyInTheIdentifier)
{
    wbtest::TempFolder folder;
    // The placeholder starts at offset 6, so the digits are bytes 7 to 38 and ARTR begins at 39;
    // the substr offsets below follow from this.
    const std::string runtime = std::string("\xCA\xFE\xBA\xBE\0\0", 6) + placeholder + "tail";
    folder.write("WbAu", runtime);
    // Opens the file anew for each copy. The checks inside use EXPECT_EQ because ASSERT_EQ returns
    // no value and would not compile in a lambda that returns a string.
    const auto copy = [&]
    {
        wb::platform::PathProblem problem;
        const wb::platform::Descriptor opened = wb::platform::openRegularFile(folder / "WbAu", problem);
        std::string binary;
        EXPECT_EQ(componentBinary(opened, folder / "WbAu", binary), L"");
        return binary;
    };
    const std::string a = copy();
    const std::string b = copy();
    ASSERT_EQ(a.size(), runtime.size());
    EXPECT_EQ(a.substr(0, 7), runtime.substr(0, 7));
    EXPECT_EQ(a.substr(39), "ARTRtail");
    EXPECT_EQ(b.substr(0, 7) + b.substr(39), a.substr(0, 7) + a.substr(39));
    EXPECT_NE(a.substr(7, 32), b.substr(7, 32));

    std::string binary;
    EXPECT_EQ(componentBinary(wb::platform::Descriptor(), folder / "absent", binary),
              L"File open error : " + (folder / "absent").wstring());
}

// A template is read as a regular file, once: a folder or a FIFO at its name is refused at once,
// never waited on.
TEST(FillTemplate, OnlyARegularFileIsATemplate)
{
    wbtest::TempFolder folder;
    std::filesystem::create_directory(folder / "folder.plist");
    // No process writes to the FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    for (const char* name : {"folder.plist", "fifo.plist", "absent.plist"})
    {
        // Starts filled to show that a failure clears the output, unlike parseVersionNumber, which
        // leaves its values.
        std::string output = "earlier";
        EXPECT_EQ(fillTemplate(folder / name, folder / "out.plist", {}, SubstitutionEscape::xml, output),
                  L"File open error : " + (folder / name).wstring())
            << name;
        EXPECT_EQ(output, "") << name;
    }
}
} // namespace

TEST(UnstorableTextReason, RefusesWhatAPropertyListPresetOrPipelineCannotHold)
{
    struct Case
    {
        std::string text;
        // When true, numeric character references are judged by the character they name, so &#1;
        // is refused; when false they are ordinary text.
        bool xmlText;
        bool storable;
    };
    // U+FFFD is accepted but U+FFFE and U+FFFF are not. The long decimal reference exceeds 64 bits
    // and must be refused, not wrapped. In the last case a space, missing digits and a missing
    // semicolon mean that nothing is a reference, so the text is accepted.
    const std::vector<Case> cases{
        {"", false, true},
        {"tab\tline\ncr\r", false, true},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB9 \xEF\xBF\xBD", false, true},
        {"a\001b", false, false},
        {std::string("a\0b", 3), false, false},
        {"a\x1F", false, false},
        {"\xEF\xBF\xBE", false, false},
        {"\xEF\xBF\xBF", false, false},
        {"\xFF", false, false},
        {"\xC0\x80", false, false},         // overlong NUL
        {"\xED\xA0\x80", false, false},     // a surrogate
        {"\xF4\x90\x80\x80", false, false}, // past U+10FFFF
        {"\xE2\x82", false, false},         // cut short
        {"&#1;", false, true},
        {"&#1;", true, false},
        {"&#x110000;", true, false},
        {"&#xFFFE;", true, false},
        {"&#99999999999999999999999;", true, false},
        {"&#xE9; &#9; &#x10FFFF;", true, true},
        {"& #1; &#x; &#1", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unstorableTextReason(c.text, c.xmlText).empty(), c.storable)
            << testing::PrintToString(c.text) << " xml " << c.xmlText;
}

TEST(EscapeSubstitutionValue, RefusesUnstorableTextsForEveryFileKindAndEscapesC1ForYaml)
{
    std::string out;
    // Octal escapes end after three digits, whereas \x01b would take the b as a hex digit. The
    // texts are refused even for YAML, which could write U+0001 as an escape.
    for (const auto kind : {SubstitutionEscape::xml, SubstitutionEscape::cmakeQuoted, SubstitutionEscape::yamlQuoted})
        for (const char* text : {"a\001b", "a\357\277\276b", "a\377b"})
            EXPECT_FALSE(escapeSubstitutionValue(text, kind, out)) << testing::PrintToString(std::string(text));
    ASSERT_TRUE(escapeSubstitutionValue("a\302\205b\177c\302\240", SubstitutionEscape::yamlQuoted, out));
    EXPECT_EQ(out, "a\\u0085b\\x7Fc\xC2\xA0");
}
