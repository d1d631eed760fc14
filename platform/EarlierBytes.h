#pragma once
// The earlier bytes of a file written over where it stands (platform/InPlaceWrite.h), kept in a
// file on the disk until the new bytes are: as editors that write in place keep a backup by copying
// and as a rollback journal keeps the pages it changes. The copy lies beside the file, where
// everyone who meets the file finds it; only a write by the file's owner may keep it in the owner's
// data folder instead. Its name comes from the file alone, so it is found with one lookup.
//
// A copy belongs to one file: after the earlier bytes it records what it was made of (the file's
// device, inode, and birth time and generation where the file system gives them) and whether its
// write finished (platform/EarlierCopyRecord.h). A run that ends half way (a kill, a power cut)
// leaves it unfinished, and the next run of a user who may write the file puts the earlier bytes
// back itself (platform/LeftCopies.h). The copy is as private as the file: its access list is the
// file's, read-only, its writer's own, with the file's owner as a named reader.

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/EarlierCopyRecord.h"
#include "platform/Folder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// [main thread, before files are written in place] The data folder, held open by whoever walked to
// it: copies and waiting bytes of the user's own files whose folder takes no new file go in a folder
// of its own in it. Null: there is none this run (such a file is then not written in place).
void useDataFolderForEarlierBytes(const Folder* dataFolder);

// [any thread] The data folder's folder for copies and waiting bytes (made 0700 when missing, with
// `make`), walked to as the data folder's own files are: nothing another user may write or swap.
// Invalid with `why` saying why (a sentence's end) when there is none.
Folder earlierBytesFolder(bool make, std::string& why);

// [any thread] The names a copy of the file `file` (its status) has: beside it, from its name and
// inode, within the longest name the file system takes; in the data folder, from its device and
// inode. `second`: the name a copy takes where a copy that is not the file's keeps the first.
std::string copyNameBeside(const struct stat& file, const std::string& name, const CopyRecord& madeOf = {},
                           bool second = false);
std::string copyNameInDataFolder(const struct stat& file, const CopyRecord& madeOf = {}, bool second = false);

// [any thread] The first `size` bytes of `from` written over the start of `to`, copied in the
// kernel where the file systems let it (copy_file_range), else through a buffer, a piece at a time;
// `afterPiece`, when given, is called after each piece reached `to`. 0, or the errno value (EIO:
// `from` held fewer bytes; EFBIG: past the process's file-size limit, which is told before a byte
// is written rather than met).
int copyBytesOver(int from, int to, off_t size, const std::function<void()>& afterPiece = {});

// [any thread] The access list of a copy beside the file (status `file`, access list `access`) made
// by a writer as `made`: the file's entries without write (a named entry as it is, a deny a deny;
// the owning group's only where the copy's group is the file's; others' as the file's), the owner's
// read and write its writer's own, and read for the file's owner by a named entry.
AccessList besideCopyAccess(const struct stat& made, const struct stat& file, const AccessList& access);

// The copy this run makes of a file's earlier bytes, held open from the moment it is made.
class EarlierCopy
{
public:
    EarlierCopy() = default;
    EarlierCopy(EarlierCopy&&) noexcept = default;
    EarlierCopy& operator=(EarlierCopy&&) noexcept = default;

    // [any thread] Makes the copy `name` in `folder` of the regular file open as `file`, status
    // `status`, access list `access`, recorded as made of `madeOf`: its bytes (a reflink where the
    // file system gives one, else copied in the kernel) and its record, readable by no one who
    // could not read the file (`beside`: besideCopyAccess; else 0600), made in an unnamed file (a
    // temporary where the file system makes none), synced with `sync` (fsync when null), given
    // `name` only then (never over an entry that is there), and its folder synced. 0; EEXIST when
    // something is at the name; else the errno value, and nothing is left.
    // `afterPiece`, when given, is called after each piece of the bytes reached the copy.
    int make(const Folder& folder, const std::string& name, int file, const struct stat& status,
             const CopyRecord& madeOf, const AccessList& access, bool beside,
             const std::function<void()>& afterPiece = {}, int (*sync)(int) = nullptr);
    bool made() const { return copy_.valid(); }
    // Where it is, for a line.
    std::filesystem::path path() const { return folder_.pathOf(name_); }
    // [any thread] The earlier bytes back over the file open as `file`, which is cut to their size
    // and synced (as make() syncs). 0, or the errno value.
    int putBackInto(int file) const;
    // [any thread] The write it kept the bytes for finished: marked so (a copy marked finished is
    // never put back), then removed while its name still leads to it. Nothing is synced: the file
    // was, and a copy that comes back after a power cut is its file's earlier bytes whole. 0, or
    // the errno value (the mark is then synced, and the copy stays).
    int removeFinished();
    // [any thread] The file holds the earlier bytes (never written over, or put back): removed
    // while its name still leads to it, and its folder synced. 0, or the errno value (the copy then
    // stays, and still holds the file's bytes).
    int remove();
    // [any thread] Another program wrote the file meanwhile: marked kept (never put back, never in
    // a write's way), synced, and let go; the user has it.
    void keepForUser();
    // [any thread] Lets the copy go as it is: it holds earlier bytes the file does not hold, and
    // the next run of a user who may write the file puts them back.
    void keep();

private:
    int mark(CopyState state, bool sync);

    Folder folder_;
    std::string name_;
    Descriptor copy_;
    struct stat made_ = {};
    off_t size_ = 0;
    int (*sync_)(int) = nullptr; // as make() was given it
};
} // namespace wb::platform
