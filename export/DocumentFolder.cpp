/*
 * Turns a written path into one relative to the held document folder, and opens files from that
 * folder through the confined walk.
 */
#include "export/DocumentFolder.h"

#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "platform/ConfinedWalk.h"

namespace fs = std::filesystem;

fs::path writtenInside(const wb::platform::Folder& folder, const fs::path& path)
{
    // Without a usable folder the answer is the same empty path as for a path outside it.
    if (!folder.valid() || folder.path().empty())
        return {};
    return writtenBelow(folder.path(), path);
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
    // The refusal text is filled only for a refused link or a stranger's entry; other problems
    // carry just the error number.
    if (found.problem == ConfinedProblem::none)
        result.file = std::make_shared<const OpenedFile>(std::move(found.file));
    else if (found.problem == ConfinedProblem::refused || found.problem == ConfinedProblem::strangers)
        result.refusal = utf8ToWide(found.refusal.describe());
    return result;
}
