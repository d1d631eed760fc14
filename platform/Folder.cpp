/*
 * Hands a path to a PathWalk, set up with options and an aim, and turns what the walk reaches into
 * a held folder, a place to write a file or an opened regular file. Reading has two stages: the
 * walk fills a Target, then the entry is opened and checked on its own descriptor, since the name
 * may have changed hands in between. Failures travel in a PathProblem that the walk and the later
 * checks share, which describe() turns into a sentence for the user. Confined opening builds on
 * the same walks: it splits a path into an enclosure and a rest, keeps the rest below the
 * enclosure, and reduces the PathProblem to a short list of kinds.
 */
#include "platform/Folder.h"

#include "platform/ConfinedWalk.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/LinkRule.h"
#include "platform/PathWalk.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// An empty path is shown as ".", so a message about the starting folder still names something.
std::string shownPath(const fs::path& path)
{
    return escapeForLine(path.empty() ? std::string(".") : path.string());
}
} // namespace

std::string refusedLinkText(const fs::path& link, const std::string& text, LinkRefusal why)
{
    std::string line =
        "link " + escapeForLine(link.string()) + " (to " + escapeForLine(text) + ") belongs to another user";
    switch (why)
    {
    case LinkRefusal::owner:
        return line + " and leads to what is not theirs";
    case LinkRefusal::climb:
        return line + ", and a \"..\" after it climbs out of what it leads to into what is not theirs";
    case LinkRefusal::stickyFolder:
        return line + ", in a sticky folder others may write, where only the user's, root's and the folder owner's "
                      "links are followed";
    case LinkRefusal::notForAll:
        return line + " and leads to what is not theirs, which not everyone may read (a link of root's or of the "
                      "file's owner, or the file's own name, reads it)";
    }
    // Reached only with a value that is none of the enumerators; the sentence then ends at
    // "belongs to another user".
    return line;
}

// Nothing is judged here: the caller has already found the entry to be a stranger's. Both statuses
// are reduced to the two owners and the sticky bit, which describe() needs to say who may remove
// the entry.
PathProblem strangersEntryProblem(const fs::path& at, const struct stat& holder, const struct stat& entry)
{
    PathProblem problem;
    problem.error = EPERM;
    problem.at = at;
    problem.untrusted = true;
    problem.distrust = Distrust::strangersFolder;
    problem.owner = entry.st_uid;
    problem.holderOwner = holder.st_uid;
    problem.holderSticky = (holder.st_mode & S_ISVTX) != 0;
    return problem;
}

// The order of the tests matters. The flagged cases also carry an errno value, and its system
// text, such as "Operation not permitted" for EPERM, would hide the real reason, so plain strerror
// text comes last.
std::string PathProblem::describe() const
{
    if (error == 0)
        return {};
    if (refused)
        return "the " + refusedLinkText(link, linkText, refusal);
    if (outside)
        return shownPath(at) + ": leads out of the folder it is walked from";
    if (hidden)
        return shownPath(at) + ": a hidden name (beginning with \".\"), not walked here";
    if (moved)
        return shownPath(at) + ": a folder on the way moved meanwhile, so \"..\" no longer leads back the way the "
                               "walk came down";
    // No rule refused this link: following it failed. Both ends are named, because the path the
    // user typed may not contain the place where the error arose.
    if (!link.empty())
        return "the link " + shownPath(link) + " leads to " + escapeForLine(linkText) + ", where " + shownPath(at) +
               ": " + std::strerror(error);
    if (untrusted && distrust == Distrust::strangersFolder)
    {
        // Named in full: "." or a bare name would not say which folder.
        const fs::path entry = fullName(at);
        const std::string stranger = escapeForLine(shownUserName(owner));
        // May be null, when no setting names that folder; the advice then ends at "name another
        // folder". The same goes for `holds` and its part in brackets.
        const char* setting = settingNaming(entry.parent_path());
        // Whoever reads this may be the folder's owner, whose accounts handed work over through it:
        // what removing it takes away, and the kind of folder where such a hand-over works.
        const char* holds = whatPickedFolderHolds(entry);
        // Where the folder is not sticky (a hand-over made at umask 000), its owner need not wait for
        // the stranger.
        // In a sticky one, who alone may remove it besides.
        const std::string stickyRemovers =
            ", or " +
            (holderOwner != 0 && holderOwner != owner
                 ? escapeForLine(shownUserName(holderOwner)) + ", the owner of that sticky folder, or root"
                 : std::string("root")) +
            " may remove it from that sticky folder";
        // In a sticky folder the entry's owner, the folder's owner and root may remove it. The
        // stranger is already named, so for a folder owned by root or by the stranger the text is
        // just "or root"; for one owned by a third user it names that user and root.
        const std::string holderOwnerMay = holderSticky
                                               ? stickyRemovers
                                               : ", or " + escapeForLine(shownUserName(holderOwner)) +
                                                     ", the owner of that folder, which is not sticky, may remove it";
        return shownPath(entry) + ": it belongs to " + stranger + ", and its folder \"" +
               shownPath(entry.parent_path()) +
               "\" may be reached and written by every user, where what another user put at a name this program "
               "picks is never used: ask " +
               stranger + " to remove it" +
               (holds ? " (it holds " + std::string(holds) + ", which " + stranger + " may move elsewhere first)"
                      : std::string()) +
               holderOwnerMay + ", or name another folder" + (setting ? " in " + std::string(setting) : "") +
               "; for several accounts to work in one folder, use a folder of a group they are all in (mode 2770) "
               "rather than one every user may write";
    }
    if (untrusted && distrust == Distrust::secondName)
        return shownPath(at) + ": it has a second name elsewhere (a hard link), through which it may change, so it "
                               "is not used";
    if (untrusted)
        return shownPath(at) + ": another user may write or replace it, so it is not used";
    return shownPath(at) + ": " + std::strerror(error);
}

// The null start makes the walk begin at "/" or the working folder. `problem` is cleared first, so
// an error left from an earlier call cannot be taken for one of this walk, which writes into it by
// reference.
Folder Folder::open(const fs::path& path, PathProblem& problem, const WalkOptions& options, FoldersMade* made)
{
    problem = {};
    PathWalk walk(options, WalkAim::folder, problem, made);
    return walk.walkToFolder(nullptr, path);
}

Folder Folder::openFolder(const fs::path& relative, PathProblem& problem, const WalkOptions& options) const
{
    problem = {};
    PathWalk walk(options, WalkAim::folder, problem);
    return walk.walkToFolder(this, relative);
}

Folder Folder::makeFolder(const std::string& name, PathProblem& problem, bool* made, mode_t mode) const
{
    WalkOptions options;
    options.madeMode = mode;
    // Always collected, even when the caller passes no `made`. The flag is written after a failed
    // walk too, so the caller need not set it beforehand.
    FoldersMade report;
    Folder folder = makeFolders(name, problem, options, &report);
    if (made)
        *made = report.last;
    return folder;
}

Folder Folder::makeFolders(const fs::path& relative, PathProblem& problem, WalkOptions options, FoldersMade* made) const
{
    problem = {};
    // `options` is taken by value, so switching this on does not reach the caller's copy.
    options.makeFolders = true;
    PathWalk walk(options, WalkAim::folder, problem, made);
    return walk.walkToFolder(this, relative);
}

// The descriptor goes into the folder before any check, so ownership has passed even when the
// answer is an invalid folder; the caller must not close it afterwards.
Folder Folder::adopt(int descriptor, fs::path path)
{
    Folder folder;
    folder.fd_.reset(descriptor);
    struct stat status = {};
    if (!folder.valid() || ::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    // A descriptor opened with O_PATH can be walked from but not read. The flag is asked of the
    // descriptor itself, as the caller does not say how it was opened; if asking fails, the folder
    // counts as unreadable.
    const int flags = ::fcntl(descriptor, F_GETFL);
    folder.readable_ = flags >= 0 && (flags & O_PATH) == 0;
    folder.path_ = std::move(path);
    return folder;
}

// The link's terms are copied along with the handle, or a copy would lose the limit to files
// everyone may read. When the descriptor cannot be duplicated, the copy is invalid but still
// carries the path.
Folder Folder::duplicate() const
{
    Folder copy;
    if (valid())
        copy.fd_.reset(::fcntl(descriptor(), F_DUPFD_CLOEXEC, 0));
    copy.readable_ = readable_;
    copy.path_ = path_;
    copy.forAllLink_ = forAllLink_;
    copy.forAllLinkText_ = forAllLinkText_;
    return copy;
}

Folder Folder::duplicate(fs::path path) const
{
    Folder copy = duplicate();
    copy.path_ = std::move(path);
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

// AT_SYMLINK_NOFOLLOW makes a link report itself, so a caller can tell it from what it points to.
bool Folder::entryStatus(const std::string& name, struct stat& out) const
{
    return ::fstatat(descriptor(), name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
}

int Folder::sync() const
{
    return syncFolderAt(descriptor(), readable_);
}

bool Folder::list(std::vector<std::string>& names, int& error, ListOrder order) const
{
    names.clear();
    // An unreadable folder is answered without trying: EACCES when it is held by path alone, EBADF
    // when there is no folder at all.
    error = !readable_ ? (valid() ? EACCES : EBADF) : listFolder(descriptor(), names, order);
    return error == 0;
}

int listFolder(int folder, std::vector<std::string>& names, ListOrder order)
{
    names.clear();
    // fdopendir takes over the descriptor it is given and closedir closes it, so a copy is used
    // and the caller's stays open.
    Descriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* listing = copy.valid() ? ::fdopendir(copy.get()) : nullptr;
    if (!listing)
        return errno;
    // The stream owns the copy from here; without the release it would be closed twice. The rewind
    // below is needed because duplicated descriptors share one read position, and an earlier
    // listing would have left it at the end.
    copy.release();
    ::rewinddir(listing);
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is zeroed before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(listing))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(listing);
    if (order == ListOrder::byName)
        std::sort(names.begin(), names.end());
    return error;
}

namespace
{
// Opens what `target` names for reading, as a regular file only.
Descriptor openFoundForReading(const Target& target, PathProblem& problem)
{
    // Both helpers fill `problem` and return an invalid descriptor, so each check below can fail
    // in a single return.
    const auto failWith = [&](int error)
    {
        problem.error = error;
        problem.at = target.path();
        return Descriptor();
    };
    const auto refuse = [&](const fs::path& link, const std::string& text, LinkRefusal why)
    {
        problem = refuseLink(link, text, why);
        return Descriptor();
    };
    // A refused link does not fail the walk itself; it arrives here as part of the target, and for
    // reading it is an error.
    if (!target.refusedLink.empty())
        return refuse(target.refusedLink, target.refusedLinkText, target.refusedLinkWhy);
    if (!target.exists)
        return failWith(ENOENT);
    // A FIFO, device or socket is never opened: opening one may wait, or do what the device does.
    if (target.ownDescriptor < 0 && !S_ISREG(target.entry.st_mode) && !S_ISDIR(target.entry.st_mode))
        return failWith(EINVAL);
    // One of the process's own descriptors is duplicated, so it shares its read position with the
    // original. Otherwise the name is opened in the held folder: O_NOFOLLOW fails on a link put
    // there since, and O_NONBLOCK keeps a FIFO put there since from blocking the open.
    Descriptor file(target.ownDescriptor >= 0 ? ::fcntl(target.ownDescriptor, F_DUPFD_CLOEXEC, 0)
                                              : ::openat(target.folder.descriptor(), target.name.c_str(),
                                                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return failWith(errno == ELOOP ? EINVAL : errno); // swapped for a link since it was looked at
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
        return failWith(errno);
    // Folders were let through the earlier check so that they end here with EISDIR instead of
    // EINVAL.
    if (S_ISDIR(status.st_mode))
        return failWith(EISDIR);
    // Catches an own descriptor that is a pipe or terminal, which the check before opening passes
    // over, and an entry swapped after the walk looked at it.
    if (!S_ISREG(status.st_mode))
        return failWith(EINVAL);
    // Reached through another user's link the rule alone would not follow: what was opened must
    // still be a file anyone may read.
    if (!target.othersLink.empty() && !openToEveryone(file.get(), status, S_IROTH))
        return refuse(target.othersLink, target.othersLinkText, LinkRefusal::notForAll);
    return file;
}

// `found` is filled once the walk has succeeded, even if opening then fails; after a failed walk
// it is left as it was. The move comes last because opening still needs the target.
Descriptor openToRead(const Folder* from, const fs::path& path, PathProblem& problem, const WalkOptions& options,
                      Folder* holder = nullptr, Target* found = nullptr)
{
    PathWalk walk(options, WalkAim::readFile, problem);
    Target target;
    if (!walk.walkToTarget(from, path, target, holder))
        return {};
    Descriptor file = openFoundForReading(target, problem);
    if (found)
        *found = std::move(target);
    return file;
}

ConfinedFile confinedFailure(ConfinedProblem problem, int error)
{
    ConfinedFile result;
    result.problem = problem;
    result.error = error;
    return result;
}
} // namespace

Descriptor Folder::openRegularFile(const fs::path& relative, PathProblem& problem, const WalkOptions& options) const
{
    problem = {};
    return openToRead(this, relative, problem, options);
}

// Success does not mean the file exists: `target.exists` is false for a name yet to be made.
bool findTarget(const Folder* from, const fs::path& path, Target& target, PathProblem& problem,
                const WalkOptions& options)
{
    problem = {};
    target = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return false;
    }
    PathWalk walk(options, WalkAim::writeTarget, problem);
    if (!walk.walkToTarget(from, path, target))
        return false;
    // A refused link is no error for writing, since the new file takes the link's own place; the
    // caller learns of it from `refusedLink`.
    if (target.exists && S_ISDIR(target.entry.st_mode) && target.refusedLink.empty())
    {
        problem.error = EISDIR;
        problem.at = target.path();
        return false;
    }
    return true;
}

Folder openFolderToRead(const fs::path& path, PathProblem& problem)
{
    problem = {};
    // The readFile aim, not the folder aim that Folder::open uses, is what lets another user's
    // link be followed on the terms of reading.
    PathWalk walk({}, WalkAim::readFile, problem);
    return walk.walkToFolder(nullptr, path);
}

Descriptor openRegularFile(const fs::path& path, PathProblem& problem, const WalkOptions& options)
{
    problem = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return {};
    }
    return openToRead(nullptr, path, problem, options);
}

Descriptor openRegularFile(const fs::path& path, PathProblem& problem, Folder& holder, const WalkOptions& options,
                           Target* found)
{
    problem = {};
    // Cleared before anything can fail, so an early return never leaves the caller with a folder
    // from a previous call.
    holder = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return {};
    }
    return openToRead(nullptr, path, problem, options, &holder, found);
}

ConfinedFile confinedProblem(const PathProblem& problem)
{
    ConfinedFile result;
    result.error = problem.error;
    // The flags come before the errno value, since a walk out of the folder (EXDEV) or a hidden
    // name (EPERM) would otherwise end up as `unreadable`. Among plain errors, ENOENT gives
    // `missing`, EINVAL from a FIFO gives `notRegular`, and EACCES gives `unreadable`.
    if (problem.outside)
        result.problem = ConfinedProblem::outside;
    else if (problem.hidden)
        result.problem = ConfinedProblem::hidden;
    else if (problem.untrusted && problem.distrust == Distrust::strangersFolder)
    {
        // The whole problem is kept here and for a refused link, so the caller can still get the
        // full sentence from describe().
        result.problem = ConfinedProblem::strangers;
        result.refusal = problem;
    }
    else if (problem.refused)
    {
        result.problem = ConfinedProblem::refused;
        result.refusal = problem;
    }
    else if (problem.error == ENOENT || problem.error == ENOTDIR)
        result.problem = ConfinedProblem::missing;
    else if (problem.error == EISDIR || problem.error == EINVAL)
        result.problem = ConfinedProblem::notRegular;
    else
        result.problem = ConfinedProblem::unreadable;
    return result;
}

// With an enclosure depth of 2, "a/./b/c/d" splits into enclosure "a/b" and rest "c/d". With depth
// 0 the enclosure stays empty and the whole path is walked from `folder`.
ConfinedFile openConfined(const Folder& folder, const fs::path& relative, const ConfinedOptions& options)
{
    if (!folder.valid())
        return confinedFailure(ConfinedProblem::missing, EBADF);
    WalkOptions below;
    below.beneath = true;
    below.refuseHidden = options.refuseHidden;
    if (options.refuseStrangers)
        below.pickedNames = WalkOptions::allPicked;
    // The enclosure's components lead to the folder the rest of the path stays in.
    fs::path enclosure;
    fs::path rest;
    std::size_t taken = 0;
    // relative_path() drops a leading "/", so an absolute path is also taken from `folder` and not
    // from the root.
    for (const fs::path& part : relative.relative_path())
    {
        if (taken < options.enclosureDepth && !part.empty() && part != ".")
        {
            // Within the enclosure ".." is refused outright, because it would change which folder
            // becomes the floor. In the rest it is left to the walk, which stops it at the floor.
            if (part == "..")
                return confinedFailure(ConfinedProblem::outside, EXDEV);
            enclosure /= part;
            ++taken;
        }
        else if (taken >= options.enclosureDepth)
            rest /= part;
    }
    // The path has fewer names than the enclosure needs: "a" with depth 2 never gets inside one.
    if (taken < options.enclosureDepth)
        return confinedFailure(ConfinedProblem::outside, EXDEV);
    PathProblem problem;
    ConfinedFile result;
    if (!enclosure.empty() && options.enclosureByLinkRule)
    {
        // One walk for reading: a link among the enclosure's names is followed as the link rule
        // follows one to a file read (another user's only when everyone may read what is read
        // through it), and the folder it reaches is the floor for the rest.
        WalkOptions around = below;
        // The floor is lifted for the enclosure's names alone, so a link there may lead out of
        // `folder`; the rules on hidden names and strangers' entries stay as in `below`.
        around.beneath = false;
        PathWalk walk(around, WalkAim::readFile, problem);
        Target target;
        if (walk.walkToTargetBelow(folder, enclosure, rest, target))
            result.file = openFoundForReading(target, problem);
        return result.file.valid() ? std::move(result) : confinedProblem(problem);
    }
    Folder inner;
    if (!enclosure.empty())
    {
        // Here the enclosure is itself walked with `folder` as the floor, so a link in it cannot
        // lead outside.
        inner = folder.openFolder(enclosure, problem, below);
        if (!inner.valid())
            return confinedProblem(problem);
    }
    // The floor moves inward: `below` applies to the folder walked from, so with an enclosure
    // "a/b" a rest of "../x" is refused although "a/x" still lies in `folder`.
    result.file = (inner.valid() ? inner : folder).openRegularFile(rest, problem, below);
    return result.file.valid() ? std::move(result) : confinedProblem(problem);
}
} // namespace wb::platform
