/*
 * Relates paths by their written components. Paths are first rebuilt without empty and "." parts,
 * so that two spellings of one path can be walked side by side.
 */
#include "core/WrittenPath.h"

#include "platform/Folders.h"

#include <system_error>

namespace fs = std::filesystem;

fs::path withoutDotComponents(const fs::path& path)
{
    fs::path result = path.root_path();
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".")
            result /= part;
    return result;
}

fs::path absoluteAsWritten(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = wb::platform::absoluteName(path.empty() ? fs::path(".") : path, ec);
    return withoutDotComponents(ec ? path : absolute);
}

// With folder /a/b and path /a/b/./c/d/ the answer is c/d. /a/bc gives the empty path, because
// whole components are compared and b differs from bc.
fs::path componentsAfter(const fs::path& folder, const fs::path& path)
{
    const fs::path base = withoutDotComponents(folder);
    const fs::path whole = withoutDotComponents(path);
    auto at = whole.begin();
    for (const fs::path& part : base)
    {
        if (at == whole.end() || *at != part)
            return {};
        ++at;
    }
    fs::path rest;
    for (; at != whole.end(); ++at)
        rest /= *at;
    if (rest.empty() || *rest.begin() == "..")
        return {};
    return rest;
}

fs::path writtenBelow(const fs::path& folder, const fs::path& path)
{
    return componentsAfter(absoluteAsWritten(folder), absoluteAsWritten(path));
}
