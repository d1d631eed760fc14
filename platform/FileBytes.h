#pragma once
// Whole files in and out, with the system's error number on failure, for small files the
// program writes and reads as a unit (preset files, embedded files of exported plug-ins).

#include <string>
#include <string_view>

namespace wb::platform
{
// The file's bytes; its size comes from the file itself. False, with the error number, when it
// cannot be opened, is not a regular file, or a seek or read fails.
// [any thread]
bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber);

// Creates or replaces the file with exactly these bytes, written beside it and renamed over it
// once complete. False, with the error number of the first failure, when it cannot be created or
// a write, the sync or the rename fails; the old file is then left as it was.
// [any thread]
bool writeFileBytes(const std::string& path, std::string_view bytes, int& errorNumber);
} // namespace wb::platform
