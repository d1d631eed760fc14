#include "platform/PathWalk.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/LinkRule.h"
#include "platform/Notices.h"
#include "platform/UtfConversion.h"
#include "platform/WriteAccess.h"

#include <algorithm>
#include <atomic>
#include <cassert>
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

std::atomic<WalkStepCall> stepCallForTests{nullptr};
std::atomic<WalkLookCall> lookCallForTests{nullptr};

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

void setWalkStepCallForTests(WalkStepCall call)
{
    stepCallForTests.store(call);
}

void setWalkLookCallForTests(WalkLookCall call)
{
    lookCallForTests.store(call);
}

PathWalk::PathWalk(const WalkOptions& options, WalkAim aim, PathProblem& problem, FoldersMade* made)
    : options_(options), aim_(aim), problem_(problem), made_(made)
{
    if (made_)
        *made_ = {};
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
    std::deque<std::string> parts = components(path);
    firstPicked_ = parts.size() - std::min(options_.pickedNames, parts.size());
    at = walkFolders(std::move(at), std::move(parts), true);
    if (!at.valid() || !inside(at, at.folder.path()))
        return {};
    if (!forAllLink_.empty())
    {
        // Only a folder walk from a folder reached so gets here: the folder reached keeps the link,
        // and is judged by its own way up, as a file read from it would be.
        if (!searchableUpToRoot(at.folder))
        {
            refuse(forAllLink_, forAllLinkText_, LinkRefusal::notForAll);
            return {};
        }
        at.folder.forAllLink_ = forAllLink_;
        at.folder.forAllLinkText_ = forAllLinkText_;
    }
    if (made_)
        made_->last = lastMade_;
    return std::move(at.folder);
}

bool PathWalk::walkToTarget(const Folder* from, const fs::path& path, Target& target, Folder* holder)
{
    holder_ = holder;
    Place at = start(from, path);
    std::deque<std::string> parts = components(path);
    firstPicked_ = parts.size() - std::min(options_.pickedNames, parts.size());
    return at.valid() && walkTarget(std::move(at), std::move(parts), target, true) && readForAll(target);
}

bool PathWalk::walkToTargetBelow(const Folder& from, const fs::path& enclosure, const fs::path& rest, Target& target)
{
    assert(!options_.beneath); // the floor is where the enclosure leads, not `from`
    Place at = start(&from, enclosure);
    if (!at.valid())
        return false;
    at = walkFolders(std::move(at), components(enclosure), true);
    struct stat status = {};
    if (!at.valid() || !at.folder.status(status))
        return at.valid() ? fail(errno, at.folder.path()) : false;
    options_.beneath = true;
    hasFloor_ = true;
    floor_ = keyOf(status);
    at.trail = {floor_};
    return walkTarget(std::move(at), components(rest), target, true) && readForAll(target);
}

bool PathWalk::readForAll(Target& target)
{
    if (forAllLink_.empty())
        return true;
    // What is read is judged by its own way up, not by the folders the path or a link's text only
    // passed through: every user could read it by its own path anyway. A name that is not there, in
    // folders everyone may walk, tells nobody anything.
    const bool missingForAll = !target.exists && searchableUpToRoot(target.folder);
    if (!missingForAll && !readableByAll(target))
    {
        target = {};
        return refuse(forAllLink_, forAllLinkText_, LinkRefusal::notForAll);
    }
    if (target.othersLink.empty())
    {
        target.othersLink = forAllLink_;
        target.othersLinkText = forAllLinkText_;
    }
    return true;
}

bool PathWalk::keepForAllTerms(const Folder& from)
{
    if (aim_ == WalkAim::writeTarget || options_.makeFolders || options_.trust != Trust::ordinary)
        return refuse(from.forAllLink_, from.forAllLinkText_, LinkRefusal::owner);
    forAllLink_ = from.forAllLink_;
    forAllLinkText_ = from.forAllLinkText_;
    return true;
}

PathWalk::Place PathWalk::start(const Folder* from, const fs::path& path)
{
    const fs::path named = from ? from->path() : fs::path(".");
    if (from && !from->forAllLink_.empty() && !keepForAllTerms(*from))
        return {};
    Place place;
    if (options_.beneath)
    {
        Folder floor = from ? from->duplicate() : workingFolder();
        struct stat status = {};
        if (!floor.valid() || !floor.status(status))
            return nowhere(fail(errno, named));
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
    // Only arrived() reads where the walk starts, for a floor not reached yet: most walks start from
    // a held folder and ask it nothing.
    struct stat status = {};
    const bool looked = hasFloor_ && place.trail.empty();
    if (!place.valid() || (looked && !place.folder.status(status)))
        return nowhere(fail(errno, path.is_absolute() ? fs::path("/") : named));
    if (options_.trust == Trust::privateOnly && !trustedStart(place.folder))
        return {};
    arrived(place, status);
    return place;
}

PathWalk::Place PathWalk::walkFolders(Place at, std::deque<std::string> parts, bool ownNames)
{
    while (at.valid() && !parts.empty())
    {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        const bool picked = ownNames && ownNamesWalked_++ >= firstPicked_;
        at = step(std::move(at), name, ownNames, picked);
    }
    return at;
}

void PathWalk::arrived(Place& place, const struct stat& status)
{
    if (hasFloor_ && place.trail.empty() && keyOf(status) == floor_)
        place.trail.push_back(floor_);
}

PathWalk::Place PathWalk::step(Place at, const std::string& name, bool ownName, bool picked)
{
    lastMade_ = false;
    if (name == ".")
        return at;
    if (name == "..")
        return climb(std::move(at));
    const fs::path shown = at.folder.pathOf(name);
    // Outside the floor an absolute text only looks for it: what counts is below it.
    const bool outsideFloor = hasFloor_ && at.trail.empty();
    if (options_.refuseHidden && hiddenName(name) && !outsideFloor)
        return nowhere(refuseHidden(shown));
    bool readable = false;
    Place next;
    next.folder.fd_.reset(openChildFolder(at.folder.descriptor(), name.c_str(), readable));
    bool made = false;
    if (!next.valid() && errno == ENOENT && ownName && options_.makeFolders && !outsideFloor)
    {
        if (!makeMissing(at, name, shown, made))
            return {};
        next.folder.fd_.reset(openChildFolder(at.folder.descriptor(), name.c_str(), readable));
    }
    if (next.valid())
    {
        next.folder.readable_ = readable;
        next.folder.path_ = shown;
        struct stat status = {};
        if (!next.folder.status(status))
            return nowhere(failAt(at, errno, shown));
        if (!trustedEntry(at.folder, name, status, shown) || (picked && !judgePicked(at, status, shown)))
            return {};
        if (made && !settleMade(at, next.folder, shown))
            return {};
        if (made && made_ && !made_->first.valid())
        {
            made_->first = next.folder.duplicate();
            made_->firstIn = at.folder.duplicate();
        }
        next.trail = std::move(at.trail);
        if (!next.trail.empty())
            next.trail.push_back(keyOf(status));
        next.reaches = std::move(at.reaches);
        if (!next.reaches.empty())
            next.reaches.back().trail.push_back(keyOf(status));
        arrived(next, status);
        lastMade_ = made;
        if (const WalkStepCall call = stepCallForTests.load())
            call(shown);
        return next;
    }
    const int error = errno;
    struct stat entry = {};
    Descriptor link;
    if (error == ELOOP || error == ENOTDIR)
        link = holdEntry(at.folder.descriptor(), name, entry);
    if (!link.valid() || !S_ISLNK(entry.st_mode))
    {
        // A stranger's file or FIFO at a picked name is named as their folder or link there is.
        if (link.valid() && picked && !judgePicked(at, entry, shown))
            return {};
        // A folder that may not be entered stops the walk there: a line names its owner.
        if (error == EACCES && made_)
            made_->stoppedIn = at.folder.duplicate();
        return nowhere(failAt(at, error, shown));
    }
    // A link at a picked name is judged as the entry there: what it leads to is the link rule's.
    if (picked && !judgePicked(at, entry, shown))
        return {};
    return followFolderLink(at, name, link, entry, shown);
}

bool PathWalk::makeMissing(const Place& at, const std::string& name, const fs::path& shown, bool& made)
{
    made = ::mkdirat(at.folder.descriptor(), name.c_str(), options_.madeMode) == 0;
    if (made || errno == EEXIST) // one made meanwhile is walked to as any other entry
        return true;
    const int error = errno;
    if (made_)
        made_->stoppedIn = at.folder.duplicate();
    return fail(error, shown);
}

bool PathWalk::judgePicked(const Place& at, const struct stat& entry, const fs::path& shown)
{
    // Most entries are the user's own: nothing more is looked at.
    if (entry.st_uid == ::geteuid() || entry.st_uid == 0)
        return true;
    struct stat holder = {};
    if (!at.folder.status(holder))
        return fail(errno, at.folder.path());
    if (!strangersEntry(at.folder.descriptor(), holder, entry))
        return true;
    problem_ = strangersEntryProblem(shown, holder, entry);
    return false;
}

bool PathWalk::settleMade(const Place& at, const Folder& made, const fs::path& shown)
{
    if (options_.handOverMade)
        if (const int error = handOverMade(at.folder.descriptor(), made.descriptor()); error != 0)
            return fail(error, shown);
    if (options_.syncMade)
        if (const int error = at.folder.sync(); error != 0)
            return fail(error, shown);
    return true;
}

PathWalk::Place PathWalk::climb(Place at)
{
    lastMade_ = false;
    const fs::path shown = at.folder.pathOf("..");
    if (at.trail.size() == 1)
        return nowhere(failOutside(shown));
    bool readable = false;
    Place next;
    next.folder.fd_.reset(openChildFolder(at.folder.descriptor(), "..", readable));
    struct stat status = {};
    if (!next.valid() || !next.folder.status(status))
        return nowhere(failAt(at, errno, shown));
    next.folder.readable_ = readable;
    next.folder.path_ = shown;
    const Key landed = keyOf(status);
    next.trail = std::move(at.trail);
    if (!next.trail.empty())
    {
        next.trail.pop_back();
        // Moved meanwhile: the system's ".." is no longer the way the walk came down.
        if (!(next.trail.back() == landed))
            return nowhere(movedMeanwhile(shown));
    }
    next.reaches = std::move(at.reaches);
    if (!next.reaches.empty())
    {
        Reach& reach = next.reaches.back();
        if (reach.trail.size() > 1)
        {
            reach.trail.pop_back();
            if (!(reach.trail.back() == landed))
                return nowhere(movedMeanwhile(shown));
        }
        else if (landed == reach.holder)
            next.reaches.pop_back(); // back where the link lies: out of what it reached
        else if (status.st_uid != reach.owner)
            return nowhere(refuse(reach.link, reach.text, LinkRefusal::climb));
        else
            reach.trail = {landed};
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
        return nowhere(fail(errno, shown));
    // The text is walked in the reaches the link lies in: its ".." are judged as the path's are.
    base.reaches = at.reaches;
    if (text.front() == '/' && !base.reaches.empty())
        base.reaches.back().trail = {keyOf(status)};
    arrived(base, status);
    return base;
}

PathWalk::Place PathWalk::followFolderLink(const Place& at, const std::string& name, const Descriptor& held,
                                           const struct stat& link, const fs::path& shown)
{
    std::string text;
    if (!readLink(held, shown, text))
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
        return nowhere(refuse(shown, text, LinkRefusal::stickyFolder));
    // For reading, another user's link to a folder not theirs is followed when everyone may read
    // what is read through it, as at a file: the file read at the end decides.
    const bool othersLink = !trustedLinkOwner(link.st_uid);
    const bool forReading = othersLink && aim_ == WalkAim::readFile && options_.trust == Trust::ordinary;
    Place base = textStart(at, text, shown);
    Place reached = base.valid() ? walkFolders(std::move(base), components(text), false) : Place();
    if (!reached.valid() || !inside(reached, shown))
    {
        // What it leads to cannot be told: not followed.
        if (!problem_.refused && !problem_.outside && !problem_.hidden && !problem_.moved &&
            !trustedLinkOwner(link.st_uid))
            refuse(shown, text, LinkRefusal::owner);
        return {};
    }
    struct stat status = {};
    if (!reached.folder.status(status))
        return nowhere(fail(errno, shown));
    const bool byRule = mayFollowLink(link.st_uid, status.st_uid);
    if (!byRule && !forReading)
        return nowhere(refuse(shown, text, LinkRefusal::owner));
    // The file read at the end decides (readForAll); the first such link is the one named.
    if (!byRule && forAllLink_.empty())
    {
        forAllLink_ = shown;
        forAllLinkText_ = text;
    }
    if (sticky)
        sayFollowedInStickyFolder(shown, text, link.st_uid);
    reached.folder.path_ = shown;
    // The user's own link or root's, and one followed only because everyone may read what is read
    // through it, leave the walk in the reaches its text walked through; another user's starts one
    // of its own inside those the link lies in.
    if (othersLink && byRule)
    {
        struct stat holder = {};
        if (!at.folder.status(holder))
            return nowhere(fail(errno, shown));
        reached.reaches = at.reaches;
        reached.reaches.push_back(Reach{link.st_uid, shown, text, keyOf(holder), {keyOf(status)}});
    }
    return reached;
}

bool PathWalk::walkTarget(Place at, std::deque<std::string> parts, Target& target, bool ownNames)
{
    if (parts.empty())
        parts.push_back(".");
    const std::string last = parts.back();
    parts.pop_back();
    at = walkFolders(std::move(at), std::move(parts), ownNames);
    if (!at.valid())
        return false;
    if (last == "." || last == "..")
        return fail(EISDIR, at.folder.pathOf(last));
    if (!inside(at, at.folder.pathOf(last)))
        return false;
    if (ownNames && holder_)
    {
        *holder_ = at.folder.duplicate();
        holder_->forAllLink_ = forAllLink_;
        holder_->forAllLinkText_ = forAllLinkText_;
    }
    const bool picked = ownNames && ownNamesWalked_++ >= firstPicked_;
    return finishTarget(std::move(at), last, target, picked);
}

bool PathWalk::finishTarget(Place at, const std::string& name, Target& target, bool picked)
{
    const fs::path shown = at.folder.pathOf(name);
    target = {};
    if (options_.refuseHidden && hiddenName(name))
        return refuseHidden(shown);
    struct stat entry = {};
    bool there = ::fstatat(at.folder.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT)
        return fail(errno, shown);
    // Below a floor a descriptor's link is a link like any other: its text must stay below it.
    const bool ownDescriptor =
        there && S_ISLNK(entry.st_mode) && !hasFloor_ && allDigits(name) && ownDescriptorFolder(at.folder.descriptor());
    Descriptor link;
    if (there && S_ISLNK(entry.st_mode) && !ownDescriptor)
    {
        // Judged and read as one entry: the link held, and looked at again on its descriptor; what
        // was put at the name since the first look is taken as that look would have taken it.
        link = holdEntry(at.folder.descriptor(), name, entry);
        there = link.valid();
        if (!there && errno != ENOENT)
            return fail(errno, shown);
    }
    // The entry itself, a link as the link held: what it leads to is never looked at for a stranger's.
    if (there && picked && !ownDescriptor && !judgePicked(at, entry, shown))
        return false;
    if (!there)
    {
        target.folder = std::move(at.folder);
        target.name = name;
        return true;
    }
    if (ownDescriptor)
        target.ownDescriptor = std::atoi(name.c_str());
    else if (S_ISLNK(entry.st_mode))
        return finishAtLink(std::move(at), name, link, entry, shown, target);
    else if (!trustedEntry(at.folder, name, entry, shown))
        return false;
    target.exists = true;
    target.entry = entry;
    target.folder = std::move(at.folder);
    target.name = name;
    return true;
}

bool PathWalk::finishAtLink(Place at, const std::string& name, const Descriptor& held, const struct stat& link,
                            const fs::path& shown, Target& target)
{
    std::string text;
    if (!readLink(held, shown, text))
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
    // Reading through another user's link discloses nothing when anyone may read what it reaches
    // by its own path: judged by its own way up, whatever folders the text passes through.
    const bool forReading = othersLink && aim_ == WalkAim::readFile && options_.trust == Trust::ordinary;
    Place base = textStart(at, text, shown);
    Target reached;
    const bool found = base.valid() && walkTarget(std::move(base), components(text), reached, false);
    if (!found)
    {
        if (othersLink && !problem_.outside && !problem_.hidden && !problem_.moved)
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
        if (!forReading || !readableByAll(reached))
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

bool PathWalk::readLink(const Descriptor& link, const fs::path& shown, std::string& text)
{
    if (++links_ > mostLinks)
        return fail(ELOOP, shown);
    if (const WalkLookCall call = lookCallForTests.load())
        call(shown);
    if (!readLinkText(link.get(), text))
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
} // namespace wb::platform
