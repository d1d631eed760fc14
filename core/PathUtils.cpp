/*
 * Takes path texts apart and tests names before they are used as files. The helpers work on the
 * text alone, except fileExists, which opens the file. The narrow and wide versions share
 * templates, so both follow the same separator and dot rules. splitPath builds on the extension
 * and name helpers, cutting the extension off before it separates title from folder.
 */
#include "core/PathUtils.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "platform/Folder.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
// Gives the index after the dot, or npos. For a path ending in a dot that is the path's length,
// from which substr yields an empty text.
template <typename Char> std::size_t extensionStart(std::basic_string_view<Char> path)
{
    // Scans back to the second character: a leading "." is a hidden name, not an extension.
    for (std::size_t i = path.size(); i-- > 1;)
    {
        if (path[i] == '.')
            return i + 1;
        if (path[i] == '\\' || path[i] == '/')
            break;
    }
    return std::basic_string_view<Char>::npos;
}

template <typename Char> std::basic_string<Char> extensionLower(std::basic_string_view<Char> path)
{
    const auto start = extensionStart(path);
    return start == std::basic_string_view<Char>::npos ? std::basic_string<Char>() : toLower(path.substr(start));
}

std::size_t nameStart(std::wstring_view path)
{
    for (std::size_t i = path.size(); i-- > 0;)
        if (isPathSeparator(path[i]))
            return i + 1;
    return 0;
}
} // namespace

bool fileExists(std::wstring_view path)
{
    if (path.empty())
        return false;
    // Walked as every read is (links by the one rule), and never waiting on a FIFO.
    wb::platform::PathProblem problem;
    return wb::platform::openRegularFile(wideToUtf8(path), problem).valid();
}

std::wstring fileNameFromTitle(std::wstring_view title)
{
    static constexpr std::wstring_view refused = L"/\\:*?\"<>|^";
    std::wstring name;
    for (const wchar_t c : title)
    {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || refused.find(c) != std::wstring_view::npos)
            continue;
        // The test looks at what was kept, not at the title, so a dropped character cannot bring
        // two dots together: "a.:.b" becomes "a.b". A title of dots only gives an empty name.
        if (c == L'.' && (name.empty() || name.back() == L'.'))
            continue;
        name += c;
    }
    return name;
}

std::wstring getFileExtensionLower(std::wstring_view path)
{
    return extensionLower(path);
}
std::string getFileExtensionLower(std::string_view path)
{
    return extensionLower(path);
}

std::wstring fileNameFromPath(std::wstring_view path)
{
    return std::wstring(path.substr(nameStart(path)));
}

SplitPath splitPath(std::wstring_view path)
{
    SplitPath parts;
    parts.extension = getFileExtensionLower(path);
    std::wstring_view stem = path;
    const auto start = nameStart(path);
    const auto dot = path.rfind(L'.');
    // A dot before the last separator belongs to a folder: in "a.b/c" it is at 1 and the name
    // starts at 4, so the title is "c" and the folder "a.b/".
    if (dot != std::wstring_view::npos && dot >= start)
        stem = path.substr(0, dot);
    parts.title = fileNameFromPath(stem);
    parts.folder = std::wstring(stem.substr(0, stem.size() - parts.title.size()));
    return parts;
}

bool isUri(std::wstring_view name)
{
    const auto marker = name.find(L"://");
    if (name.size() <= 2 || marker == std::wstring_view::npos || marker == 0)
        return false;
    const auto isAsciiLetter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    if (!isAsciiLetter(name.front()))
        return false;
    for (std::size_t i = 1; i < marker; ++i)
    {
        const wchar_t c = name[i];
        if (!isAsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.')
            return false;
    }
    return true;
}

namespace
{
template <class Char> bool climbsOutOf(std::basic_string_view<Char> path)
{
    std::size_t begin = 0;
    // Runs one step past the last character so that a ".." at the very end is tested too. In
    // "a/../b" the component from 2 to 4 matches; "a..b" has no such component.
    for (std::size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || path[i] == Char('\\') || path[i] == Char('/'))
        {
            if (i - begin == 2 && path[begin] == Char('.') && path[begin + 1] == Char('.'))
                return true;
            begin = i + 1;
        }
    }
    return false;
}
} // namespace

bool climbsOut(std::wstring_view path)
{
    return climbsOutOf(path);
}

bool climbsOut(std::string_view path)
{
    return climbsOutOf(path);
}
