// How a walk stops: the problem it names, and the trust a private walk asks of what it meets.

#include "platform/PathWalk.h"

#include "platform/Notices.h"
#include "platform/WriteAccess.h"

#include <cerrno>

namespace fs = std::filesystem;

namespace wb::platform
{
// Each way a walk can stop fills the shared problem_ and returns false, so a caller can return the
// result directly. fail() sets the error number and the place and leaves flags set earlier alone,
// which is why the others raise their flag first. Only refuse() replaces the whole record, with
// the one refuseLink() builds. The trust and floor checks return true where the walk may go on.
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

bool PathWalk::fail(int error, const fs::path& at)
{
    // A zero error becomes EIO, so a stopped walk never reports success.
    problem_.error = error != 0 ? error : EIO;
    problem_.at = at;
    return false;
}

bool PathWalk::failAt(const Place& at, int error, const fs::path& shown)
{
    // With a floor and an empty trail the given error is dropped: ENOENT there is reported as
    // EXDEV with outside set.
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

bool PathWalk::movedMeanwhile(const fs::path& shown)
{
    // Cleared first so no earlier flag or link colours the message; describe() needs the fields
    // that fail() fills in.
    problem_ = {};
    problem_.moved = true;
    fail(EAGAIN, shown);
    noticeOnce("moved " + shown.string(), "Stopped: " + problem_.describe() + ".");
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
    // Judged on the open descriptor and its status, not by looking the path up again.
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
        // The folder is at fault here, not the entry, so the folder is the place named.
        return distrust(parent.path().empty() ? fs::path(".") : parent.path());
    case PrivateVerdict::changed:
        return fail(EAGAIN, shown); // renamed meanwhile: nothing to judge, the caller may look again
    case PrivateVerdict::secondName:
        // Kept beside the untrusted flag that distrust() sets below, to tell this case from a
        // shared entry.
        problem_.distrust = Distrust::secondName;
        break;
    case PrivateVerdict::entryShared:
        break;
    }
    return distrust(shown);
}
} // namespace wb::platform
