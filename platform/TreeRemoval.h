#pragma once
// Removal of a folder and everything in it that a signal handler may do: system calls only, no
// allocation, and never through a link (a link inside is removed, not followed).

#include <cstddef>
#include <filesystem>

namespace wb::platform
{
// [any thread, signal handler] Removes the entry at `path` (`length` bytes, in a buffer of
// PATH_MAX bytes that it uses as it descends and gives back as it was) and, for a folder,
// everything in it. One descriptor open at a time, so it works when the process has run out of
// them. True when nothing stays, also when there was nothing. Async-signal-safe.
bool removeTree(char* path, std::size_t length) noexcept;
// [any thread] The same for a path of any length the system takes.
bool removeTree(const std::filesystem::path& root) noexcept;
} // namespace wb::platform
