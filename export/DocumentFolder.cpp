#include "export/DocumentFolder.h"

#include "core/TextEncoding.h"
#include "platform/ConfinedWalk.h"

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
} // namespace

fs::path writtenInside(const wb::platform::Folder& folder, const fs::path& path)
{
    if (!folder.valid() || folder.path().empty())
        return {};
    const fs::path relative = absoluteForm(path).lexically_relative(absoluteForm(folder.path()));
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return relative;
}

FolderFile openInsideFolder(const wb::platform::Folder& folder, const fs::path& relative, std::size_t enclosureDepth)
{
    using wb::platform::ConfinedProblem;
    wb::platform::ConfinedOptions options;
    options.enclosureDepth = enclosureDepth;
    options.refuseHidden = true;
    wb::platform::ConfinedFile found = wb::platform::openConfined(folder, relative, options);
    FolderFile result;
    result.error = found.error;
    result.problem = found.problem;
    if (found.problem == ConfinedProblem::none)
        result.file = std::make_shared<const OpenedFile>(std::move(found.file));
    else if (found.problem == ConfinedProblem::refused)
        result.refusal = utf8ToWide(found.refusal.describe());
    return result;
}
