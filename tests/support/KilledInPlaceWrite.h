#pragma once
// A run that writes a file in place and ends half way, as a kill, the OOM killer or a power cut ends
// one: a child process writes with the program's own writer and ends (_exit, nothing cleaned up)
// once the chosen piece of the new bytes reached the file; or one held there while a test acts.

#include "platform/Folder.h"
#include "platform/InPlaceWrite.h"
#include "platform/ReplacingFile.h"
#include "support/ChildDeadline.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wbtest
{
// How a killed write went, told by the child's exit status.
enum class KilledWrite
{
    endedHalfWay, // it ended after the chosen piece
    notInPlace,   // the file was not to be written in place, or could not be opened
    finished,     // the commit came back: the write never reached that piece
    failed,       // something else (the child could not act as the user, or died otherwise)
};

namespace killedwrite
{
inline std::pair<wb::platform::InPlaceStep, std::size_t>& endAt()
{
    static std::pair<wb::platform::InPlaceStep, std::size_t> when;
    return when;
}
inline void endThere(wb::platform::InPlaceStep step, std::size_t piece)
{
    if (step == endAt().first && piece == endAt().second)
        ::_exit(9);
}
// A held write's ends of its pipes: it says it is held on one, and waits on the other.
inline int heldSaid = -1;
inline int heldUntil = -1;
inline void holdThere(wb::platform::InPlaceStep step, std::size_t piece)
{
    if (step != endAt().first || piece != endAt().second)
        return;
    char byte = 'h';
    (void)::write(heldSaid, &byte, 1);
    (void)::read(heldUntil, &byte, 1); // until the test closes its end
}

// As `user` and `group` (no other groups), writes `bytes` over `name` in `folder`, calling `atPiece`
// after each piece; the exit status tells how it went.
[[noreturn]] inline void writeAndExit(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bytes, uid_t user, gid_t group,
                                      wb::platform::InPlacePieceCall atPiece)
{
    wb::platform::setInPlacePieceCallForTests(atPiece);
    if (::setgroups(0, nullptr) != 0 || ::setegid(group) != 0 || ::seteuid(user) != 0)
        ::_exit(2);
    wb::platform::PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
    wb::platform::ReplacingFile written;
    if (!held.valid() || !written.openIn(held, name) || !written.writesInPlace())
        ::_exit(3);
    std::fwrite(bytes.data(), 1, bytes.size(), written.stream());
    ::_exit(written.commit() ? 4 : 5);
}

inline KilledWrite howItEnded(pid_t child, std::chrono::milliseconds deadline = defaultChildDeadline)
{
    // A child that hangs past `deadline` is killed and fails the test, rather than holding it.
    if (child < 0)
        return KilledWrite::failed;
    const std::optional<int> status = waitWithin(child, deadline, "the in-place write in a child process");
    if (!status || !WIFEXITED(*status))
        return KilledWrite::failed;
    switch (WEXITSTATUS(*status))
    {
    case 9:
        return KilledWrite::endedHalfWay;
    case 3:
        return KilledWrite::notInPlace;
    case 4:
        return KilledWrite::finished;
    default:
        return KilledWrite::failed;
    }
}
} // namespace killedwrite

// As `user` and `group` (no other groups), writes `bytes` over `name` in `folder` with the program's
// writer, and ends after the `piece`th piece of the step `step` (by default of the new bytes
// themselves) reached the copy or the file.
inline KilledWrite
writeInPlaceAndEndAfterPiece(const std::filesystem::path& folder, const std::string& name, const std::string& bytes,
                             uid_t user, gid_t group, std::size_t piece,
                             wb::platform::InPlaceStep step = wb::platform::InPlaceStep::writingNewBytes)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        killedwrite::endAt() = {step, piece};
        killedwrite::writeAndExit(folder, name, bytes, user, group, &killedwrite::endThere);
    }
    return killedwrite::howItEnded(child);
}

namespace killedwrite
{
inline std::size_t& stepsSeen()
{
    static std::size_t seen = 0;
    return seen;
}
// Ends the process at the `piece`th time `endAt().first` is taken, counted over the whole group.
inline void endAtNthStep(wb::platform::InPlaceStep step, std::size_t)
{
    if (step == endAt().first && ++stepsSeen() == endAt().second)
        ::_exit(9);
}
} // namespace killedwrite

// As `user` and `group` (no other groups), one group of files put in place together with the
// program's writer, `bytes[i]` over `names[i]` in `folder`, ended the `nth` time the step `step` is
// taken (over all the group's files); the exit status tells how it went (notInPlace: no file of the
// group is written in place).
inline KilledWrite writeGroupAndEndAt(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                      const std::vector<std::string>& bytes, uid_t user, gid_t group,
                                      wb::platform::InPlaceStep step, std::size_t nth)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        killedwrite::endAt() = {step, nth};
        killedwrite::stepsSeen() = 0;
        wb::platform::setInPlacePieceCallForTests(&killedwrite::endAtNthStep);
        if (::setgroups(0, nullptr) != 0 || ::setegid(group) != 0 || ::seteuid(user) != 0)
            ::_exit(2);
        wb::platform::PathProblem problem;
        const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
        std::vector<std::unique_ptr<wb::platform::ReplacingFile>> files;
        std::vector<wb::platform::ReplacingFile*> together;
        bool inPlace = false;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            files.push_back(std::make_unique<wb::platform::ReplacingFile>());
            if (!held.valid() || !files.back()->openIn(held, names[i]))
                ::_exit(3);
            inPlace = inPlace || files.back()->writesInPlace();
            std::fwrite(bytes[i].data(), 1, bytes[i].size(), files.back()->stream());
            together.push_back(files.back().get());
        }
        if (!inPlace)
            ::_exit(3);
        wb::platform::ReplaceFailure failure;
        ::_exit(wb::platform::replaceTogether(together, failure) == wb::platform::ReplaceOutcome::replaced ? 4 : 5);
    }
    return killedwrite::howItEnded(child);
}

// The same write, held after the `piece`th piece of its new bytes, its lock held, until let go; it
// then goes on to its end.
class HeldInPlaceWrite
{
public:
    HeldInPlaceWrite(const std::filesystem::path& folder, const std::string& name, const std::string& bytes, uid_t user,
                     gid_t group, std::size_t piece)
    {
        int said[2];
        int until[2];
        if (::pipe2(said, O_CLOEXEC) != 0 || ::pipe2(until, O_CLOEXEC) != 0)
            return;
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ == 0)
        {
            ::close(said[0]);
            ::close(until[1]);
            killedwrite::endAt() = {wb::platform::InPlaceStep::writingNewBytes, piece};
            killedwrite::heldSaid = said[1];
            killedwrite::heldUntil = until[0];
            killedwrite::writeAndExit(folder, name, bytes, user, group, &killedwrite::holdThere);
        }
        ::close(said[1]);
        ::close(until[0]);
        release_ = until[1];
        // Bounded: a write that never gets there fails the test instead of holding it.
        pollfd ready = {said[0], POLLIN, 0};
        char byte = 0;
        held_ = child_ > 0 && ::poll(&ready, 1, 30000) == 1 && ::read(said[0], &byte, 1) == 1;
        ::close(said[0]);
    }
    ~HeldInPlaceWrite() { (void)letGo(); }
    HeldInPlaceWrite(const HeldInPlaceWrite&) = delete;
    HeldInPlaceWrite& operator=(const HeldInPlaceWrite&) = delete;

    bool held() const { return held_; }
    // The write goes on; how it ended.
    KilledWrite letGo()
    {
        if (release_ < 0)
            return KilledWrite::failed;
        ::close(release_);
        release_ = -1;
        return killedwrite::howItEnded(child_);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};
} // namespace wbtest
