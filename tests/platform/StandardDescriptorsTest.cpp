// A run started with descriptor 0, 1 or 2 closed keeps it closed, and no file it opens takes that
// number: a file on descriptor 1 would receive what is meant for standard output.

#include "platform/StandardDescriptors.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace
{
// In a child with `descriptor` closed: 0 when a file opened after the reservation takes another
// number and the descriptor still fails to read and write with EBADF; the failed step otherwise.
int childOutcome(int descriptor, const std::string& file)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(descriptor);
        wb::platform::reserveStandardDescriptors();
        const int opened = open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (opened < 0)
            _exit(10);
        if (opened == descriptor)
            _exit(11);
        char byte = 'x';
        errno = 0;
        if (write(descriptor, &byte, 1) != -1 || errno != EBADF)
            _exit(12);
        errno = 0;
        if (read(descriptor, &byte, 1) != -1 || errno != EBADF)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
} // namespace

TEST(StandardDescriptors, AClosedOneStaysClosedAndNoFileTakesItsNumber)
{
    wbtest::TempFolder folder;
    for (const int descriptor : {0, 1, 2})
        EXPECT_EQ(childOutcome(descriptor, (folder / "f").string()), 0) << "descriptor " << descriptor;
}
