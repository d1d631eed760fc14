/*
 * Copies a text character by character, writing visible escapes for those that could steer a
 * terminal or break a line. Backslashes in the input are not doubled, so the result cannot be
 * reliably turned back.
 */
#include "core/PrintableText.h"

#include "core/TextEncoding.h"

#include <cwchar>
#include <iterator>

std::wstring printableText(std::wstring_view text, bool oneLine)
{
    std::wstring out;
    out.reserve(text.size());
    bool lineStart = true;
    for (const wchar_t c : text)
    {
        const bool c0 = c < 0x20 || c == 0x7F;
        const bool c1 = c >= 0x80 && c <= 0x9F;
        const bool separator = c == 0x2028 || c == 0x2029; // line breaks to some readers
        if ((c == L'\n' || c == L'\t') && !oneLine)
        {
            out += c;
        }
        else if (c == L'\n')
        {
            out += L"\\n";
        }
        else if (c == L'\t')
        {
            out += L"\\t";
        }
        else if (c == L'\r')
        {
            out += L"\\r";
        }
        else if (c0 || c1 || separator)
        {
            wchar_t escaped[10];
            std::swprintf(escaped, std::size(escaped), c > 0xFF ? L"\\u%04x" : L"\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        }
        else
        {
            if (lineStart && c == L'{')
                out += L'\\';
            out += c;
        }
        // With oneLine the line feed was written as an escape, so no new line begins.
        lineStart = c == L'\n' && !oneLine;
    }
    return out;
}

std::string printableLine(std::string_view utf8)
{
    return wideToUtf8(printableText(utf8ToWide(utf8), true));
}
