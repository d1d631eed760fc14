/*
 * Builds two kinds of text for opening files: a joined path, and the refusal for a file kind that
 * cannot be opened here.
 */
#include "document/LegacyDocumentUpgrade.h"

#include "core/PathUtils.h"

std::wstring combinePath(const std::wstring& folder, const std::wstring& name)
{
    std::wstring result = folder;
    if (!folder.empty() && !isPathSeparator(folder.back()))
        result += L'/';
    // Just one leading separator goes: "a" with "//b" gives "a//b", and an empty folder with "/b"
    // gives "b".
    if (!name.empty() && isPathSeparator(name.front()))
        result.append(name, 1, std::wstring::npos);
    else
        result += name;
    return result;
}

std::wstring legacyFormatRefusal(const std::wstring& path, const std::wstring& extension)
{
    const std::wstring kind = extension.empty() ? std::wstring(L"without an extension") : L"of type ." + extension;
    return L"Can't open \"" + path + L"\": only .wirebench and .wirebenchprefab files can be opened here. A file " +
           kind + L" would need an older edition of Wirebench to convert it, and there is none on this platform.";
}
