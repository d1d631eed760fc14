#pragma once
// Whole files in and out, with the system's error number on failure, for small files the
// program writes and reads as a unit (preset files, embedded files of exported plug-ins). Paths
// are walked as platform/Folder.h walks them: once, each link judged by the one link rule.

#include "platform/ReadBounds.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace wb::platform
{
// The file's bytes, read whole. False, with the error number, when it cannot be opened, is not a
// regular file (a FIFO is never waited on), or a read fails; and when it holds more than its kind
// may (EFBIG, platform/ReadBounds.h), which a line names with its size and the bound.
// [any thread]
bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber, const ReadBound& bound);

// The regular file opened for reading, or null with the error number: a FIFO, device or folder is
// refused without being waited on, and EBUSY is a file another run or program has been writing for
// longer than a reader waits. It holds a read turn (platform/OpenFileLock.h: takeReadTurn) until it
// is closed by closeRegularFile: no run of the program writes it over where it stands meanwhile.
// [any thread]
std::FILE* openRegularFile(const std::string& path, int& errorNumber);
// Ends the read turn of a file openRegularFile opened, and closes it; nothing for null.
// [any thread]
void closeRegularFile(std::FILE* file) noexcept;

// Creates or replaces the file with exactly these bytes, written beside it and renamed over it
// once complete. False, with the error number of the first failure, when it cannot be created or
// a write, the sync or the rename fails; the old file is then left as it was.
// [any thread]
bool writeFileBytes(const std::string& path, std::string_view bytes, int& errorNumber);
} // namespace wb::platform
