// Preloaded by tests of a file system that gives no record lock (a network mount whose lock service
// does not answer): fcntl's commands that take or give up a record lock answer ENOLCK; every other
// command goes through.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

static int call(int descriptor, int command, va_list arguments)
{
    void* argument = va_arg(arguments, void*);
    if (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK || command == F_SETLKW)
    {
        errno = ENOLCK;
        return -1;
    }
    return (int)syscall(SYS_fcntl, descriptor, command, argument);
}

int fcntl(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int answer = call(descriptor, command, arguments);
    va_end(arguments);
    return answer;
}

int fcntl64(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int answer = call(descriptor, command, arguments);
    va_end(arguments);
    return answer;
}
