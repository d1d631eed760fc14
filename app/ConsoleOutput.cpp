#include "app/ConsoleOutput.h"

#include "core/TextEncoding.h"

#include <cwchar>
#include <iostream>
#include <iterator>
#include <mutex>

namespace
{
std::mutex& consoleMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void writeConsoleText(std::string_view utf8)
{
    std::lock_guard lock(consoleMutex());
    std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    std::cout.flush();
}

std::wstring printableMessage(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    bool lineStart = true;
    for (const wchar_t c : text)
    {
        const bool c0 = c < 0x20 || c == 0x7F;
        const bool c1 = c >= 0x80 && c <= 0x9F;
        const bool separator = c == 0x2028 || c == 0x2029; // line breaks to some readers
        if (c == L'\n' || c == L'\t')
        {
            out += c;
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
        lineStart = c == L'\n';
    }
    return out;
}

void writeConsoleLine(std::wstring_view text)
{
    writeConsoleText(wideToUtf8(printableMessage(text)) + '\n');
}
