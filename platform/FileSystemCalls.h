#pragma once
// Small calls the writers of files and folders share: the process's umask read without changing
// it, the one rename call every replacing rename goes through and the one folder sync, which tests
// may replace, new entries made under a fresh name in a folder held open, an entry held as it is, a
// disk's free bytes and a link's text.

#include "platform/Descriptor.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// [any thread] The process's umask. umask() can only read it by setting another, and a file
// another thread creates meanwhile would get that one, so it is read from /proc where it can be.
mode_t currentUmask();

// [any thread] The set-group-ID bit when `parent` has it, else 0: a folder made there keeps it, as
// mkdir gives it (an explicit chmod without it would take it away).
mode_t madeFolderGroupBit(int parent);

// [any thread] What the writer made, open as `descriptor`, given the owner and group of the entry
// it replaces, `earlier`, where the writer may: the owner only as root, the group where the writer
// is in it. 0, or the errno value of a failure other than not being allowed.
int takeOwnerAndGroupOf(int descriptor, const struct stat& earlier);

// [any thread] Whether the process has `capability` (CAP_*) in effect; root where none can be read.
bool hasCapability(int capability);
// [any thread] Whether the process may give what it makes any owner and group (root, or one given
// CAP_CHOWN).
bool mayGiveAnyOwner();
// [any thread] Whether the process has the group, as its effective group or a supplementary one.
bool processInGroup(gid_t group);
// [any thread] Whether takeOwnerAndGroupOf gives what the writer makes both the owner and the group
// of `earlier`: the writer's own entry of a group the writer is in, or any where the process may
// give any owner.
bool mayGiveOwnerAndGroup(const struct stat& earlier);

// [any thread] renameat2() from a name in one folder held open to a name in another (AT_FDCWD:
// the working folder, or a full path), with its flags; 0 is a plain rename. 0, or -1 with errno
// set. The last component of either name is never followed.
int renameEntryAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags = 0);

// For tests: every rename the replacing writers make (files and staging folders) goes through this
// call, with renameat2's arguments; flags 0 is a plain rename. Like the system call it answers 0,
// or -1 with errno set. Null puts the system's back. A test makes it refuse the flags (EINVAL, as
// NFS, SMB or FAT do) or fail chosen renames.
using RenameCall = int (*)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
void setRenameCallForTests(RenameCall call);

// For tests: every sync of a folder the writers make (platform/Folder.h: Folder::sync) goes through
// this call, fsync's argument and answer. Null puts the system's back. A test makes a chosen
// folder's sync fail.
using FolderSyncCall = int (*)(int folder);
void setFolderSyncCallForTests(FolderSyncCall call);

// [any thread] fsync of a folder held open, through that call; 0, or the errno value. One that
// cannot be synced (held by its path alone, not `syncable`, or on a file system that syncs no
// folders) is passed over.
int syncFolderAt(int folder, bool syncable);

// [any thread] Makes a new entry in the folder held open as `folder`, named `name` with its six
// trailing X's replaced by random characters: exclusively (never an entry that was there, never
// through a link), a file of mode 0600 opened for reading and writing (its descriptor is the
// answer) or, with `makeFolder`, a folder of mode 0700 (the answer is 0). `name` holds the name
// made. -1 with errno set (EINVAL: no X's to replace).
int makeUniqueEntry(int folder, std::string& name, bool makeFolder);

// [any thread] `size` bytes from `bytes` written at `offset` of the file open as `to`, however
// many writes that takes. 0, or the errno value (EIO where a write wrote nothing).
int writeAllAt(int to, const void* bytes, size_t size, off_t offset);
// [any thread] `size` bytes of `from` at `offset` read whole into `bytes`. 0, or the errno value (EIO:
// the file holds fewer).
int readAllAt(int from, void* bytes, size_t size, off_t offset);
// For tests: every read readAllAt makes goes through this call, pread's arguments and answer. Null
// puts the system's back. A test makes the reads of a chosen file fail.
using ReadAtCall = ssize_t (*)(int from, void* bytes, size_t size, off_t offset);
void setReadAtCallForTests(ReadAtCall call);

// [any thread] The entry `name` of the folder open as `folder` itself, held without following a
// link (O_PATH), and its status: what is judged of it is of one entry, whatever is put at the name
// meanwhile. Invalid where it cannot be held or looked at.
Descriptor holdEntry(int folder, const std::string& name, struct stat& status);

// [any thread] Bytes an unprivileged writer may still add to the file system of what is open as
// `descriptor`; -1 when that cannot be told.
int64_t bytesFree(int descriptor);

// [any thread] The text of the link held as `link` (O_PATH). False with errno set.
bool readLinkText(int link, std::string& text);
} // namespace wb::platform
