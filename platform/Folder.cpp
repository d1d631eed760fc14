#include "platform/Folder.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/LinkRule.h"
#include "platform/Notices.h"
#include "platform/UtfConversion.h"
#include "platform/WriteAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <set>
#include <sys/statfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

std::string shownText(const fs::path& path)
{
    return escapeInvalidUtf8(path.string());
}

// The components of `path` to walk: no root, no empty ones; a trailing "/" asks for a folder and
// reads as a last ".".
std::deque<std::string> componentsOf(const fs::path& path)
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

// Each refused link is named once a run, however often it is met.
void sayRefused(const PathProblem& problem)
{
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> guard(lock);
    if (told.insert(problem.link.string()).second)
        notice("Not followed: " + problem.describe() + ".");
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

// One walk: its links counted together, its problem set once.
class PathWalk
{
public:
    PathWalk(Trust trust, PathProblem& problem) : trust_(trust), problem_(problem) {}

    static Folder root()
    {
        Folder folder;
        folder.fd_.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.readable_ = folder.fd_.valid();
        folder.path_ = "/";
        return folder;
    }

    static Folder workingFolder()
    {
        Folder folder;
        bool readable = false;
        folder.fd_.reset(openChildFolder(AT_FDCWD, ".", readable));
        folder.readable_ = readable;
        return folder;
    }

    // The start of a path: "/" for an absolute one, else `from` or the working folder.
    Folder start(const Folder* from, const fs::path& path)
    {
        Folder folder = path.is_absolute() ? root() : from ? from->duplicate() : workingFolder();
        if (!folder.valid())
            fail(errno, path.is_absolute() ? fs::path("/") : from ? from->path() : fs::path("."));
        else if (trust_ == Trust::privateOnly && !trustedStart(folder))
            return {};
        return folder;
    }

    Folder walkFolder(Folder at, std::deque<std::string> parts)
    {
        while (at.valid() && !parts.empty())
        {
            const std::string name = parts.front();
            parts.pop_front();
            at = step(std::move(at), name);
        }
        return at;
    }

    bool walkTarget(Folder at, std::deque<std::string> parts, Target& target)
    {
        if (parts.empty())
            parts.push_back(".");
        const std::string last = parts.back();
        parts.pop_back();
        at = walkFolder(std::move(at), std::move(parts));
        if (!at.valid())
            return false;
        if (last == "." || last == "..")
            return fail(EISDIR, at.pathOf(last));
        return finishTarget(std::move(at), last, target);
    }

private:
    bool fail(int error, const fs::path& at)
    {
        problem_.error = error != 0 ? error : EIO;
        problem_.at = at;
        return false;
    }

    bool refuse(const fs::path& link, const std::string& text)
    {
        problem_.error = EPERM;
        problem_.at = link;
        problem_.link = link;
        problem_.linkText = text;
        problem_.refused = true;
        sayRefused(problem_);
        return false;
    }

    bool distrust(const fs::path& at)
    {
        problem_.error = EPERM;
        problem_.at = at;
        problem_.untrusted = true;
        return false;
    }

    bool trustedStart(const Folder& folder)
    {
        struct stat status = {};
        if (!folder.status(status))
            return fail(errno, folder.path());
        if (!privateStart(folder.descriptor(), status))
            return distrust(folder.path().empty() ? fs::path(".") : folder.path());
        return true;
    }

    // For a private walk: the entry `name` (`entry`, not followed), met in `parent`, may be relied on.
    bool trustedEntry(const Folder& parent, const std::string& name, const struct stat& entry, const fs::path& shown)
    {
        if (trust_ != Trust::privateOnly)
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
        case PrivateVerdict::entryShared:
            break;
        }
        return distrust(shown);
    }

    bool countLink(const fs::path& shown)
    {
        if (++links_ <= mostLinks)
            return true;
        return fail(ELOOP, shown);
    }

    // Into the sub-folder `name` of `at`.
    Folder step(Folder at, const std::string& name)
    {
        const fs::path shown = at.pathOf(name);
        if (name == ".")
            return at;
        bool readable = false;
        Folder next;
        next.fd_.reset(openChildFolder(at.descriptor(), name.c_str(), readable));
        if (next.valid())
        {
            next.readable_ = readable;
            next.path_ = shown;
            struct stat status = {};
            if (!next.status(status))
            {
                fail(errno, shown);
                return {};
            }
            if (name != ".." && !trustedEntry(at, name, status, shown))
                return {};
            return next;
        }
        const int error = errno;
        struct stat entry = {};
        if ((error != ELOOP && error != ENOTDIR) ||
            ::fstatat(at.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode))
        {
            fail(error, shown);
            return {};
        }
        return followFolderLink(at, name, entry, shown);
    }

    Folder followFolderLink(const Folder& at, const std::string& name, const struct stat& link, const fs::path& shown)
    {
        std::string text;
        if (!countLink(shown))
            return {};
        if (!readLinkText(at.descriptor(), name, text))
        {
            fail(errno, shown);
            return {};
        }
        if (trust_ == Trust::privateOnly && (!trustedLinkOwner(link.st_uid) || !trustedEntry(at, name, link, shown)))
        {
            if (!problem_)
                distrust(shown);
            return {};
        }
        Folder base = text.front() == '/' ? root() : at.duplicate();
        if (!base.valid())
        {
            fail(errno, shown);
            return {};
        }
        Folder reached = walkFolder(std::move(base), componentsOf(text));
        if (!reached.valid())
        {
            if (problem_.link.empty() && !trustedLinkOwner(link.st_uid))
                refuse(shown, text); // what it leads to cannot be told: not followed
            return {};
        }
        struct stat status = {};
        if (!reached.status(status))
        {
            fail(errno, shown);
            return {};
        }
        if (!mayFollowLink(link.st_uid, status.st_uid))
        {
            refuse(shown, text);
            return {};
        }
        reached.path_ = shown;
        return reached;
    }

    bool finishTarget(Folder at, const std::string& name, Target& target)
    {
        const fs::path shown = at.pathOf(name);
        target = {};
        struct stat entry = {};
        if (::fstatat(at.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return fail(errno, shown);
            target.folder = std::move(at);
            target.name = name;
            return true;
        }
        if (S_ISLNK(entry.st_mode) && allDigits(name) && ownDescriptorFolder(at.descriptor()))
        {
            target.ownDescriptor = std::atoi(name.c_str());
            target.exists = true;
            target.entry = entry;
            target.folder = std::move(at);
            target.name = name;
            return true;
        }
        if (!S_ISLNK(entry.st_mode))
        {
            if (!trustedEntry(at, name, entry, shown))
                return false;
            target.exists = true;
            target.entry = entry;
            target.folder = std::move(at);
            target.name = name;
            return true;
        }
        if (!countLink(shown))
            return false;
        std::string text;
        if (!readLinkText(at.descriptor(), name, text))
            return fail(errno, shown);
        const auto refused = [&]
        {
            target = {};
            target.exists = true;
            target.entry = entry;
            target.refusedLink = shown;
            target.refusedLinkText = text;
            target.folder = std::move(at);
            target.name = name;
            return true;
        };
        if (trust_ == Trust::privateOnly && !trustedLinkOwner(entry.st_uid))
            return refused();
        Folder base = text.front() == '/' ? root() : at.duplicate();
        if (!base.valid())
            return fail(errno, shown);
        Target reached;
        PathProblem inner;
        PathWalk walk(trust_, inner);
        walk.links_ = links_;
        const bool found = walk.walkTarget(std::move(base), componentsOf(text), reached);
        links_ = walk.links_;
        if (!found)
        {
            if (!trustedLinkOwner(entry.st_uid))
                return refused(); // leads nowhere it could be judged by: the link is replaced
            problem_ = inner;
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
        if (!mayFollowLink(entry.st_uid, reachedOwner))
            return refused();
        target = std::move(reached);
        // Named for messages as the link's text gives it, without its detours.
        target.folder.path_ = target.folder.path_.lexically_normal();
        return true;
    }

    Trust trust_;
    PathProblem& problem_;
    int links_ = 0;
};

std::string PathProblem::describe() const
{
    if (error == 0)
        return {};
    if (refused)
        return "the link " + shownText(link) + " (to " + escapeInvalidUtf8(linkText) +
               ") belongs to another user and leads to what is not theirs";
    if (!link.empty())
        return "the link " + shownText(link) + " leads to " + escapeInvalidUtf8(linkText) + ", where " + shownText(at) +
               ": " + std::strerror(error);
    if (untrusted)
        return shownText(at) + ": another user may write or replace it, so it is not used";
    return shownText(at.empty() ? fs::path(".") : at) + ": " + std::strerror(error);
}

Folder Folder::open(const fs::path& path, PathProblem& problem, Trust trust)
{
    problem = {};
    PathWalk walk(trust, problem);
    Folder start = walk.start(nullptr, path);
    if (!start.valid())
        return {};
    return walk.walkFolder(std::move(start), componentsOf(path));
}

Folder Folder::openFolder(const fs::path& relative, PathProblem& problem, Trust trust) const
{
    problem = {};
    PathWalk walk(trust, problem);
    Folder start = walk.start(this, relative);
    if (!start.valid())
        return {};
    return walk.walkFolder(std::move(start), componentsOf(relative));
}

Folder Folder::makeFolder(const std::string& name, PathProblem& problem, bool* made, mode_t mode) const
{
    problem = {};
    const bool makes = ::mkdirat(descriptor(), name.c_str(), mode) == 0;
    if (made)
        *made = makes;
    if (!makes && errno != EEXIST)
    {
        problem.error = errno;
        problem.at = pathOf(name);
        return {};
    }
    return openFolder(name, problem);
}

Folder Folder::makeFolders(const fs::path& relative, PathProblem& problem) const
{
    Folder at = duplicate();
    for (const std::string& name : componentsOf(relative))
    {
        if (name == ".")
            continue;
        at = name == ".." ? at.openFolder(name, problem) : at.makeFolder(name, problem);
        if (!at.valid())
            return {};
    }
    return at;
}

Folder Folder::adopt(int descriptor, fs::path path)
{
    Folder folder;
    folder.fd_.reset(descriptor);
    struct stat status = {};
    if (!folder.valid() || ::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    folder.readable_ = flags >= 0 && (flags & O_PATH) == 0;
    folder.path_ = std::move(path);
    return folder;
}

Folder Folder::duplicate() const
{
    Folder copy;
    if (valid())
        copy.fd_.reset(::fcntl(descriptor(), F_DUPFD_CLOEXEC, 0));
    copy.readable_ = readable_;
    copy.path_ = path_;
    return copy;
}

fs::path Folder::pathOf(const fs::path& name) const
{
    return path_.empty() ? name : path_ / name;
}

bool Folder::status(struct stat& out) const
{
    return ::fstat(descriptor(), &out) == 0;
}

bool Folder::entryStatus(const std::string& name, struct stat& out) const
{
    return ::fstatat(descriptor(), name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
}

int Folder::sync() const
{
    if (!valid() || !readable_ || syncFolderCall(descriptor()) == 0)
        return 0;
    const int failure = errno;
    return failure == EINVAL || failure == EROFS || failure == ENOTSUP ? 0 : failure;
}

bool Folder::list(std::vector<std::string>& names, int& error) const
{
    names.clear();
    error = 0;
    if (!readable_)
    {
        error = valid() ? EACCES : EBADF;
        return false;
    }
    Descriptor copy(::fcntl(descriptor(), F_DUPFD_CLOEXEC, 0));
    DIR* listing = copy.valid() ? ::fdopendir(copy.get()) : nullptr;
    if (!listing)
    {
        error = errno;
        return false;
    }
    copy.release();
    ::rewinddir(listing);
    errno = 0;
    while (const dirent* entry = ::readdir(listing))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    error = errno;
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return error == 0;
}

namespace
{
// Opens what `target` names for reading, as a regular file only.
Descriptor openFoundForReading(const Target& target, PathProblem& problem)
{
    const auto failWith = [&](int error)
    {
        problem.error = error;
        problem.at = target.path();
        return Descriptor();
    };
    if (!target.refusedLink.empty())
    {
        problem.error = EPERM;
        problem.at = problem.link = target.refusedLink;
        problem.linkText = target.refusedLinkText;
        problem.refused = true;
        sayRefused(problem);
        return {};
    }
    if (!target.exists)
        return failWith(ENOENT);
    Descriptor file(target.ownDescriptor >= 0 ? ::fcntl(target.ownDescriptor, F_DUPFD_CLOEXEC, 0)
                                              : ::openat(target.folder.descriptor(), target.name.c_str(),
                                                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return failWith(errno == ELOOP ? EINVAL : errno); // swapped for a link since it was looked at
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
        return failWith(errno);
    if (S_ISDIR(status.st_mode))
        return failWith(EISDIR);
    if (!S_ISREG(status.st_mode))
        return failWith(EINVAL);
    return file;
}
} // namespace

Descriptor Folder::openRegularFile(const fs::path& relative, PathProblem& problem, Trust trust) const
{
    problem = {};
    PathWalk walk(trust, problem);
    Target target;
    Folder start = walk.start(this, relative);
    if (!start.valid() || !walk.walkTarget(std::move(start), componentsOf(relative), target))
        return {};
    return openFoundForReading(target, problem);
}

bool findTarget(const Folder* from, const fs::path& path, Target& target, PathProblem& problem, Trust trust)
{
    problem = {};
    target = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return false;
    }
    PathWalk walk(trust, problem);
    Folder start = walk.start(from, path);
    if (!start.valid() || !walk.walkTarget(std::move(start), componentsOf(path), target))
        return false;
    if (target.exists && S_ISDIR(target.entry.st_mode) && target.refusedLink.empty())
    {
        problem.error = EISDIR;
        problem.at = target.path();
        return false;
    }
    return true;
}

Descriptor openRegularFile(const fs::path& path, PathProblem& problem, Trust trust)
{
    problem = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return {};
    }
    PathWalk walk(trust, problem);
    Target target;
    Folder start = walk.start(nullptr, path);
    if (!start.valid() || !walk.walkTarget(std::move(start), componentsOf(path), target))
        return {};
    return openFoundForReading(target, problem);
}
} // namespace wb::platform
