#pragma once
// The earlier bytes of a file written over where it stands (platform/InPlaceWrite.h), kept in a
// file on the disk until the new bytes are: as editors that write in place keep a backup by copying
// and as a rollback journal keeps the pages it changes. A run that ends half way (a kill, a power
// cut) leaves that copy, and a later run that meets the file says where it is and how to put it
// back. The copy lies beside the file where its folder takes new files, else in the writer's data
// folder; its name comes from the file alone, so it is found with one lookup. Only a copy that a
// user who may write the file made, and that no other user may write, is named or trusted: what a
// stranger could have planted is never read.

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// [main thread, before files are written in place] The data folder, held open by whoever walked to
// it: copies and waiting bytes of files whose folder takes no new file go in a folder of its own in
// it. Null: there is none this run (such a file is then not written in place).
void useDataFolderForEarlierBytes(const Folder* dataFolder);

// [any thread] The data folder's folder for copies and waiting bytes (made 0700 when missing, with
// `make`), walked to as the data folder's own files are: nothing another user may write or swap.
// Invalid with `why` saying why (a sentence's end) when there is none.
Folder earlierBytesFolder(bool make, std::string& why);

// [any thread] The names a copy of the file `file` (its status) has: beside it, from its name and
// inode, within the longest name the file system takes; in the data folder, from its device and
// inode.
std::string copyNameBeside(const struct stat& file, const std::string& name);
std::string copyNameInDataFolder(const struct stat& file);

// [any thread] The first `size` bytes of `from` written over the start of `to`, copied in the
// kernel where the file systems let it (copy_file_range), else through a buffer, a piece at a time;
// `afterPiece`, when given, is called after each piece reached `to`. 0, or the errno value (EIO:
// `from` held fewer bytes).
int copyBytesOver(int from, int to, off_t size, const std::function<void()>& afterPiece = {});

// The copy this run makes of a file's earlier bytes, held open from the moment it is made.
class EarlierCopy
{
public:
    EarlierCopy() = default;
    EarlierCopy(EarlierCopy&&) noexcept = default;
    EarlierCopy& operator=(EarlierCopy&&) noexcept = default;

    // [any thread] Makes the copy `name` in `folder` of the regular file open as `file`, status
    // `status`, access list `access`: its bytes (a reflink where the file system gives one, else
    // copied in the kernel), readable by no one who could not read the file (`beside`: the writer's,
    // with read for those who may read the file; else 0600), synced under a temporary name, given
    // `name` only then (never over an entry that is there), and its folder synced. 0; EEXIST when
    // something is at the name; else the errno value, and nothing is left.
    // `afterPiece`, when given, is called after each piece of the bytes reached the copy.
    int make(const Folder& folder, const std::string& name, int file, const struct stat& status,
             const AccessList& access, bool beside, const std::function<void()>& afterPiece = {});
    bool made() const { return copy_.valid(); }
    // Where it is, for a line.
    std::filesystem::path path() const { return folder_.pathOf(name_); }
    // [any thread] The earlier bytes back over the file open as `file`, which is cut to their size
    // and synced. 0, or the errno value.
    int putBackInto(int file) const;
    // [any thread] Removes the copy while its name still leads to it, and syncs its folder. 0, or
    // the errno value (the copy may then stay).
    int remove();
    // [any thread] Lets the copy go without removing it: it holds earlier bytes no file holds.
    void keep();

private:
    Folder folder_;
    std::string name_;
    Descriptor copy_;
    struct stat made_ = {};
    off_t size_ = 0;
};

// [any thread] Looks for a copy of the earlier bytes of the file open as `file` that a run left:
// beside it, when `holder` holds it as `name` (empty: not looked for there), then among the data
// folder's copies. Only a trusted one counts: made by a user who may write the file (its owner,
// root, or one its group or ACL lets write it), a regular file of one name that no other user may
// write; anything else at those names is not read, and not named. True with `copy` where it is.
bool findLeftCopy(const Folder& holder, const std::string& name, int file, std::filesystem::path& copy);

// [any thread] The words that say where a file's earlier bytes are kept and how to put them back:
// "its earlier bytes are kept in <copy>: to put them back, cp <copy> <file>, then rm <copy>".
std::string keptCopyWords(const std::filesystem::path& file, const std::filesystem::path& copy);

// [any thread] For the program's readers of a user's file (documents, samples, presets, scripts),
// once they hold their turn at it: when a run that wrote the file open as `file` in place ended
// before it finished and left a trusted copy, says so on a line (once a run for that copy), naming
// the copy and how to put it back. `holder` is the folder the reader reached the file's name
// `name` in; `shown` names the file on the line.
void sayIfLeftInPlace(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown);
} // namespace wb::platform
