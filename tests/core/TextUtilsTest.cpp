/*
 * Checks small helpers for text: case, trimming, identifiers, XML escaping, quoted tokens, copying
 * into fixed buffers and byte scrambling. They follow ASCII and C-locale rules, so the results do
 * not depend on the user's language and bytes above 127 pass through the case, trimming and XML
 * functions unchanged. Some return a new text, while others change the text or list given to them,
 * which the tests allow for by working on copies.
 */
#include "core/TextUtils.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextUtils, CaseMappingIsAsciiOnly)
{
    // @ and [ stand directly before A and after Z in ASCII, so they catch a letter range that is
    // one too wide. The accented and Greek letters stay as they are.
    EXPECT_EQ(toLower(L"\u00c0BcZ@[\u0391"), L"\u00c0bcz@[\u0391");
    EXPECT_EQ(toUpper(L"\u00e0bCz`{\u03b1"), L"\u00e0BCZ`{\u03b1");
    EXPECT_EQ(toLower(std::string_view("AbC\xc3\x80")), "abc\xc3\x80");
    EXPECT_EQ(toUpper(std::string_view("aBc")), "ABC");
}

TEST(TextUtils, TrimmingAndSpaces)
{
    const std::wstring text = L" \t\r\n\v\fa b\u3000 \n";
    EXPECT_EQ(trimLeft(text), L"a b\u3000 \n");
    EXPECT_EQ(trimRight(text), L" \t\r\n\v\fa b\u3000"); // U+3000 is not C-locale white space
    EXPECT_EQ(trim(text), L"a b\u3000");
    EXPECT_EQ(trim(L"   "), L"");
    EXPECT_EQ(trim(std::string_view("\t x y \n")), "x y");
    EXPECT_EQ(trimLeft(std::string_view("\xa0x")), "\xa0x"); // bytes above 127 are never white space

    // Blanks go wherever they stand, but the tab stays.
    EXPECT_EQ(removeSpaces(L" a\tb c "), L"a\tbc");
    EXPECT_EQ(underscoresToSpaces(L"_a__b_"), L" a  b ");
}

TEST(TextUtils, SanitiseIdentifier)
{
    // White space at both ends is cut first, and what remains of blanks and hyphens becomes
    // underscores. "\t- -\n" is therefore cut to "- -" and gives three of them. Signs such as
    // brackets are deleted and leave no underscore.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"  Filter Cut-off (Hz)  ", L"Filter_Cut_off_Hz"},
        {L"!#$%&()*+,./:;<=>?[\\]^{|}~@x", L"x"},
        {L"a\"b'c`d", L"a\"b'c`d"}, // not in the deleted set
        {L"\t- -\n", L"___"},
        {L"\u00e9t\u00e9", L"\u00e9t\u00e9"},
        {L"", L""},
    };
    // The text is taken by value because sanitiseIdentifier changes it in place.
    for (auto [text, expected] : cases)
    {
        sanitiseIdentifier(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(TextUtils, TrimTrailingZeros)
{
    // Zeros go only when there is a dot, so "100" stays. A dot left at the end goes too, which
    // turns "2.00" into "2", but with two dots the last one remains, as in "1.0.".
    const std::pair<const char*, const char*> cases[] = {
        {"1.50", "1.5"}, {"2.00", "2"}, {"0.00", "0"},    {"100", "100"}, {"-0.10", "-0.1"},
        {"10.0", "10"},  {".0", ""},    {"1.05", "1.05"}, {"", ""},       {"1.0.0", "1.0."},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(trimTrailingZeros(text), trimmed) << text;
}

TEST(TextUtils, EscapeXml)
{
    EXPECT_EQ(escapeXml("a\"b&c'd<e>f"), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
    // The view carries its length, so the zero byte really reaches the function, which drops it.
    EXPECT_EQ(escapeXml(std::string_view("x\0y", 3)), "xy");
    EXPECT_EQ(escapeXml("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(TextUtils, SplitQuotedTokens)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A quote ends a bare token and opens the next one even without a blank between them. Inside
    // quotes only the same kind of quote closes, an empty pair gives an empty token, and a missing
    // closing quote lets the token run to the end.
    const Case cases[] = {
        {"bare \"double quoted phrase\" 'single'", {"bare", "double quoted phrase", "single"}},
        {"word\"quoted phrase\"", {"word", "quoted phrase"}},
        {"  a   b  ", {"a", "b"}},
        {"\"\" x", {"", "x"}},
        {"\"unterminated phrase", {"unterminated phrase"}},
        {"'it\"s' x", {"it\"s", "x"}},
        {"a\tb c", {"a\tb", "c"}}, // a bare token ends only at a blank
        {"", {}},
    };
    for (const auto& c : cases)
    {
        // The entry already in the list shows that new tokens are appended and nothing is cleared.
        std::vector<std::string> tokens{"kept"};
        splitQuotedTokens(c.text, tokens);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << c.text;
    }
    std::vector<std::string> tokens;
    splitQuotedTokens(nullptr, tokens);
    EXPECT_TRUE(tokens.empty());
}

TEST(TextUtils, CopyToWcharBufferAlwaysTerminates)
{
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    copyToWcharBuffer(L"ab", buffer, 4);
    EXPECT_EQ(std::wstring(buffer), L"ab");

    // The size counts the terminator, so a buffer of 4 takes three letters.
    copyToWcharBuffer(L"abcdef", buffer, 4);
    EXPECT_EQ(std::wstring(buffer), L"abc");

    copyToWcharBuffer(L"abc", buffer, 1);
    EXPECT_EQ(buffer[0], L'\0');

    buffer[0] = L'x';
    // With size 0 there is no room even for the terminator, so nothing may be written.
    copyToWcharBuffer(L"abc", buffer, 0);
    EXPECT_EQ(buffer[0], L'x');

    copyToWcharBuffer(L"", buffer, 4);
    EXPECT_EQ(buffer[0], L'\0');
}

TEST(TextUtils, ScrambleBytesIsItsOwnInverse)
{
    // Twelve bytes with a zero and FF among them, so the length must come from the string and not
    // from a terminator.
    const std::string original("<Document>\0\xff", 12);
    std::string text = original;
    scrambleBytes(text);
    ASSERT_EQ(text.size(), original.size());
    // Each byte must change, since one left as it was would be readable in the scrambled text.
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_NE(text[i], original[i]);
    scrambleBytes(text);
    EXPECT_EQ(text, original);
}

TEST(TextUtils, EmptyIfNull)
{
    EXPECT_STREQ(emptyIfNull(nullptr), "");
    EXPECT_STREQ(emptyIfNull("a"), "a");
}
