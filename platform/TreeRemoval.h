#pragma once
// Removal of a folder and everything in it that a signal handler may do: system calls only, no
// allocation, and never through a link. Every folder is entered from the open folder above it by
// name (openat, O_NOFOLLOW) and every entry is removed from the open folder that holds it
// (unlinkat), as `rm -rf` does: a link inside, even one swapped in for a folder while the removal
// runs, is removed as a link, and nothing outside the tree is touched.

#include <cstddef>
#include <filesystem>

namespace wb::platform
{
// [any thread, signal handler] Removes the entry `name` (one name, no "/") of the open folder
// `folder` (AT_FDCWD: the working folder) and, for a folder, everything in it. True when nothing
// stays, also when there was nothing. Async-signal-safe.
// - It stays on the file system the entry is on: a folder inside on another one (a mount point)
//   is left, and the answer is false; so is a folder it may not empty.
// - It goes back up only into the folders it came down through: a folder another process moves
//   out of the tree while the removal is inside it cannot lead it anywhere else.
// - A tree of any depth, with paths of any length: names are taken one at a time.
// - At most two descriptors of its own are open at once (besides `folder`).
bool removeTreeAt(int folder, const char* name) noexcept;

// [any thread, signal handler] The same for the entry at `path` (`length` bytes, followed by a
// NUL). The folders above the entry are the caller's and are followed as the system does. The
// buffer is written while it runs and given back as it was. Async-signal-safe.
bool removeTree(char* path, std::size_t length) noexcept;
// [any thread] The same for a path shorter than PATH_MAX (a longer one is left: false).
bool removeTree(const std::filesystem::path& root) noexcept;
} // namespace wb::platform
