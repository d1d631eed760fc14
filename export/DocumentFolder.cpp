#include "export/DocumentFolder.h"

#include "moduledb/ProgramFolders.h"
#include "platform/PathInside.h"

#include <system_error>

namespace fs = std::filesystem;

namespace
{
// The path made absolute against the working folder, without resolving links.
fs::path absoluteForm(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// `relative` when it names something strictly inside its folder, else empty.
fs::path strictlyInside(const fs::path& relative)
{
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return relative;
}

bool hasHiddenComponent(const fs::path& relative)
{
    for (const fs::path& part : relative)
    {
        const std::string name = part.string();
        if (!name.empty() && name.front() == '.' && name != "." && name != "..")
            return true;
    }
    return false;
}
} // namespace

DocumentFolderPlace placeInDocumentFolder(const fs::path& folder, const fs::path& path)
{
    DocumentFolderPlace place;
    if (folder.empty())
        return place;
    const fs::path written = strictlyInside(absoluteForm(path).lexically_relative(absoluteForm(folder)));
    const fs::path resolved = strictlyInside(wb::platform::canonicalRelative(folder, path));
    place.inside = !written.empty() || !resolved.empty();
    place.hidden = hasHiddenComponent(written) || hasHiddenComponent(resolved);
    if (place.inside)
        place.relative = fromFileSystemPath(written.empty() ? resolved : written);
    return place;
}
