#pragma once
// The temporaries of files being written beside their targets, and the staging folders of folders
// being built beside theirs (platform/FolderSwap.h), listed so that a signal that ends the program
// removes every one of them, however many there are (platform/ProcessSignals.h).

#include <string>

namespace wb::platform
{
// The names temporaries of files get: the prefix, then six random characters. It is short whatever
// the target's name, so a target whose name is as long as the file system allows still gets one.
inline constexpr const char* temporaryPrefix = ".wbtmp-";

// [any thread] Makes a temporary file in the folder held open as `folder`, named from `name`
// (makeUniqueEntry: its X's are replaced), and lists it with that descriptor, in one step that no
// ending signal comes between: a signal handler removes it from the folder it was made in, never
// by a path walked again. The caller keeps `folder` open until the entry is unregistered. The open
// descriptor, with `name` the name made and `slot` the entry to give back to unregisterTemporary;
// or -1 with errno set and nothing left behind, also once the program is ending (ECANCELED: no
// temporary is made then).
int makeListedTemporaryIn(int folder, std::string& name, int& slot);
// [any thread] The same for a folder (mode 0700): the folder opened (O_DIRECTORY), checked on that
// descriptor to be this user's and empty, with `slot` its entry; or -1 with errno set (ECANCELED
// once the program is ending; EEXIST where another entry took its name as it was made, which is
// left as it is). A signal removes the folder with everything in it.
int makeListedTemporaryFolderIn(int folder, std::string& name, int& slot);
// [any thread] The temporary or folder of `slot` is gone, or kept on purpose; -1 is no entry.
void unregisterTemporary(int slot);

// [signal handler] Once the program is ending (platform/StopRequest.h: programEnding), waits for
// the temporaries being made to be listed, then removes every listed one from the folder it was
// made in, and only while its name still leads to what was made: a file is unlinked, a folder
// removed with everything in it, never through a link. Async-signal-safe.
void removeOpenTemporaries() noexcept;
} // namespace wb::platform
