/*
 * Swaps a built entry with whatever stands at its target name, and can undo the swap, using
 * renames within one folder. aim() sets the names, put() places, and putBack() reverses. put()
 * tries an atomic exchange or no-replace rename first, and falls back to plain renames where the
 * file system refuses the flags. state_ and earlier_ together record how far the moves got, and
 * they are updated as the steps succeed, so putBack() can go on from a half-finished one.
 */
#include "platform/EntryPlacement.h"

#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// What a file system answers to renameat2 flags it does not take.
bool flagsRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
} // namespace

void EntryPlacement::aim(int folder, std::string built, std::string target, std::string asidePrefix, bool folders)
{
    folder_ = folder;
    built_ = std::move(built);
    target_ = std::move(target);
    asidePrefix_ = std::move(asidePrefix);
    folders_ = folders;
    forget();
}

// Touches nothing on disk. An earlier entry still under the built or aside name stays there, so a
// caller that needs its name must take it from earlier() first.
void EntryPlacement::forget()
{
    state_ = State::built;
    earlier_.clear();
}

int EntryPlacement::rename(const std::string& from, const std::string& to, unsigned flags) const
{
    if (renameEntryAt(folder_, from.c_str(), folder_, to.c_str(), flags) == 0)
        return 0;
    // A failure must not come back as 0, which callers read as success.
    return errno != 0 ? errno : EIO;
}

bool EntryPlacement::exists(const std::string& name) const
{
    struct stat status = {};
    // Links are not followed: a dangling link at the name still counts as an entry, just as a
    // rename would move the link itself.
    return ::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int EntryPlacement::makeAside(std::string& name) const
{
    name = asidePrefix_ + "XXXXXX";
    const int made = makeUniqueEntry(folder_, name, folders_);
    if (made < 0)
        return errno;
    // For files the result is an open descriptor, and only the name is needed.
    if (!folders_)
        ::close(made);
    return 0;
}

void EntryPlacement::removePlaceholder(const std::string& name) const
{
    ::unlinkat(folder_, name.c_str(), folders_ ? AT_REMOVEDIR : 0);
}

int EntryPlacement::put()
{
    if (state_ != State::built || !earlier_.empty())
        return EALREADY; // placed already, or a put-back is owed first
    // Only a first guess. The flags make the kernel check it at the moment of the rename: an
    // exchange needs both names, and RENAME_NOREPLACE fails if the target exists.
    bool earlierThere = exists(target_);
    int error = 0;
    // The second attempt is for a target that appeared or vanished after the look above. If it
    // changes yet again, the error is returned.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        error = rename(built_, target_, earlierThere ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        if (error == 0)
        {
            state_ = State::placed;
            // The exchange left the earlier entry under the built name.
            earlier_ = earlierThere ? built_ : std::string();
            return 0;
        }
        if (earlierThere && error == ENOENT && !exists(target_))
            earlierThere = false; // removed meanwhile
        else if (!earlierThere && (error == EEXIST || error == ENOTEMPTY))
            earlierThere = true; // made meanwhile, by someone who does not take the lock
        else
            break;
    }
    return flagsRefused(error) ? putByRenames() : error;
}

int EntryPlacement::putByRenames()
{
    if (!exists(target_))
    {
        if (const int error = rename(built_, target_, 0); error != 0)
            return error;
        state_ = State::placed;
        earlier_.clear();
        return 0;
    }
    std::string aside;
    if (const int error = makeAside(aside); error != 0)
        return error;
    // Replaces the placeholder, which held the name until now. From here until the next rename
    // succeeds, nothing stands at the target.
    if (const int error = rename(target_, aside, 0); error != 0)
    {
        removePlaceholder(aside);
        return error;
    }
    if (const int error = rename(built_, target_, 0); error != 0)
    {
        // Undoes the first move. If that fails too, earlier_ keeps the aside name while state_
        // stays built, the pair from which putBack() retries.
        if (rename(aside, target_, 0) != 0)
            earlier_ = aside;
        return error;
    }
    state_ = State::placed;
    // Failure of this last move is no failure of the placement: the built entry is in place, and
    // earlier_ simply names the aside entry.
    earlier_ = rename(aside, built_, 0) == 0 ? built_ : aside;
    return 0;
}

int EntryPlacement::putBack()
{
    // Nothing was placed. If earlier_ is set, a former call stopped with the target free, and one
    // rename finishes the work.
    if (state_ == State::built)
    {
        if (earlier_.empty())
            return 0;
        if (const int error = rename(earlier_, target_, 0); error != 0)
            return error;
        earlier_.clear();
        return 0;
    }
    if (earlier_.empty())
    {
        // The target is new: the built entry goes back under its own name.
        int error = rename(target_, built_, RENAME_NOREPLACE);
        // With the flag refused, a plain rename does the same move, but without the kernel's check
        // that the built name is free.
        if (flagsRefused(error))
            error = rename(target_, built_, 0);
        if (error != 0)
            return error;
        state_ = State::built;
        return 0;
    }
    if (earlier_ == built_)
    {
        const int error = rename(built_, target_, RENAME_EXCHANGE);
        if (error == 0)
        {
            state_ = State::built;
            earlier_.clear();
            return 0;
        }
        if (!flagsRefused(error))
            return error;
        // By renames: the earlier entry aside first, so that the built one can have its name back.
        std::string aside;
        if (const int failure = makeAside(aside); failure != 0)
            return failure;
        if (const int failure = rename(built_, aside, 0); failure != 0)
        {
            removePlaceholder(aside);
            return failure;
        }
        // Recorded before the next rename: if that fails, another putBack() sees that earlier_ is
        // no longer built_, skips this block and goes on below.
        earlier_ = aside;
    }
    // The earlier entry aside, the built one at the target, the built one's name free.
    if (const int error = rename(target_, built_, 0); error != 0)
        return error;
    // Set between the two renames, so that if the second fails, the next putBack() takes the first
    // branch and only has to move the earlier entry home.
    state_ = State::built;
    if (const int error = rename(earlier_, target_, 0); error != 0)
        return error;
    earlier_.clear();
    return 0;
}
} // namespace wb::platform
