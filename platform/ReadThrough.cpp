#include "platform/ReadThrough.h"

#include "platform/LeftCopies.h"
#include "platform/LinkRule.h"
#include "platform/OpenFileLock.h"
#include "platform/PathWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
Descriptor openToReadThrough(const fs::path& path, PathProblem& problem)
{
    problem = {};
    // Walked as a file to be read is: the once-a-run lines, and another user's link followed only to
    // what anyone may read.
    PathWalk walk({}, WalkAim::readFile, problem);
    Target found;
    if (!walk.walkToTarget(nullptr, path, found))
        return {};
    const auto fail = [&](int error)
    {
        problem.error = error;
        problem.at = found.path();
        return Descriptor();
    };
    const auto refuse = [&](const fs::path& link, const std::string& text, LinkRefusal why)
    {
        problem = refuseLink(link, text, why);
        return Descriptor();
    };
    if (!found.refusedLink.empty())
        return refuse(found.refusedLink, found.refusedLinkText, found.refusedLinkWhy);
    if (!found.exists)
        return fail(ENOENT);
    if (found.ownDescriptor >= 0)
    {
        Descriptor own(::fcntl(found.ownDescriptor, F_DUPFD_CLOEXEC, 0));
        struct stat status = {};
        if (!own.valid() || ::fstat(own.get(), &status) != 0)
            return fail(errno == EBADF ? ENOENT : errno);
        if (S_ISDIR(status.st_mode))
            return fail(EISDIR);
        return own;
    }
    const bool fifo = S_ISFIFO(found.entry.st_mode);
    if (fifo && !trustedLinkOwner(found.entry.st_uid))
        return fail(EPERM);
    if (S_ISDIR(found.entry.st_mode))
        return fail(EISDIR);
    if (!fifo && !S_ISREG(found.entry.st_mode))
        return fail(EINVAL);
    // Without waiting: a FIFO swapped in meanwhile is found on the descriptor before anything waits.
    Descriptor file(::openat(found.folder.descriptor(), found.name.c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return fail(errno == ELOOP ? EAGAIN : errno);
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
        return fail(errno);
    if (status.st_dev != found.entry.st_dev || status.st_ino != found.entry.st_ino ||
        (status.st_mode & S_IFMT) != (found.entry.st_mode & S_IFMT))
        return fail(EAGAIN);
    // Reached through another user's link: what was opened must still be a file anyone may read.
    if (!found.othersLink.empty() && (fifo || !openToEveryone(file.get(), status, S_IROTH)))
        return refuse(found.othersLink, found.othersLinkText, LinkRefusal::notForAll);
    if (fifo)
    {
        // The user's own FIFO: its writer is waited for, then it is read as it comes.
        pollfd ready = {file.get(), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0)
            if (errno != EINTR)
                return fail(errno);
    }
    // Its earlier bytes back first, where a run that wrote it in place ended half way; then read
    // whole: never while another run writes it over where it stands.
    if (!fifo)
        putBackIfLeftInPlace(found.folder, found.name, file.get(), path);
    if (int locked = 0; !fifo && !takeReadTurn(file.get(), path.string(), locked))
        return fail(locked);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(errno);
    return file;
}
} // namespace wb::platform
