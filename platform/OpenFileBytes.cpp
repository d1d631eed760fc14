#include "platform/OpenFileBytes.h"

#include "platform/OpenFileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// The read turn ends with the read, however it ends: the bytes are in memory then.
struct ReadTurnEnd
{
    int descriptor;
    ~ReadTurnEnd() { endReadTurn(descriptor); }
};
} // namespace

bool readOpenFile(int descriptor, const std::string& shown, std::string& bytes, int& errorNumber, uint64_t largest,
                  uint64_t* found)
{
    bytes.clear();
    const auto fail = [&](int error, uint64_t size = 0)
    {
        errorNumber = error;
        if (found && error == EFBIG)
            *found = size;
        bytes.clear();
        return false;
    };
    // Never half of what another run is writing over where it stands.
    if (int locked = 0; !takeReadTurn(descriptor, shown, locked))
        return fail(locked);
    const ReadTurnEnd turnEnds{descriptor};
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return fail(errno);
    const uint64_t size = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    if (size > largest)
        return fail(EFBIG, size);
    // Read to the end, not to the size: a file that grows meanwhile is read on, and refused one
    // byte past the bound, without ever holding more.
    const uint64_t limit = std::min<uint64_t>(largest, static_cast<uint64_t>(bytes.max_size()) - 1) + 1;
    constexpr std::size_t growth = std::size_t{1} << 16;
    bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(size + 1, limit)));
    std::size_t done = 0;
    for (;;)
    {
        if (done == bytes.size())
        {
            if (done >= limit)
                return fail(EFBIG, done);
            bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(uint64_t{done} + std::max(done, growth), limit)));
        }
        const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return true;
}
} // namespace wb::platform
