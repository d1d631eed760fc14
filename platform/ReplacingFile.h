#pragma once
// A file written beside the file it replaces and renamed over it once it is complete. Until then
// the old file stays as it was; a write that fails (a full disk) or never ends (a killed run)
// leaves the old file, never a half-written one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
class ReplacingFile;

// Why files that were to replace theirs together did not.
struct ReplaceFailure
{
    std::filesystem::path file; // the target that could not be put in place
    int error = 0;              // and the errno value of the step that failed
    // An earlier file that could not be put back, and where it is kept instead; empty when every
    // earlier file is where it was.
    std::filesystem::path notRestored;
    std::filesystem::path keptAs;
    int restoreError = 0;
};

enum class ReplaceOutcome
{
    replaced, // every file is in place
    stopped,  // a stop was asked first (platform/StopRequest.h): nothing replaced, all thrown away
    failed,   // nothing replaced (see ReplaceFailure), all thrown away
};

// [any thread] Puts every file in place, or none. Each is finished and checked (its temporary is
// still there, its folder still takes a rename) before the first is renamed; an earlier file is
// kept aside until all are in place, so one that still fails puts back those already replaced.
// A signal that would stop the render or end the program is held while the files are renamed.
ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);

class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // abandons what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // [any thread] Makes the temporary file in the target's folder, its stream buffered by
    // `bufferBytes` (0: the C library's own size). A target that is a symbolic link is replaced
    // where the link points, so the link stays. False with error() set when the temporary cannot
    // be made.
    bool open(const std::filesystem::path& target, std::size_t bufferBytes = 0);
    // The stream to write; null while nothing is open.
    std::FILE* stream() const { return file_; }
    // [any thread] Flushes and syncs the bytes, gives the file the old file's permissions (a new
    // file those of the process's mask) and renames it over the target. False with error() set,
    // and the temporary removed, when any step fails.
    bool commit();
    // [any thread] commit() up to the rename: the bytes are on the disk, the target is still as it
    // was. Files that replace theirs together are all finished before the first is renamed, so
    // a failure leaves every target as it was.
    bool finish();
    // [any thread] After finish(): whether the rename can still be made (the temporary is still
    // there, its folder takes a rename, the target is no folder). False with error() set.
    bool readyToPlace();
    // [any thread] Closes and removes the temporary; the target is left as it was.
    void abandon();
    // [any thread] Bytes an unprivileged writer may still add to the file system of the open
    // temporary; -1 when that cannot be told.
    int64_t freeSpace() const;

    // The errno value of the step that failed.
    int error() const { return error_; }
    // Where the file goes (a link's destination when the target was a link).
    const std::filesystem::path& target() const { return target_; }

private:
    friend ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);
    enum class Placement
    {
        none,
        exchanged, // the earlier file sits under the temporary's name
        created,   // there was no earlier file
        setAside,  // the earlier file sits under `aside_`
    };
    // After readyToPlace(): the temporary takes the target's place, the earlier file kept aside.
    // 0, or the errno value.
    int putInPlace();
    // Puts the earlier file back; 0, or the errno value (the earlier file then stays in keptAside()).
    int putBack();
    // Removes what was kept aside once every file of the group is in place.
    void settle();
    const std::filesystem::path& keptAside() const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int slot_ = -1; // in the list of temporaries a signal handler may remove
    unsigned mode_ = 0;
    int error_ = 0;
    bool finished_ = false; // closed and synced, waiting for the rename
    dev_t device_ = 0;      // the temporary as it was made, to tell it from another of its name
    ino_t inode_ = 0;
    Placement placement_ = Placement::none;
    std::filesystem::path aside_;
};

// [any thread] The whole file in one go, through a ReplacingFile. 0, or the errno value of the
// step that failed.
int replaceFileContents(const std::filesystem::path& target, std::string_view bytes);

// The mkstemp template of a temporary beside a file in `folder`. It is short whatever the
// target's name, so a target whose name is as long as the file system allows still gets one.
std::string temporaryTemplateIn(const std::filesystem::path& folder);

} // namespace wb::platform
