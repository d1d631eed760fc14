#pragma once
// What a later run does with the copies of earlier bytes (platform/EarlierCopy.h) that runs left, as
// a rollback journal is met, but where other programs write the file too. Only a run that holds the
// file's write lock puts anything back (none where the file system gives no lock: such a copy, whose
// write may still be running, is named and left as it is), and only over a state the copy's own run
// left, told by the file's bytes against the copy's earlier bytes and plan (EarlierCopy::judge):
// wherever the kill landed, after a power cut, a put-back killed half way, a touch or a rename, and
// only where the run may then retire the copy (mark it or remove it), else it is named for its
// maker and no writer writes over it (EarlierCopy::putBackIfOwn decides). A copy with a group's
// list beside it (platform/CopyGroup.h) goes back with every file of its group, or none. The
// put-back goes through descriptors only, the file synced before the copy goes, said on a line. A
// file that holds its earlier bytes whole leaves the copy stale: removed without a line. Any other
// copy is never put back and never in a write's way: one of a gone file or a finished write is
// removed where the run may, else named; one whose file holds another program's bytes, one this
// program cannot vouch it made as it is, one that cannot be told to be the file's, and one met
// without the lock are named, once a run. One whose maker may not write the file now is never read
// for a put-back: its record alone is read, and where it names the file the owner's run keeps one
// such copy's bytes (no more than the file holds now) in the owner's data folder and removes it.
// Only a copy made by a user who may write the file, a regular file of one name no other user may
// write, is read; an unfinished write's goes back only where its record, this release's, names the
// copy itself as it is (a `cp` of it, one whose access changed, and an earlier release's are named).
// Copies are looked up at the names a copy of the file takes (platform/EarlierCopy.h), never by
// listing a folder.

#include "platform/Folder.h"

#include <filesystem>
#include <string>

namespace wb::platform
{
// What a writer that met the copies left for a file may do.
struct LeftCopies
{
    // 0: go on; else the errno value of a put-back that failed (the file may be part-written).
    int error = 0;
    std::string why;
    bool putBack = false; // a run's earlier bytes were put back: the file changed
};

// [any thread] For a run that holds the write turn of the file open for writing as `file` (`locked`:
// with its write lock; false where the file system gives none), whose name `name` in `holder` led to
// it (`shown` names it on lines): meets the copies runs left of it, puts back the earlier bytes of
// one whose run left the file as it is now, and does with the others as this unit says.
LeftCopies meetLeftCopies(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown,
                          bool locked);

// [any thread] For a writer that refuses the file open as `file` before it meets its copies (`name`
// in `holder` led to it; `shown` names it on lines): the copy of a run that ended before it finished,
// named with what it holds, or empty where there is none.
std::string leftCopyNamed(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown);

// [any thread] For the program's readers of a user's file (documents, samples, presets, scripts),
// before they take the read lock on the file open as `file`, whose name `name` in `holder` led to it
// (`shown` names it on lines): where a run that wrote it in place left it part-written, the earlier
// bytes are put back as meetLeftCopies does, where this user may write the file and its write lock
// is free at once; else a line says where they are, and the reader goes on without waiting.
void putBackIfLeftInPlace(const Folder& holder, const std::string& name, int file, const std::filesystem::path& shown);

// [any thread] The regular file at `path` opened for reading as openRegularFile opens it (`holder` as
// there), its earlier bytes put back first as putBackIfLeftInPlace does, from the copies beside the
// file itself: in the folder the walk found it in, under the name it has there, links followed.
Descriptor openWithEarlierBytes(const std::filesystem::path& path, PathProblem& problem, Folder& holder);
} // namespace wb::platform
