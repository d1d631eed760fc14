/*
 * Opens a regular file below a held folder, taking its path one component at a time. run settles
 * the floor through enterEnclosure, then feeds names from the front of parts_ to step. A link's
 * text goes back onto the front of that queue, so its components meet the same checks. folders_ is
 * the stack of open folders from the floor down, and ".." pops it instead of asking the system for
 * a parent. A link waits in pending_ until its text is used up, then is judged by the owner of
 * what it reached.
 */
#include "platform/ConfinedWalk.h"

#include "platform/EntryIdentity.h"
#include "platform/LinkRule.h"
#include "platform/Notices.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostConfinedLinks = 40;

bool isHiddenComponent(const std::string& name)
{
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

// Drops the root, "." and the empty part a trailing slash leaves: "/a/./b/" gives a, b. ".." is
// kept, because cancelling it against the name before it would be wrong when that name is a link.
std::deque<std::string> confinedComponents(const fs::path& path)
{
    std::deque<std::string> parts;
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".")
            parts.push_back(part.string());
    return parts;
}

// Each refused link is named once a run, as the platform walk names its own.
void sayLinkRefused(const PathProblem& problem)
{
    // Shared by all walks in the process, so the lock covers both the set and the notice.
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> guard(lock);
    if (told.insert(problem.link.string()).second)
        notice("Not followed: " + problem.describe() + ".");
}

// A link met, judged once its text is walked to its end: when only `partsLeft` components are
// left to walk, the walk stands on what it reaches.
struct PendingLink
{
    uid_t owner = 0;
    // The size of parts_ when the link was met, before its text was put in front: for a link "a"
    // in "a/b/c" it is 2.
    std::size_t partsLeft = 0;
    fs::path shown;
    std::string text;
};

class ConfinedWalk
{
public:
    ConfinedWalk(const ConfinedOptions& options, ConfinedFile& result) : options_(options), result_(result) {}

    void run(const Folder& folder, const fs::path& relative)
    {
        parts_ = confinedComponents(relative);
        if (!enterEnclosure(folder))
            return;
        while (!parts_.empty())
        {
            const std::string name = parts_.front();
            parts_.pop_front();
            // False means either a failure or the file already opened; result_ tells which.
            if (!step(name))
                return;
        }
        // The path names a folder: the enclosure, or one inside it.
        fail(ConfinedProblem::notRegular);
    }

private:
    // Always false, so that callers can return it directly; a file already held is closed.
    bool fail(ConfinedProblem problem, int error = 0)
    {
        result_.problem = problem;
        result_.error = error;
        result_.file.reset();
        return false;
    }

    bool failWith(int error)
    {
        return fail(error == ENOENT || error == ENOTDIR ? ConfinedProblem::missing : ConfinedProblem::unreadable,
                    error);
    }

    int here() const { return folders_.back().get(); }
    fs::path shownHere(const std::string& name) const { return floorPath_ / walked_ / name; }

    bool enterEnclosure(const Folder& folder)
    {
        fs::path enclosure;
        for (std::size_t i = 0; i < options_.enclosureDepth; ++i)
        {
            // With a depth of 2, the path "a" runs out on the second turn and is refused as
            // outside. ".." is refused too, since the enclosure must be named downwards.
            if (parts_.empty() || parts_.front() == "..")
                return fail(ConfinedProblem::outside);
            if (options_.refuseHidden && isHiddenComponent(parts_.front()))
                return fail(ConfinedProblem::hidden);
            enclosure /= parts_.front();
            parts_.pop_front();
        }
        Folder floor;
        if (enclosure.empty() || !options_.enclosureByLinkRule)
            floor = folder.duplicate();
        else
        {
            floor = folder.duplicate();
            for (const std::string& name : confinedComponents(enclosure))
            {
                if (options_.refuseHidden && hiddenInLinkText(floor, name))
                    return fail(ConfinedProblem::hidden);
                PathProblem problem;
                floor = floor.openFolder(name, problem);
                if (!floor.valid())
                {
                    if (problem.refused)
                    {
                        result_.refusal = problem;
                        return fail(ConfinedProblem::refused, EPERM);
                    }
                    return failWith(problem.error);
                }
            }
        }
        if (!floor.valid())
            return failWith(errno != 0 ? errno : EBADF);
        if (!floor.status(floorStatus_))
            return failWith(errno);
        floorPath_ = floor.path();
        // floor ends with this call, so the walk keeps a descriptor of its own.
        folders_.emplace_back(::fcntl(floor.descriptor(), F_DUPFD_CLOEXEC, 0));
        if (!folders_.back().valid())
            return failWith(errno);
        if (enclosure.empty() || options_.enclosureByLinkRule)
            return true;
        // Walked inside the held folder, then held as the floor.
        std::deque<std::string> rest = std::move(parts_);
        // With the rest of the path set aside, parts_ runs empty exactly at the enclosure's end.
        // Each link met on the way has been judged by then, so none is left pending when the rest
        // comes back.
        parts_ = confinedComponents(enclosure);
        wantFolder_ = true;
        while (!parts_.empty())
        {
            const std::string name = parts_.front();
            parts_.pop_front();
            if (!step(name))
                return false;
        }
        wantFolder_ = false;
        // Only the folder reached stays open. Dropping the ones above it makes it the bottom of
        // the stack, which is where leave refuses to climb.
        Descriptor reached = std::move(folders_.back());
        folders_.clear();
        folders_.push_back(std::move(reached));
        if (::fstat(here(), &floorStatus_) != 0)
            return failWith(errno);
        floorPath_ /= enclosure;
        walked_.clear();
        parts_ = std::move(rest);
        return true;
    }

    // Whether `name` in the folder is a link whose text names a hidden component.
    static bool hiddenInLinkText(const Folder& folder, const std::string& name)
    {
        struct stat status = {};
        if (!folder.entryStatus(name, status) || !S_ISLNK(status.st_mode))
            return false;
        std::string text(4096, '\0');
        const ssize_t length = ::readlinkat(folder.descriptor(), name.c_str(), text.data(), text.size());
        if (length <= 0)
            return false;
        text.resize(static_cast<std::size_t>(length));
        for (const fs::path& part : fs::path(text))
            if (isHiddenComponent(part.string()))
                return true;
        return false;
    }

    bool leave()
    {
        // The floor is never popped: with one folder open, ".." has nowhere to go and step reports
        // outside.
        if (folders_.size() <= 1)
            return false;
        folders_.pop_back();
        walked_ = walked_.parent_path();
        return true;
    }

    // The links whose text ends here are judged by what the walk stands on.
    bool judgeLinks(uid_t reachedOwner)
    {
        // A later link never has fewer parts left than an earlier one, so looking at the back is
        // enough. For "a/b", with "a" a link to "x" and "x" a link to "y", both have 1 part left
        // and both are judged once "y" is entered.
        while (!pending_.empty() && pending_.back().partsLeft == parts_.size())
        {
            const PendingLink link = pending_.back();
            pending_.pop_back();
            if (!mayFollowLink(link.owner, reachedOwner))
            {
                result_.refusal.error = EPERM;
                result_.refusal.at = result_.refusal.link = link.shown;
                result_.refusal.linkText = link.text;
                result_.refusal.refused = true;
                sayLinkRefused(result_.refusal);
                return fail(ConfinedProblem::refused, EPERM);
            }
        }
        return true;
    }

    bool judgeLinksHere()
    {
        if (pending_.empty() || pending_.back().partsLeft != parts_.size())
            return true;
        struct stat status = {};
        if (::fstat(here(), &status) != 0)
            return failWith(errno);
        return judgeLinks(status.st_uid);
    }

    // The components of an absolute link's text after the held folder, found by walking the text
    // from "/" until a folder on the way is the held folder itself. False when none is.
    bool afterFloor(const std::string& text, std::deque<std::string>& rest) const
    {
        std::deque<std::string> parts = confinedComponents(text);
        PathProblem problem;
        Folder at = Folder::open("/", problem);
        const auto isFloor = [&]
        {
            struct stat status = {};
            return at.valid() && at.status(status) && sameEntry(status, floorStatus_);
        };
        while (at.valid())
        {
            // Tested before the next name is taken, so a text naming just the floor succeeds with
            // nothing left. With the floor at /srv/box, the text "/srv/box/x/y" leaves x and y.
            if (isFloor())
            {
                rest = std::move(parts);
                return true;
            }
            if (parts.empty())
                return false;
            at = at.openFolder(parts.front(), problem);
            parts.pop_front();
        }
        return false;
    }

    bool followLink(const std::string& name, const struct stat& link)
    {
        // Retries after a name was swapped use the same count, so an entry that keeps changing
        // cannot hold the walk for ever; the 41st count ends it with ELOOP.
        if (++links_ > mostConfinedLinks)
            return fail(ConfinedProblem::unreadable, ELOOP);
        std::string text(4096, '\0');
        const ssize_t length = ::readlinkat(here(), name.c_str(), text.data(), text.size());
        if (length < 0)
        {
            if (errno != EINVAL)
                return failWith(errno);
            parts_.push_front(name); // no longer a link: looked at again
            return true;
        }
        // A text that fills the buffer may have been cut short, so it is refused rather than
        // walked.
        if (length == 0 || static_cast<std::size_t>(length) >= text.size())
            return fail(ConfinedProblem::unreadable, length == 0 ? ENOENT : ENAMETOOLONG);
        text.resize(static_cast<std::size_t>(length));
        pending_.push_back(PendingLink{link.st_uid, parts_.size(), shownHere(name), text});
        std::deque<std::string> inserted;
        if (text.front() == '/')
        {
            if (!afterFloor(text, inserted))
                return fail(ConfinedProblem::outside);
            // An absolute text starts again at the floor: every folder below it is closed, and the
            // parts after the floor are walked from there.
            while (leave())
            {
            }
        }
        else
            inserted = confinedComponents(text);
        parts_.insert(parts_.begin(), inserted.begin(), inserted.end());
        return judgeLinksHere(); // a text that ends at the held folder itself
    }

    bool step(const std::string& name)
    {
        if (name == "..")
            return leave() ? judgeLinksHere() : fail(ConfinedProblem::outside);
        if (options_.refuseHidden && isHiddenComponent(name))
            return fail(ConfinedProblem::hidden);
        struct stat status = {};
        if (::fstatat(here(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failWith(errno);
        if (S_ISLNK(status.st_mode))
            return followLink(name, status);
        // Parts still to come, or an enclosure being walked, mean that this name must be a folder.
        if (!parts_.empty() || wantFolder_)
        {
            if (!S_ISDIR(status.st_mode))
                return fail(ConfinedProblem::missing, ENOTDIR);
            Descriptor next(::openat(here(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // A folder that may be searched but not read still opens with O_PATH, which is enough
            // to look names up in it.
            if (!next.valid() && errno == EACCES)
                next.reset(::openat(here(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid())
            {
                if (errno == ELOOP || errno == ENOTDIR) // swapped meanwhile: looked at again
                {
                    parts_.push_front(name);
                    return ++links_ <= mostConfinedLinks || fail(ConfinedProblem::unreadable, ELOOP);
                }
                return failWith(errno);
            }
            // The folder is on the stack before links are judged, because judgeLinksHere asks for
            // the owner of the last one.
            folders_.push_back(std::move(next));
            walked_ /= name;
            return judgeLinksHere();
        }
        if (!S_ISREG(status.st_mode))
            return fail(ConfinedProblem::notRegular);
        // O_NONBLOCK keeps a FIFO put here since the check from stalling the open, and O_NOCTTY
        // keeps a terminal from becoming the controlling one.
        Descriptor file(::openat(here(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!file.valid())
        {
            if (errno == ELOOP) // swapped for a link meanwhile: looked at again
            {
                parts_.push_front(name);
                return ++links_ <= mostConfinedLinks || fail(ConfinedProblem::unreadable, ELOOP);
            }
            return failWith(errno);
        }
        // The earlier status belonged to whatever bore the name then; type and owner are now taken
        // from the opened file itself.
        if (::fstat(file.get(), &status) != 0)
            return failWith(errno);
        if (!S_ISREG(status.st_mode))
            return fail(ConfinedProblem::notRegular);
        // No parts are left here, so every link still pending is judged; the file reaches result_
        // only if all pass.
        if (!judgeLinks(status.st_uid))
            return false;
        result_.file = std::move(file);
        result_.problem = ConfinedProblem::none;
        return false; // done
    }

    const ConfinedOptions& options_;
    ConfinedFile& result_;
    std::deque<std::string> parts_;
    std::vector<Descriptor> folders_; // the floor first
    // Compared by afterFloor with the folders on an absolute text's way.
    struct stat floorStatus_ = {};
    fs::path floorPath_;
    fs::path walked_; // below the floor, for naming a link
    std::vector<PendingLink> pending_;
    int links_ = 0;
    bool wantFolder_ = false; // the enclosure's components: the last one is a folder too
};
} // namespace

ConfinedFile openConfined(const Folder& folder, const fs::path& relative, const ConfinedOptions& options)
{
    ConfinedFile result;
    if (!folder.valid())
    {
        result.problem = ConfinedProblem::missing;
        result.error = EBADF;
        return result;
    }
    ConfinedWalk walk(options, result);
    walk.run(folder, relative);
    return result;
}
} // namespace wb::platform
