#pragma once
// Whole files in and out, with the system's error number on failure, for small files the
// program writes and reads as a unit (preset files, embedded files of exported plug-ins). Paths
// are walked as platform/Folder.h walks them: once, each link judged by the one link rule.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace wb::platform
{
// The file's bytes; its size comes from the file itself. False, with the error number, when it
// cannot be opened, is not a regular file (a FIFO is never waited on), is larger than `largest`
// bytes (EFBIG), or a read fails.
// [any thread]
bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber, uint64_t largest = UINT64_MAX);

// The regular file opened for reading, or null with the error number: a FIFO, device or folder is
// refused without being waited on.
// [any thread]
std::FILE* openRegularFile(const std::string& path, int& errorNumber);

// Creates or replaces the file with exactly these bytes, written beside it and renamed over it
// once complete. False, with the error number of the first failure, when it cannot be created or
// a write, the sync or the rename fails; the old file is then left as it was.
// [any thread]
bool writeFileBytes(const std::string& path, std::string_view bytes, int& errorNumber);
} // namespace wb::platform
