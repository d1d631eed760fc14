#pragma once
// A folder copied whole, from descriptors down: no link is followed on either side, so a link
// planted in the source or in the destination never takes the copy out of the two trees. Only
// folders and regular files are copied; each file and folder gets the source's permission bits
// less the process's umask. What is passed over is told to the caller, one entry at a time.

#include <filesystem>
#include <functional>

namespace wb::platform
{
// Why an entry was not copied.
enum class PassedOver
{
    link,         // a symbolic link in the source (when links are not copied)
    specialFile,  // a FIFO, socket or device in the source
    nameNotUtf8,  // a name that is not valid UTF-8, which no file name of the program may be
    linkInTheWay, // a symbolic link at the destination's name: not written through
    kindInTheWay, // a folder where a file goes, or the reverse
    tooDeep,      // deeper than deepestCopy folders below the source
};

inline constexpr int deepestCopy = 64;

struct TreeCopyOptions
{
    // A file already at the destination stays as it is (else the copy fails with EEXIST).
    bool keepExisting = false;
    // A link in the source is made again as a link with the same text (else it is passed over).
    bool copyLinks = false;
    // Told of every entry passed over, and why: its path in the source, or in the destination for
    // what is in the way there.
    std::function<void(const std::filesystem::path& path, PassedOver why)> passedOver;
};

struct TreeCopyResult
{
    int error = 0;                // the errno value of the step that failed; 0 when done
    std::filesystem::path failed; // the source or destination path it failed on
    bool ok() const { return error == 0; }
};

// [any thread] Copies the folder `source` (a link at `source` itself is followed: the caller
// named it) into `destination`, made when missing. A destination that is a link is refused
// (ELOOP); an existing destination folder is copied into.
TreeCopyResult copyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                        const TreeCopyOptions& options = {});

// [any thread] The regular file `source` copied to the new file `destination`, which must not
// exist yet (EEXIST, a link there too: nothing is written through it). The source's permission
// bits less the umask. A source that is no regular file is refused (EINVAL, without waiting on a
// FIFO), and so is a link at its name (ELOOP).
TreeCopyResult copyNewFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// A short text for the reason, for messages ("a symbolic link", "not a regular file or folder" ...).
const char* describe(PassedOver why);
} // namespace wb::platform
