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
    switch (found.problem)
    {
    case ConfinedProblem::none:
        result.file = std::make_shared<const OpenedFile>(std::move(found.file));
        break;
    case ConfinedProblem::outside:
        result.problem = FolderFileProblem::outside;
        break;
    case ConfinedProblem::hidden:
        result.problem = FolderFileProblem::hidden;
        break;
    case ConfinedProblem::missing:
        result.problem = FolderFileProblem::missing;
        break;
    case ConfinedProblem::notRegular:
        result.problem = FolderFileProblem::notRegular;
        break;
    case ConfinedProblem::refused:
        result.problem = FolderFileProblem::refused;
        result.refusal = utf8ToWide(found.refusal.describe());
        break;
    case ConfinedProblem::unreadable:
        result.problem = FolderFileProblem::unreadable;
        break;
    }
    return result;
}
