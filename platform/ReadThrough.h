#pragma once
// A file the program reads through from start to end as it comes, as a script is: what the user
// names may be a pipe (a shell's process substitution, /dev/stdin) or a FIFO the user feeds, not
// only a regular file.

#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <filesystem>

namespace wb::platform
{
// [main thread] Opens `path` to be read through, walked once as a file to be read is: a regular
// file (checked on its descriptor), one of the process's own descriptors (a copy of it), or a
// FIFO of the user's own or root's, whose writer is waited for as any reader of a FIFO waits. A
// regular file holds a read turn (platform/OpenFileLock.h: takeReadTurn) until it is closed; a
// writer of this run that writes it in place meanwhile does not wait on it.
// Refused, with `problem` set: a FIFO of another user (EPERM: it would decide when the run goes
// on, and what it runs), a device or a socket (EINVAL), a folder (EISDIR), a link the rule does
// not follow (EPERM, said on a line), an entry that changed while it was opened (EAGAIN).
Descriptor openToReadThrough(const std::filesystem::path& path, PathProblem& problem);
} // namespace wb::platform
