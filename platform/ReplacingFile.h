#pragma once
// A file written beside the file it replaces and renamed over it once it is complete. Until then
// the old file stays as it was; a write that fails (a full disk) or never ends (a killed run)
// leaves the old file, never a half-written one.

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace wb::platform
{
class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // abandons what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // [any thread] Makes the temporary file in the target's folder. A target that is a symbolic
    // link is replaced where the link points, so the link stays. False with error() set when the
    // temporary cannot be made.
    bool open(const std::filesystem::path& target);
    // The stream to write; null while nothing is open.
    std::FILE* stream() const { return file_; }
    // [any thread] Flushes and syncs the bytes, gives the file the old file's permissions (a new
    // file those of the process's mask) and renames it over the target. False with error() set,
    // and the temporary removed, when any step fails.
    bool commit();
    // [any thread] Closes and removes the temporary; the target is left as it was.
    void abandon();

    // The errno value of the step that failed.
    int error() const { return error_; }
    // Where the file goes (a link's destination when the target was a link).
    const std::filesystem::path& target() const { return target_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    unsigned mode_ = 0;
    int error_ = 0;
};

// [any thread] The whole file in one go, through a ReplacingFile. 0, or the errno value of the
// step that failed.
int replaceFileContents(const std::filesystem::path& target, std::string_view bytes);

} // namespace wb::platform
