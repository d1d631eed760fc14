/*
 * Holds the one resource manager pointer the document code shares, without owning it, and derives
 * base paths from the path text alone, without touching the disk.
 */
#include "document/DocumentResources.h"

#include "core/PathUtils.h"

namespace
{
IDocumentResources*& slot()
{
    static IDocumentResources* resources = nullptr;
    return resources;
}
} // namespace

IDocumentResources* documentResources()
{
    return slot();
}

void setDocumentResources(IDocumentResources* resources)
{
    slot() = resources;
}

std::wstring documentBasePath(const std::wstring& documentPath)
{
    std::size_t nameStart = documentPath.size();
    while (nameStart > 0 && !isPathSeparator(documentPath[nameStart - 1]))
        --nameStart;
    // Searching from the name keeps dots in folders: "a.b/song.v2.xml" gives "a.b/song".
    const auto dot = documentPath.find(L'.', nameStart);
    if (dot == std::wstring::npos)
        return documentPath;
    // The folder keeps the separator the path already has before the name.
    return documentPath.substr(0, dot);
}
