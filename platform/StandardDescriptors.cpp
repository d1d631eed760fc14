#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wb::platform
{
void reserveStandardDescriptors() noexcept
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
    {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // A path-only descriptor of the root folder: it can be neither read nor written.
        const int placeholder = open("/", O_PATH | O_CLOEXEC);
        if (placeholder < 0 || placeholder == descriptor)
            continue;
        dup3(placeholder, descriptor, O_CLOEXEC);
        close(placeholder);
    }
}
} // namespace wb::platform
