#pragma once
// A folder copied whole, from descriptors down: no link below the two folders is followed on
// either side, so a link planted in the source or in the destination never takes the copy out of
// the two trees. Folders and regular files are copied (links too when asked, as links); each file
// and folder the copy makes gets what `cp` gives it: the default ACL of the folder it is made in,
// under the source's permission bits, else those bits less the process's umask; a folder once its
// contents are in (until then, and when the copy stops inside it, it is 0700). What was
// at the destination already keeps its contents and mode. What is passed over is told to the
// caller, one entry at a time; so is a stranger's entry, when asked. The copy stops at the first
// entry that fails: what was copied before stays, and a file left half-written (a full disk) is
// removed.

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace wb::platform
{
class Folder;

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
    // An entry already at the destination stays as it is: a file or folder of the same kind quietly
    // (a folder is copied into), one of another kind or a link in the way told as passed over, and
    // anything at the name of a link made again quietly. Else the copy fails with EEXIST at the
    // first entry already there (the destination folder itself is always copied into).
    bool keepExisting = false;
    // A link in the source is made again as a link with the same text (else it is passed over).
    bool copyLinks = false;
    // Told of every entry passed over, and why: its path in the source, or in the destination for
    // what is in the way there.
    std::function<void(const std::filesystem::path& path, PassedOver why)> passedOver;
    // What the copy makes in a folder of another user's is handed over to that user, as
    // platform/FolderOwner.h says (what start-up installs in the user's documents).
    bool handOver = false;
    // Each file and folder the copy makes gets what a new one made there gets (0666 or 0777 under
    // the folder's default ACL, else less the umask), not the source's bits: material the program
    // installs on its own, as `touch` and `mkdir` would make it.
    bool asMadeThere = false;
    // When set, an entry of the source that is a stranger's in the source folder that holds it
    // (platform/LinkRule.h strangersEntry: a file, a folder or a link), judged on the entry opened,
    // is told here, with that folder's status and its own, and neither copied nor gone into: what
    // another user put there is never made this user's.
    std::function<void(const std::filesystem::path& path, const struct stat& holder, const struct stat& entry)>
        strangers{};
};

struct TreeCopyResult
{
    int error = 0;                // the errno value of the step that failed; 0 when done
    std::filesystem::path failed; // the source or destination path it failed on
    bool ok() const { return error == 0; }
};

// [any thread] The contents of the folder held open as `source` copied into the folder held open as
// `destination`, each worked from its descriptor: whatever is renamed around them meanwhile, the
// copy stays in the two folders that were checked. Paths in the result and in what is passed over
// are named from the folders' own paths.
TreeCopyResult copyTree(const Folder& source, const Folder& destination, const TreeCopyOptions& options = {});

// A short text for the reason, for messages ("a symbolic link", "not a regular file or folder" ...).
const char* describe(PassedOver why);
} // namespace wb::platform
