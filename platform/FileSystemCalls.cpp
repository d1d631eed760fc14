#include "platform/FileSystemCalls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace wb::platform
{
namespace
{
int systemRename(const char* from, const char* to, unsigned flags)
{
    return flags == 0 ? std::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

std::atomic<RenameCall> renameCall{&systemRename};
} // namespace

mode_t currentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        long mask = -1;
        while (mask < 0 && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0)
            {
                char* end = nullptr;
                const long value = std::strtol(line + 6, &end, 8);
                if (end != line + 6 && value >= 0 && value <= 0777)
                    mask = value;
            }
        std::fclose(status);
        if (mask >= 0)
            return static_cast<mode_t>(mask);
    }
    // No /proc, or a kernel that does not show it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

int renameEntry(const char* from, const char* to, unsigned flags)
{
    return renameCall.load()(from, to, flags);
}

void setRenameCallForTests(RenameCall call)
{
    renameCall.store(call ? call : &systemRename);
}
} // namespace wb::platform
