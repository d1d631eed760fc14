#pragma once
// The copies of earlier bytes (platform/EarlierBytes.h) that runs left, as a later run meets them,
// as a rollback journal is met: a copy of the file whose write never finished is put back by the
// program itself, never by a command a user types, by the next run of a user who may write the file
// that meets it (a reader of a document, sample, preset or script, or a writer), under the file's
// write lock, through descriptors only: the file opened from the folder its name was reached in and
// checked to be the same file, the copy opened from its folder and checked trusted. The file is
// synced before the copy goes, and a line says so. A copy of a file that is gone (another file has
// its inode number now), or of a write that finished, is never put back and never in a write's way:
// it is removed by a run that may remove it, else named once. A copy that cannot be told to be the
// file's (one an earlier release made without a record, or on a file system that gives neither birth
// time nor generation) is never put back: it is named, and a write in place waits until it is gone.
//
// Only a copy made by a user who may write the file (its owner, root, or one its group or ACL lets
// write it), a regular file of one name that no other user may write, is read at all; anything else
// at those names is not read, and not named.

#include "platform/Folder.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace wb::platform
{
// What a writer that met the copies left for a file may do.
struct LeftCopies
{
    // 0: go on. EEXIST: a copy that could not be told to be the file's, or put back, is there; EBUSY:
    // a copy put back could be neither removed nor marked, and would undo the write; else the errno
    // value of a put-back that failed (the file may be part-written). `why` says it.
    int error = 0;
    std::string why;
    bool putBack = false; // a run's earlier bytes were put back: the file changed
    // The names free for a new copy: beside the file (empty where its name does not lead to the file
    // or none is free), and in the data folder (empty where none is free).
    std::string besideName;
    std::string dataName;
    // Where no name beside it is free: what holds the first one, for a line ("a folder of <user>'s").
    std::string besideHeldBy;
};

// [any thread] For a run that holds the write turn of the file open for writing as `file`, whose
// name `name` in `holder` led to it (`shown` names it on lines): meets the copies runs left of it
// beside it and in this user's data folder, puts back the earlier bytes of one whose write did not
// finish, removes those that are no longer the file's where it may, and says what it did.
LeftCopies meetLeftCopies(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown);

// [any thread] For the program's readers of a user's file (documents, samples, presets, scripts),
// before they read the file open as `file`, whose name `name` in `holder` led to it (`shown` names
// it on lines): where a run that wrote it in place ended before it finished, the earlier bytes are
// put back (meetLeftCopies, under the write lock) when this user may write the file; else a line
// says where they are and who may put them back.
void putBackIfLeftInPlace(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown);
} // namespace wb::platform
