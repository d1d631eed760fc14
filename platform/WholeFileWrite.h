#pragma once
// A whole file written in one go through a ReplacingFile, with what went wrong told as the cause a
// message gives after a file's name: the folder that is missing or may not be written, a folder in
// the target's place, or the writer's own reason (another user's FIFO, a refused link, a full disk).

#include "platform/Folder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace wb::platform
{
// Why a file could not be written: the errno value and the cause as the end of a sentence (UTF-8,
// no full stop).
struct WriteFailure
{
    int error = 0;
    std::string cause;
    bool opened = false; // the file was opened: writing or putting it in place failed

    explicit operator bool() const { return error != 0; }
};

// [any thread] Why findTarget stopped, as the cause after the target's name: a folder that is not
// there or is no folder, a folder in the target's place, a refused link.
WriteFailure whyNotFound(const PathProblem& problem);

// [any thread] Why the entry found at a target cannot be replaced by a file renamed over it,
// known before anything is written; empty when nothing is. A sticky folder that others may write
// (as /tmp) keeps each entry to its owner and the folder's: a rename over another user's entry
// there fails unless the process may act for any owner; a file of theirs the user may write is
// written in place instead (platform/ReplacingFile.h), which nothing refuses here.
WriteFailure whyNotReplaceable(const Target& found);

// [any thread] Writes `bytes` to `target` (found as findTarget finds it, then opened from the folder
// it found: the path is walked once). An empty result when the file is in place.
WriteFailure writeWholeFile(const std::filesystem::path& target, std::string_view bytes);
// [any thread] The same for `relative` below a folder held open (walked from it).
WriteFailure writeWholeFile(const Folder& from, const std::filesystem::path& relative, std::string_view bytes);

// [any thread] The same, answering 0 or the errno value of the step that failed.
int replaceFileContents(const std::filesystem::path& target, std::string_view bytes);
} // namespace wb::platform
