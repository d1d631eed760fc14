#pragma once
// A run that writes a file in place and ends half way, as a kill, the OOM killer or a power cut ends
// one: a child process writes with the program's own writer and ends (_exit, nothing cleaned up)
// once the chosen piece of the new bytes reached the file.

#include "platform/Folder.h"
#include "platform/InPlaceWrite.h"
#include "platform/ReplacingFile.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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
        wb::platform::setInPlacePieceCallForTests(&killedwrite::endThere);
        if (::setgroups(0, nullptr) != 0 || ::setegid(group) != 0 || ::seteuid(user) != 0)
            ::_exit(2);
        wb::platform::PathProblem problem;
        const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
        wb::platform::ReplacingFile written;
        if (!held.valid() || !written.openIn(held, name) || !written.writesInPlace())
            ::_exit(3);
        std::fwrite(bytes.data(), 1, bytes.size(), written.stream());
        written.commit();
        ::_exit(4);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return KilledWrite::failed;
    switch (WEXITSTATUS(status))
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
} // namespace wbtest
