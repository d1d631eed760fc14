#pragma once
// Removal of a folder and everything in it that a signal handler may do: system calls only, no
// allocation, and never through a link. Every folder is entered from the open folder above it by
// name (openat, O_NOFOLLOW) and every entry is removed from the open folder that holds it
// (unlinkat), as `rm -rf` does: a link inside, even one swapped in for a folder while the removal
// runs, is removed as a link, and nothing outside the tree is touched.

#include <sys/stat.h>

namespace wb::platform
{
// [any thread, signal handler] Removes the entry `name` (one name, no "/") of the open folder
// `folder` (AT_FDCWD: the working folder) and, for a folder, everything in it. True when nothing
// stays, also when there was nothing. Async-signal-safe.
// - It stays on the file system the entry is on: a folder inside on another one (a mount point)
//   is left, and the answer is false; so is a folder it may not empty. A folder of the user's own
//   that the user may not write (mode 0555) is made writable, on its descriptor, to be emptied.
// - It goes back up only by "..", and only into the folder it came down through (device and
//   inode checked): a folder another process moves out of the tree while the removal is inside it
//   cannot lead it anywhere else.
// - A tree of any depth, with paths of any length: names are taken one at a time. Its steps grow
//   with the number of entries, however deep the tree: the folders it came down through are
//   remembered for 16,384 levels (the last 128 in a removal that runs while another one does, as
//   in a signal handler that interrupted one); past that it starts again from the top to find its
//   way back.
// - At most two descriptors of its own are open at once (besides `folder`).
bool removeTreeAt(int folder, const char* name) noexcept;

// [any thread, signal handler] The same, only while the entry is the one the caller checked
// (`checked`: its st_dev, st_ino and file type). A folder is opened once, its identity compared,
// and emptied from that descriptor; a new start from the top finds the same folder or stops. At
// the end the emptied folder goes by name only if the name still leads to it. (Whoever could swap
// another entry in for it in that last instant may remove that entry themselves: what is not
// theirs to remove cannot be swapped in.) With `lastEntry`, that entry of the top folder goes
// last, so that the folder keeps its marker while it is emptied. False when the name leads to
// another entry, or to none (the checked one went, or went elsewhere): that entry stays whole.
bool removeTreeAt(int folder, const char* name, const struct stat& checked, const char* lastEntry = nullptr) noexcept;
} // namespace wb::platform
