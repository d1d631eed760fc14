#pragma once
// Small calls the writers of files and folders share: the process's umask read without changing
// it, and the one rename call every replacing rename goes through, which tests may replace.

#include <sys/types.h>

namespace wb::platform
{
// [any thread] The process's umask. umask() can only read it by setting another, and a file
// another thread creates meanwhile would get that one, so it is read from /proc where it can be.
mode_t currentUmask();

// [any thread] rename() (flags 0) or renameat2() with the flags: 0, or -1 with errno set.
int renameEntry(const char* from, const char* to, unsigned flags = 0);

// For tests: every rename the replacing writers make (files and staging folders) goes through this
// call; flags 0 is a plain rename, else renameat2's flags. Like the system call it answers 0, or -1
// with errno set. Null puts the system's back. A test makes it refuse the flags (EINVAL, as NFS, SMB
// or FAT do) or fail chosen renames.
using RenameCall = int (*)(const char* from, const char* to, unsigned flags);
void setRenameCallForTests(RenameCall call);
} // namespace wb::platform
