// Preloaded by tests that act on the program at one exact point. The first call of one kind
// (WBT_PAUSE_CALL: "mkstemp" for a file made exclusively, "mkdtemp" for a folder made, "fsync" of a
// file, or "rename" for any call that puts a file in place by name) on a file directly in one
// folder (WBT_PAUSE_FOLDER), or anywhere under it when WBT_PAUSE_UNDER is set, is made; then the
// thread sends its id and a line end on the socket WBT_PAUSE_FD and waits there for one byte back.
// A name relative to a folder descriptor (the *at calls) is taken in that folder.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static atomic_int held;

// Whether `path` names an entry directly in the folder (or under it), both as the file system
// resolves them.
static int inFolder(const char* path)
{
    const char* folder = getenv("WBT_PAUSE_FOLDER");
    const int under = getenv("WBT_PAUSE_UNDER") != NULL;
    if (!folder || !path)
        return 0;
    char parent[PATH_MAX];
    const char* slash = strrchr(path, '/');
    if (!slash)
        strcpy(parent, ".");
    else if (slash == path)
        strcpy(parent, "/");
    else
    {
        const size_t length = (size_t)(slash - path);
        if (length >= sizeof(parent))
            return 0;
        memcpy(parent, path, length);
        parent[length] = '\0';
    }
    char resolvedParent[PATH_MAX];
    char resolvedFolder[PATH_MAX];
    if (!realpath(parent, resolvedParent) || !realpath(folder, resolvedFolder))
        return 0;
    const size_t length = strlen(resolvedFolder);
    if (under)
        return strncmp(resolvedParent, resolvedFolder, length) == 0 &&
               (resolvedParent[length] == '\0' || resolvedParent[length] == '/');
    return strcmp(resolvedParent, resolvedFolder) == 0;
}

static void holdIfFirst(const char* call, const char* path)
{
    const char* wanted = getenv("WBT_PAUSE_CALL");
    const char* socketText = getenv("WBT_PAUSE_FD");
    if (!wanted || !socketText || strcmp(wanted, call) != 0 || !inFolder(path))
        return;
    int expected = 0;
    if (!atomic_compare_exchange_strong(&held, &expected, 1))
        return;
    const int channel = atoi(socketText);
    char line[32];
    const int length = snprintf(line, sizeof(line), "%ld\n", (long)syscall(SYS_gettid));
    if (send(channel, line, (size_t)length, MSG_NOSIGNAL) != length)
        return;
    char byte = 0;
    while (recv(channel, &byte, 1, 0) < 0 && errno == EINTR)
    {
    }
}

// `name` as a path: in the folder held open as `folder` when it is relative to one.
static const char* pathAt(int folder, const char* name, char* path, size_t size)
{
    if (folder == AT_FDCWD || !name || name[0] == '/')
        return name;
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", folder);
    const ssize_t length = readlink(link, path, size - 1);
    if (length <= 0 || (size_t)length + 1 + strlen(name) >= size)
        return name;
    path[length] = '\0';
    strcat(path, "/");
    strcat(path, name);
    return path;
}

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

int mkstemp(char* pattern)
{
    int (*made)(char*) = (int (*)(char*))next("mkstemp");
    const int descriptor = made(pattern);
    const int error = errno;
    if (descriptor >= 0)
        holdIfFirst("mkstemp", pattern);
    errno = error;
    return descriptor;
}

char* mkdtemp(char* pattern)
{
    char* (*made)(char*) = (char* (*)(char*))next("mkdtemp");
    char* folder = made(pattern);
    const int error = errno;
    if (folder)
        holdIfFirst("mkdtemp", pattern);
    errno = error;
    return folder;
}

int fsync(int descriptor)
{
    int (*synced)(int) = (int (*)(int))next("fsync");
    const int result = synced(descriptor);
    const int error = errno;
    // Files only: a folder synced after a rename is no file in it.
    struct stat status;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof(path) - 1);
    if (result == 0 && length > 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
    {
        path[length] = '\0';
        holdIfFirst("fsync", path);
    }
    errno = error;
    return result;
}

int openat(int folder, const char* name, int flags, ...)
{
    int (*opened)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))next("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    const int descriptor = opened(folder, name, flags, mode);
    const int error = errno;
    if (descriptor >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
    {
        char path[PATH_MAX];
        holdIfFirst("mkstemp", pathAt(folder, name, path, sizeof(path)));
    }
    errno = error;
    return descriptor;
}

int mkdirat(int folder, const char* name, mode_t mode)
{
    int (*made)(int, const char*, mode_t) = (int (*)(int, const char*, mode_t))next("mkdirat");
    const int result = made(folder, name, mode);
    const int error = errno;
    if (result == 0)
    {
        char path[PATH_MAX];
        holdIfFirst("mkdtemp", pathAt(folder, name, path, sizeof(path)));
    }
    errno = error;
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    int (*renamed)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))next("renameat2");
    const int result = renamed(fromFolder, from, toFolder, to, flags);
    const int error = errno;
    if (result == 0)
    {
        char path[PATH_MAX];
        holdIfFirst("rename", pathAt(toFolder, to, path, sizeof(path)));
    }
    errno = error;
    return result;
}

int rename(const char* from, const char* to)
{
    int (*renamed)(const char*, const char*) = (int (*)(const char*, const char*))next("rename");
    const int result = renamed(from, to);
    const int error = errno;
    if (result == 0)
        holdIfFirst("rename", to);
    errno = error;
    return result;
}
