#pragma once
// A file written beside the file it replaces and renamed over it once it is complete. Until then
// the old file stays as it was; a write that fails (a full disk) or never ends (a killed run)
// leaves the old file, never a half-written one. Once renamed, the folder is synced, so the new
// file outlasts a power cut. A target that is no regular file (a FIFO, a character device such as
// /dev/null) is never renamed over: it is written into as the bytes come.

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

// An earlier file that could not be put back, and where it is kept instead.
struct NotRestored
{
    std::filesystem::path file;
    std::filesystem::path keptAs;
    int error = 0; // the errno value of the put-back
};

// Why files that were to replace theirs together did not.
struct ReplaceFailure
{
    std::filesystem::path file; // the target that could not be put in place
    int error = 0;              // and the errno value of the step that failed
    // Every earlier file that could not be put back, in the order of the group; empty when every
    // earlier file is where it was.
    std::vector<NotRestored> notRestored;
};

enum class ReplaceOutcome
{
    replaced, // every file is in place
    stopped,  // a stop was asked first (platform/StopRequest.h): nothing replaced, all thrown away
    failed,   // nothing replaced (see ReplaceFailure), all thrown away
};

// [any thread] Puts every file in place, or none. Each is finished and checked (its temporary is
// still there, its folder still takes a rename, its target may be written) before the first is
// renamed; an earlier file is kept aside until all are in place and their folders are synced, so
// one that still fails puts back those already replaced. A signal that would stop the render or
// end the program is held while the files are renamed. A file written directly (writesDirectly())
// has nothing to put in place or back: its bytes went to the FIFO or device as they came.
ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);

class ReplacingFile
{
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // abandons what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // What a target that is a symbolic link means.
    enum class Link
    {
        follow,  // the file is replaced where the link points, so the link stays
        replace, // the new file takes the link's place; nothing is written where it points
    };

    // [any thread] Makes the temporary file in the target's folder, its stream buffered by
    // `bufferBytes` (0: the C library's own size). An existing target must be writable by the
    // caller (EACCES), and is never a folder (EISDIR). A FIFO or character device is opened to be
    // written into directly; a FIFO that no process reads is refused (ENXIO) rather than waited on,
    // and a block device or socket is refused (ENOTSUP). False with error() set.
    bool open(const std::filesystem::path& target, std::size_t bufferBytes = 0, Link link = Link::follow);
    // The stream to write; null while nothing is open.
    std::FILE* stream() const { return file_; }
    // [any thread] Flushes and syncs the bytes, gives the file the old file's permission bits (a
    // new file those of the process's mask; never set-user-ID, set-group-ID or sticky), renames it
    // over the target and syncs the folder. False with error() set, and the temporary removed, when
    // any step fails; when only the folder's sync fails the new file is in place, but may not
    // outlast a power cut.
    bool commit();
    // [any thread] commit() up to the rename: the bytes are on the disk, the target is still as it
    // was. Files that replace theirs together are all finished before the first is renamed, so
    // a failure leaves every target as it was.
    bool finish();
    // [any thread] After finish(): whether the rename can still be made (the temporary is still
    // there, its folder takes a rename, the target is no folder and may be written). False with
    // error() set.
    bool readyToPlace();
    // [any thread] Closes and removes the temporary; the target is left as it was.
    void abandon();
    // [any thread] Bytes an unprivileged writer may still add to the file system of the open
    // temporary; -1 when that cannot be told.
    int64_t freeSpace() const;

    // The errno value of the step that failed.
    int error() const { return error_; }
    // Where the file goes (a link's destination when the target was a link that is followed).
    const std::filesystem::path& target() const { return target_; }
    // The target is a FIFO or a character device: the stream writes into it, nothing is renamed.
    bool writesDirectly() const { return direct_; }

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
    // A target that is no regular file, opened to be written into; false with error_ set, or with
    // error_ 0 when it turned out to be a regular file after all.
    bool openDirectly(const std::filesystem::path& target, mode_t kind, std::size_t bufferBytes);
    void useBuffer(std::size_t bufferBytes);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int slot_ = -1; // in the list of temporaries a signal handler may remove
    unsigned mode_ = 0;
    int error_ = 0;
    bool finished_ = false; // closed and synced, waiting for the rename
    bool direct_ = false;   // written into the target itself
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
