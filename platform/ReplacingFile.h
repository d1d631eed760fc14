#pragma once
// A file written beside the file it replaces and renamed over it once it is complete. Until then
// the old file stays as it was; a write that fails (a full disk) or never ends (a killed run)
// leaves the old file, never a half-written one. Once renamed, the folder is synced, so the new
// file outlasts a power cut. A target that is no regular file (a FIFO, a character device such as
// /dev/null) is never renamed over: it is written into as the bytes come.
//
// Another user may share the folder: every step works on the folder opened once (its descriptor),
// never on a path walked again later. A link at the target is followed only when it is the user's
// own (or root's, which everyone trusts): the kernel's rule for links in sticky folders, applied
// everywhere. Another user's link is replaced by the new file, and nothing is written where it
// points. A replaced file keeps its permission bits only when it was the user's own.

#include "platform/EntryPlacement.h"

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
    // Empty when the file had no earlier one: the new file could not be taken away again and stays.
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
        follow,  // a link of the user's own (or root's) is followed: the file is replaced where it
                 // points, so the link stays; a link that leads nowhere, or another user's, is
                 // replaced as with `replace`
        replace, // the new file takes the link's place; nothing is written where it points
    };

    // [any thread] Makes the temporary file in the target's folder, its stream buffered by
    // `bufferBytes` (0: the C library's own size). An existing target must be writable by the
    // caller (EACCES), and is never a folder (EISDIR). A FIFO or character device is opened to be
    // written into directly (blocking, once open); a FIFO that no process reads is refused (ENXIO)
    // rather than waited on, and a block device or socket is refused (ENOTSUP). False with
    // error() set.
    bool open(const std::filesystem::path& target, std::size_t bufferBytes = 0, Link link = Link::follow);
    // The stream to write; null while nothing is open.
    std::FILE* stream() const { return file_; }
    // [any thread] Flushes and syncs the bytes, gives the file the old file's permission bits when
    // it was the user's own (else, and for a new file, those of the process's mask; never
    // set-user-ID, set-group-ID or sticky), renames it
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
    // Where the file goes (a link's destination when the target was a link that is followed; the
    // link itself when it is replaced).
    const std::filesystem::path& target() const { return target_; }
    // The target is a FIFO or a character device: the stream writes into it, nothing is renamed.
    bool writesDirectly() const { return direct_; }

private:
    friend ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);
    // After readyToPlace(): the temporary takes the target's place, the earlier file kept aside.
    // 0, or the errno value.
    int putInPlace();
    // Puts the earlier file back; 0, or the errno value (the earlier file then stays in keptAside()).
    int putBack();
    // Removes what was kept aside once every file of the group is in place.
    void settle();
    // Where the earlier file is kept while the new one is in place; empty when there was none.
    std::filesystem::path keptAside() const;
    // Gives up what a failed put-back left: nothing removes it now.
    void leaveWhereItIs();
    // A target that is no regular file, opened to be written into; false with error_ set, or with
    // error_ 0 when it turned out to be a regular file after all.
    bool openDirectly(int folder, const std::string& name, mode_t kind, bool throughLink, std::size_t bufferBytes);
    void useBuffer(std::size_t bufferBytes);
    // fsync of the folder; 0, or the errno value of a sync that failed (a folder held without the
    // right to read it, or a file system that cannot sync folders, is passed over).
    int syncFolder() const;
    void closeFolder();

    std::filesystem::path target_;
    int folder_ = -1; // the folder the file goes in, opened once by open()
    bool folderSyncable_ = false;
    std::filesystem::path folderPath_;
    std::string name_;      // the target's name in it
    std::string temporary_; // the temporary's name in it
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int slot_ = -1; // in the list of temporaries a signal handler may remove
    unsigned mode_ = 0;
    int error_ = 0;
    bool finished_ = false; // closed and synced, waiting for the rename
    bool direct_ = false;   // written into the target itself
    dev_t device_ = 0;      // the temporary as it was made, to tell it from another of its name
    ino_t inode_ = 0;
    EntryPlacement placement_;
};

// What writing a target would replace, decided as ReplacingFile::open decides it.
enum class ReplacedEntry
{
    nothing,     // no entry, or a link that is replaced itself (another user's, or one leading nowhere)
    regularFile, // a regular file (through the user's own links)
    other,       // a folder, a FIFO, a device or a socket
    unknown,     // the lookup failed (errno): opening the target will say why
};
// [any thread] For a writer that looks at what it would replace before it writes (the Wave
// Recorder replaces only WAVE files): for a regular file, `descriptor` is that file opened
// read-only (the caller closes it), or -1 with errno set when it cannot be read; else -1.
ReplacedEntry whatWouldBeReplaced(const std::filesystem::path& target, int& descriptor,
                                  ReplacingFile::Link link = ReplacingFile::Link::follow);

// [any thread] The whole file in one go, through a ReplacingFile. 0, or the errno value of the
// step that failed.
int replaceFileContents(const std::filesystem::path& target, std::string_view bytes);

// The names temporaries get: the prefix, then six random characters. It is short whatever the
// target's name, so a target whose name is as long as the file system allows still gets one.
inline constexpr const char* temporaryPrefix = ".wbtmp-";

} // namespace wb::platform
