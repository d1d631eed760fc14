#pragma once
// A file opened inside a folder held open, and never outside it: the one walker (platform/Folder.h)
// walks from the folder's descriptor with the folder as its floor, the system following no link. A
// link met is read and its text walked again from where it lies, and it counts only while it stays
// inside the folder (an absolute text only when it reaches the held folder itself, told by its
// device and inode, never by its path); it must also be one the link rule (platform/LinkRule.h)
// follows, judged by what it reaches. So whoever renames folders or swaps names for links meanwhile
// cannot lead the walk anywhere else.

#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <cstddef>
#include <filesystem>

namespace wb::platform
{
// Why a file of the folder was not opened.
enum class ConfinedProblem
{
    none,
    outside,    // the path, or a link on the way, leads out of the folder (or out of its enclosure)
    hidden,     // a component walked, as written or in a link's text, is hidden (when refused)
    missing,    // nothing of that name, or a file where a folder is needed
    notRegular, // a folder, FIFO, socket or device
    refused,    // a link the link rule does not follow (named on a line, and in `refusal`)
    strangers,  // with `refuseStrangers`, a stranger's entry on the way or at the file (`refusal` names them)
    unreadable, // the system refused (see `error`)
};

struct ConfinedOptions
{
    // The first components (a skin's folder, a document's ".skin" folder) lead to the folder no
    // link below may leave, and ".." never climbs out of it. They are walked as everything else is
    // (a link among them only while it stays inside), or, with `enclosureByLinkRule`, as the
    // platform walk walks to a file read, in the same walk: a link among them followed wherever
    // the link rule follows it, another user's also when everyone may read what is read through
    // it.
    std::size_t enclosureDepth = 0;
    bool enclosureByLinkRule = false;
    // No component walked, as written or in a link's text, may begin with "." (a home folder's
    // keys and settings).
    bool refuseHidden = false;
    // Every name of the path is one the program picks (a file of the program's own skin folders): a
    // stranger's entry at any of them, the file too, is refused (WalkOptions::pickedNames), whose
    // text or bytes are never taken as the program's.
    bool refuseStrangers = false;
};

struct ConfinedFile
{
    Descriptor file; // the regular file, opened for reading, when found
    ConfinedProblem problem = ConfinedProblem::none;
    int error = 0;       // the errno value, for `unreadable`
    PathProblem refusal; // the link, for `refused`; the stranger's entry, for `strangers`
    bool ok() const { return problem == ConfinedProblem::none; }
};

// [any thread] The regular file at `relative` below `folder`, opened for reading without waiting
// (a FIFO swapped in is refused, never opened for ever).
ConfinedFile openConfined(const Folder& folder, const std::filesystem::path& relative,
                          const ConfinedOptions& options = {});

// [any thread] The answer for a walk that stopped with `problem` (a walk by path too): a link
// refused, nothing there, no regular file, a step out of the floor or onto a hidden name.
ConfinedFile confinedProblem(const PathProblem& problem);
} // namespace wb::platform
