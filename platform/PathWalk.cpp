#include "platform/PathWalk.h"

#include "platform/EntryIdentity.h"
#include "platform/LinkRule.h"
#include "platform/Notices.h"
#include "platform/UtfConversion.h"
#include "platform/WriteAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

// Folders above a file checked for being open to everyone: deeper than any real path.
constexpr int deepestFolderChain = 4096;

bool hiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

bool allDigits(const std::string& name)
{
    return !name.empty() && name.size() < 10 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Opens the sub-folder `name` of `at` without following a link: for reading, or by its path alone
// when it may be walked but not read.
int openChildFolder(int at, const char* name, bool& readable)
{
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

bool readLinkText(int folder, const std::string& name, std::string& text)
{
    text.assign(4096, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0)
        return false;
    if (length == 0 || static_cast<std::size_t>(length) >= text.size())
    {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    return true;
}

// The process's own descriptor folder (/proc/self/fd, or the calling thread's).
bool ownDescriptorFolder(int folder)
{
    struct statfs system = {};
    if (::fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC)
        return false;
    struct stat here = {};
    if (::fstat(folder, &here) != 0)
        return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"})
    {
        struct stat status = {};
        if (::stat(own, &status) == 0 && sameEntry(status, here))
            return true;
    }
    return false;
}
} // namespace

PathProblem refuseLink(const fs::path& link, const std::string& text, LinkRefusal why)
{
    PathProblem problem;
    problem.error = EPERM;
    problem.at = problem.link = link;
    problem.linkText = text;
    problem.refused = true;
    problem.refusal = why;
    noticeOnce(problem.link.string(), "Not followed: " + problem.describe() + ".");
    return problem;
}

PathWalk::PathWalk(const WalkOptions& options, WalkAim aim, PathProblem& problem)
    : options_(options), aim_(aim), problem_(problem)
{
}

std::deque<std::string> PathWalk::components(const fs::path& path)
{
    std::deque<std::string> parts;
    for (const fs::path& part : path.relative_path())
        if (!part.empty())
            parts.push_back(part.string());
        else
            parts.push_back(".");
    while (parts.size() > 1 && parts.back() == "." && parts[parts.size() - 2] == ".")
        parts.pop_back();
    return parts;
}

Folder PathWalk::root()
{
    Folder folder;
    folder.fd_.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    folder.readable_ = folder.fd_.valid();
    folder.path_ = "/";
    return folder;
}

Folder PathWalk::workingFolder()
{
    Folder folder;
    bool readable = false;
    folder.fd_.reset(openChildFolder(AT_FDCWD, ".", readable));
    folder.readable_ = readable;
    return folder;
}

Folder PathWalk::walkToFolder(const Folder* from, const fs::path& path)
{
    Place at = start(from, path);
    if (!at.valid())
        return {};
    at = walkFolders(std::move(at), components(path));
    if (!at.valid() || !inside(at, at.folder.path()))
        return {};
    return std::move(at.folder);
}

bool PathWalk::walkToTarget(const Folder* from, const fs::path& path, Target& target)
{
    Place at = start(from, path);
    return at.valid() && walkTarget(std::move(at), components(path), target);
}

PathWalk::Place PathWalk::start(const Folder* from, const fs::path& path)
{
    const fs::path named = from ? from->path() : fs::path(".");
    Place place;
    if (options_.beneath)
    {
        Folder floor = from ? from->duplicate() : workingFolder();
        struct stat status = {};
        if (!floor.valid() || !floor.status(status))
        {
            fail(errno, named);
            return {};
        }
        hasFloor_ = true;
        floor_ = keyOf(status);
        if (!path.is_absolute())
        {
            place.folder = std::move(floor);
            place.trail.push_back(floor_);
        }
    }
    if (!place.valid())
        place.folder = path.is_absolute() ? root() : from ? from->duplicate() : workingFolder();
    // Only arrived() reads where the walk starts, for a floor not reached yet or a watch for closed
    // folders: most walks start from a held folder and ask it nothing.
    struct stat status = {};
    const bool looked = (hasFloor_ && place.trail.empty()) || watching_ > 0;
    if (!place.valid() || (looked && !place.folder.status(status)))
    {
        fail(errno, path.is_absolute() ? fs::path("/") : named);
        return {};
    }
    if (options_.trust == Trust::privateOnly && !trustedStart(place.folder))
        return {};
    arrived(place, status);
    return place;
}

PathWalk::Place PathWalk::walkFolders(Place at, std::deque<std::string> parts)
{
    while (at.valid() && !parts.empty())
    {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        at = step(std::move(at), name);
    }
    return at;
}

void PathWalk::arrived(Place& place, const struct stat& status)
{
    if (hasFloor_ && place.trail.empty() && keyOf(status) == floor_)
        place.trail.push_back(floor_);
    if (watching_ > 0 && !openToEveryone(place.folder.descriptor(), status, S_IXOTH))
        closedFolderSeen_ = true;
}

PathWalk::Place PathWalk::step(Place at, const std::string& name)
{
    if (name == ".")
        return at;
    if (name == "..")
        return climb(std::move(at));
    const fs::path shown = at.folder.pathOf(name);
    // Outside the floor an absolute text only looks for it: what counts is below it.
    if (options_.refuseHidden && hiddenName(name) && !(hasFloor_ && at.trail.empty()))
    {
        refuseHidden(shown);
        return {};
    }
    bool readable = false;
    Place next;
    next.folder.fd_.reset(openChildFolder(at.folder.descriptor(), name.c_str(), readable));
    if (next.valid())
    {
        next.folder.readable_ = readable;
        next.folder.path_ = shown;
        struct stat status = {};
        if (!next.folder.status(status))
        {
            failAt(at, errno, shown);
            return {};
        }
        if (!trustedEntry(at.folder, name, status, shown))
            return {};
        next.trail = std::move(at.trail);
        if (!next.trail.empty())
            next.trail.push_back(keyOf(status));
        next.reach = std::move(at.reach);
        if (next.reach.active)
            ++next.reach.depth;
        arrived(next, status);
        return next;
    }
    const int error = errno;
    struct stat entry = {};
    if ((error != ELOOP && error != ENOTDIR) ||
        ::fstatat(at.folder.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode))
    {
        failAt(at, error, shown);
        return {};
    }
    return followFolderLink(at, name, entry, shown);
}

PathWalk::Place PathWalk::climb(Place at)
{
    const fs::path shown = at.folder.pathOf("..");
    if (at.trail.size() == 1)
    {
        failOutside(shown);
        return {};
    }
    bool readable = false;
    Place next;
    next.folder.fd_.reset(openChildFolder(at.folder.descriptor(), "..", readable));
    struct stat status = {};
    if (!next.valid() || !next.folder.status(status))
    {
        failAt(at, errno, shown);
        return {};
    }
    next.folder.readable_ = readable;
    next.folder.path_ = shown;
    next.trail = std::move(at.trail);
    if (!next.trail.empty())
    {
        next.trail.pop_back();
        // Moved meanwhile: the system's ".." is no longer the way the walk came down.
        if (!(next.trail.back() == keyOf(status)))
        {
            fail(EAGAIN, shown);
            return {};
        }
    }
    next.reach = std::move(at.reach);
    if (next.reach.active && next.reach.depth > 0)
        --next.reach.depth;
    else if (next.reach.active && status.st_uid != next.reach.owner)
    {
        refuse(next.reach.link, next.reach.text, LinkRefusal::climb);
        return {};
    }
    arrived(next, status);
    return next;
}

PathWalk::Place PathWalk::textStart(const Place& at, const std::string& text, const fs::path& shown)
{
    Place base;
    if (text.front() == '/')
        base.folder = root();
    else
    {
        base.folder = at.folder.duplicate();
        base.trail = at.trail;
    }
    struct stat status = {};
    if (!base.valid() || !base.folder.status(status))
    {
        fail(errno, shown);
        return {};
    }
    arrived(base, status);
    return base;
}

PathWalk::Place PathWalk::followFolderLink(const Place& at, const std::string& name, const struct stat& link,
                                           const fs::path& shown)
{
    std::string text;
    if (!readLink(at.folder, name, shown, text))
        return {};
    if (options_.trust == Trust::privateOnly &&
        (!trustedLinkOwner(link.st_uid) || !trustedEntry(at.folder, name, link, shown)))
    {
        if (!problem_)
            distrust(shown);
        return {};
    }
    bool sticky = false;
    if (!stickyRuleAllows(at.folder, link, sticky))
    {
        refuse(shown, text, LinkRefusal::stickyFolder);
        return {};
    }
    Place base = textStart(at, text, shown);
    if (!base.valid())
        return {};
    Place reached = walkFolders(std::move(base), components(text));
    if (!reached.valid() || !inside(reached, shown))
    {
        // What it leads to cannot be told: not followed.
        if (!problem_.refused && !problem_.outside && !problem_.hidden && !trustedLinkOwner(link.st_uid))
            refuse(shown, text, LinkRefusal::owner);
        return {};
    }
    struct stat status = {};
    if (!reached.folder.status(status))
    {
        fail(errno, shown);
        return {};
    }
    if (!mayFollowLink(link.st_uid, status.st_uid))
    {
        refuse(shown, text, LinkRefusal::owner);
        return {};
    }
    if (sticky)
        sayFollowedInStickyFolder(shown, text, link.st_uid);
    reached.folder.path_ = shown;
    reached.reach = trustedLinkOwner(link.st_uid) ? Reach{} : Reach{true, link.st_uid, shown, text, 0};
    return reached;
}

bool PathWalk::walkTarget(Place at, std::deque<std::string> parts, Target& target)
{
    if (parts.empty())
        parts.push_back(".");
    const std::string last = parts.back();
    parts.pop_back();
    at = walkFolders(std::move(at), std::move(parts));
    if (!at.valid())
        return false;
    if (last == "." || last == "..")
        return fail(EISDIR, at.folder.pathOf(last));
    if (!inside(at, at.folder.pathOf(last)))
        return false;
    return finishTarget(std::move(at), last, target);
}

bool PathWalk::finishTarget(Place at, const std::string& name, Target& target)
{
    const fs::path shown = at.folder.pathOf(name);
    target = {};
    if (options_.refuseHidden && hiddenName(name))
        return refuseHidden(shown);
    struct stat entry = {};
    if (::fstatat(at.folder.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
            return fail(errno, shown);
        target.folder = std::move(at.folder);
        target.name = name;
        return true;
    }
    if (S_ISLNK(entry.st_mode) && allDigits(name) && ownDescriptorFolder(at.folder.descriptor()))
        target.ownDescriptor = std::atoi(name.c_str());
    else if (S_ISLNK(entry.st_mode))
        return finishAtLink(std::move(at), name, entry, shown, target);
    else if (!trustedEntry(at.folder, name, entry, shown))
        return false;
    target.exists = true;
    target.entry = entry;
    target.folder = std::move(at.folder);
    target.name = name;
    return true;
}

bool PathWalk::finishAtLink(Place at, const std::string& name, const struct stat& link, const fs::path& shown,
                            Target& target)
{
    std::string text;
    if (!readLink(at.folder, name, shown, text))
        return false;
    const auto refused = [&](LinkRefusal why)
    {
        target = {};
        target.exists = true;
        target.entry = link;
        target.refusedLink = shown;
        target.refusedLinkText = text;
        target.refusedLinkWhy = why;
        target.folder = std::move(at.folder);
        target.name = name;
        return true;
    };
    if (options_.trust == Trust::privateOnly && !trustedLinkOwner(link.st_uid))
        return refused(LinkRefusal::owner);
    bool sticky = false;
    if (!stickyRuleAllows(at.folder, link, sticky))
        return refused(LinkRefusal::stickyFolder);
    const bool othersLink = !trustedLinkOwner(link.st_uid);
    // Reading through another user's link discloses nothing when anyone may read what it reaches:
    // the folders its text walks through are watched for one that not everyone may walk.
    const bool forReading = othersLink && aim_ == WalkAim::readFile && options_.trust == Trust::ordinary;
    const bool closedBefore = closedFolderSeen_;
    if (forReading)
    {
        ++watching_;
        closedFolderSeen_ = false;
    }
    Place base = textStart(at, text, shown);
    Target reached;
    const bool found = base.valid() && walkTarget(std::move(base), components(text), reached);
    const bool closedOnTheWay = closedFolderSeen_;
    if (forReading)
    {
        --watching_;
        closedFolderSeen_ = closedBefore || closedOnTheWay;
    }
    if (!found)
    {
        if (othersLink && !problem_.outside && !problem_.hidden)
        {
            problem_ = {};
            return refused(LinkRefusal::owner); // leads nowhere it could be judged by
        }
        if (problem_.link.empty())
        {
            problem_.link = shown;
            problem_.linkText = text;
        }
        return false;
    }
    uid_t reachedOwner = reached.entry.st_uid;
    if (!reached.exists)
    {
        struct stat folder = {};
        if (!reached.folder.status(folder))
            return fail(errno, shown);
        reachedOwner = folder.st_uid;
    }
    if (!mayFollowLink(link.st_uid, reachedOwner))
    {
        if (!forReading || closedOnTheWay || !readableByAll(reached))
            return refused(forReading ? LinkRefusal::notForAll : LinkRefusal::owner);
        if (reached.othersLink.empty())
        {
            reached.othersLink = shown;
            reached.othersLinkText = text;
        }
    }
    if (sticky)
        sayFollowedInStickyFolder(shown, text, link.st_uid);
    target = std::move(reached);
    // Named for messages as the link's text gives it, without its detours.
    target.folder.path_ = target.folder.path_.lexically_normal();
    return true;
}

bool PathWalk::readableByAll(const Target& reached)
{
    return reached.exists && reached.refusedLink.empty() && reached.ownDescriptor < 0 &&
           S_ISREG(reached.entry.st_mode) && openToEveryone(reached.entry, S_IROTH) &&
           searchableUpToRoot(reached.folder);
}

bool PathWalk::searchableUpToRoot(const Folder& folder)
{
    Descriptor at(::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
    struct stat status = {};
    if (!at.valid() || ::fstat(at.get(), &status) != 0)
        return false;
    for (int depth = 0; depth < deepestFolderChain; ++depth)
    {
        if (!openToEveryone(at.get(), status, S_IXOTH))
            return false;
        bool readable = false;
        Descriptor above(openChildFolder(at.get(), "..", readable));
        struct stat aboveStatus = {};
        if (!above.valid() || ::fstat(above.get(), &aboveStatus) != 0)
            return false;
        if (sameEntry(aboveStatus, status))
            return true; // the root: its ".." is itself
        at = std::move(above);
        status = aboveStatus;
    }
    return false;
}

bool PathWalk::readLink(const Folder& holder, const std::string& name, const fs::path& shown, std::string& text)
{
    if (++links_ > mostLinks)
        return fail(ELOOP, shown);
    if (!readLinkText(holder.descriptor(), name, text))
        return fail(errno, shown);
    return true;
}

bool PathWalk::stickyRuleAllows(const Folder& holder, const struct stat& link, bool& sticky)
{
    struct stat status = {};
    sticky = holder.status(status) && stickySharedFolder(holder.descriptor(), status);
    return !sticky || mayFollowLinkInStickyFolder(link.st_uid, status.st_uid);
}

void PathWalk::sayFollowedInStickyFolder(const fs::path& link, const std::string& text, uid_t owner)
{
    if (owner == ::geteuid())
        return;
    noticeOnce("followed " + link.string(), "Followed: the link " + escapeForLine(link.string()) + " (to " +
                                                escapeForLine(text) +
                                                "), in a sticky folder others may write, belongs to " +
                                                (owner == 0 ? "root." : "the folder's owner."));
}

bool PathWalk::fail(int error, const fs::path& at)
{
    problem_.error = error != 0 ? error : EIO;
    problem_.at = at;
    return false;
}

bool PathWalk::failAt(const Place& at, int error, const fs::path& shown)
{
    return hasFloor_ && at.trail.empty() ? failOutside(shown) : fail(error, shown);
}

bool PathWalk::failOutside(const fs::path& at)
{
    problem_.outside = true;
    return fail(EXDEV, at);
}

bool PathWalk::refuseHidden(const fs::path& at)
{
    problem_.hidden = true;
    return fail(EPERM, at);
}

bool PathWalk::refuse(const fs::path& link, const std::string& text, LinkRefusal why)
{
    problem_ = refuseLink(link, text, why);
    return false;
}

bool PathWalk::distrust(const fs::path& at)
{
    problem_.untrusted = true;
    return fail(EPERM, at);
}

bool PathWalk::inside(const Place& place, const fs::path& shown)
{
    return !hasFloor_ || !place.trail.empty() || failOutside(shown);
}

bool PathWalk::trustedStart(const Folder& folder)
{
    struct stat status = {};
    if (!folder.status(status))
        return fail(errno, folder.path());
    if (!privateStart(folder.descriptor(), status))
        return distrust(folder.path().empty() ? fs::path(".") : folder.path());
    return true;
}

bool PathWalk::trustedEntry(const Folder& parent, const std::string& name, const struct stat& entry,
                            const fs::path& shown)
{
    if (options_.trust != Trust::privateOnly)
        return true;
    struct stat holder = {};
    if (!parent.status(holder))
        return fail(errno, parent.path());
    switch (judgePrivateEntry(parent.descriptor(), holder, name.c_str(), entry))
    {
    case PrivateVerdict::trusted:
        return true;
    case PrivateVerdict::holderShared:
        return distrust(parent.path().empty() ? fs::path(".") : parent.path());
    case PrivateVerdict::changed:
        return fail(EAGAIN, shown); // renamed meanwhile: nothing to judge, the caller may look again
    case PrivateVerdict::secondName:
        problem_.distrust = Distrust::secondName;
        break;
    case PrivateVerdict::groupMayWrite:
        problem_.distrust = Distrust::groupMayWrite;
        break;
    case PrivateVerdict::entryShared:
        break;
    }
    return distrust(shown);
}
} // namespace wb::platform
