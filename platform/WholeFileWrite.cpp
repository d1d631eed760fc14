#include "platform/WholeFileWrite.h"

#include "platform/FileSystemCalls.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/LinkRule.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
std::string quoted(const fs::path& path)
{
    // Appended: g++ 12 optimising warns wrongly (-Wrestrict) on a literal + std::string&&.
    std::string text = "\"";
    text += escapeForLine(path.empty() ? std::string(".") : path.string());
    text += '"';
    return text;
}

WriteFailure failure(int error, std::string cause, bool opened = false)
{
    return {error != 0 ? error : EIO, std::move(cause), opened};
}
} // namespace

WriteFailure whyNotFound(const PathProblem& problem)
{
    if (problem.refused || !problem.link.empty() || problem.untrusted)
        return failure(problem.error, problem.describe());
    switch (problem.error)
    {
    case ENOENT:
        return failure(problem.error, "the folder " + quoted(problem.at) + " does not exist");
    case ENOTDIR:
        return failure(problem.error, quoted(problem.at) + " is not a folder");
    case EISDIR:
        return failure(problem.error, "a folder of that name is in the way");
    default:
        break;
    }
    return failure(problem.error, problem.describe());
}

WriteFailure whyNotReplaceable(const Target& found)
{
    if (!found.exists || found.ownDescriptor >= 0 || !found.folder.valid())
        return {};
    const bool special = found.refusedLink.empty() && !S_ISREG(found.entry.st_mode) && !S_ISLNK(found.entry.st_mode);
    if (special)
        return {}; // written into, never renamed over
    const uid_t user = ::geteuid();
    struct stat folder = {};
    if (found.entry.st_uid == user || !found.folder.status(folder) || folder.st_uid == user ||
        !stickySharedFolder(found.folder.descriptor(), folder) || hasCapability(CAP_FOWNER))
        return {};
    // A file the user may write there is written in place, as the shell writes it: it stays its
    // owner's, and nothing is renamed over it.
    if (found.refusedLink.empty() && S_ISREG(found.entry.st_mode) && !mayGiveOwnerAndGroup(found.entry) &&
        ::faccessat(found.folder.descriptor(), found.name.c_str(), W_OK, AT_EACCESS) == 0)
        return {};
    const std::string owner = shownUserName(found.entry.st_uid);
    return failure(EPERM, "it belongs to " + owner + ", and its folder " + quoted(fullName(found.folder.path())) +
                              " keeps each file to its owner (the sticky bit), so only " + owner +
                              " may replace it: ask " + owner +
                              (found.entry.st_uid == 0 ? " to give it back (chown) or to remove it" : " to remove it") +
                              ", or save it under another name");
}

namespace
{
// Why the file could not be opened in `folder`. The writer's own reason, where it gives one, says
// why (a file not the user's to write, one that could not be written in place, a stranger's file
// in a sticky folder), as a recording's line says it. Else a folder that takes no new
// file is named in full, since the file itself may well be writable.
WriteFailure openFailure(const ReplacingFile& file, const Folder& folder, bool ownDescriptor)
{
    const int error = file.error();
    const bool reasonOfItsOwn = file.reason() != std::strerror(error);
    if ((error == EACCES || error == EPERM) && !reasonOfItsOwn && !ownDescriptor && folder.valid() &&
        ::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return failure(error, "the folder " + quoted(fullName(folder.path())) + " may not be written (" +
                                  std::strerror(error) + ")");
    return failure(error, file.reason());
}

WriteFailure writeWholeFileFrom(const Folder* from, const fs::path& target, std::string_view bytes)
{
    Target found;
    PathProblem problem;
    if (!findTarget(from, target, found, problem))
        return whyNotFound(problem);
    if (WriteFailure refused = whyNotReplaceable(found))
        return refused;
    // The writer takes the target judged here; the folder is kept to say why it took no file.
    const Folder folder = found.folder.duplicate();
    const bool ownDescriptor = found.ownDescriptor >= 0;
    ReplacingFile file;
    if (!file.openTarget(std::move(found)))
        return openFailure(file, folder, ownDescriptor);
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
    {
        const int error = errno != 0 ? errno : EIO;
        file.abandon();
        return failure(error, std::strerror(error), true);
    }
    if (!file.commit())
        return failure(file.error(), file.reason(), true);
    return {};
}
} // namespace

WriteFailure writeWholeFile(const fs::path& target, std::string_view bytes)
{
    return writeWholeFileFrom(nullptr, target, bytes);
}

WriteFailure writeWholeFile(const Folder& from, const fs::path& relative, std::string_view bytes)
{
    return writeWholeFileFrom(&from, relative, bytes);
}

int replaceFileContents(const fs::path& target, std::string_view bytes)
{
    return writeWholeFile(target, bytes).error;
}
} // namespace wb::platform
