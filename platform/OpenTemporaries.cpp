#include "platform/OpenTemporaries.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// Paths of the temporaries open now, readable from a signal handler: no locks, no allocation. A
// slot's generation changes whenever it is taken, so a handler that raced with the owner skips it.
struct TemporarySlot
{
    std::atomic<int> state{0}; // 0 free, 1 being written or cleared, 2 holds a path
    std::atomic<uint32_t> generation{0};
    char path[PATH_MAX] = {};
};
constexpr int temporarySlots = 64;
TemporarySlot temporaries[temporarySlots];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);
} // namespace

int registerTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < temporarySlots; ++i)
    {
        int expected = 0;
        if (!temporaries[i].state.compare_exchange_strong(expected, 1))
            continue;
        temporaries[i].generation.fetch_add(1);
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].state.store(2);
        return i;
    }
    return -1; // all taken: this one is removed on the ordinary paths only
}

void unregisterTemporary(int slot)
{
    if (slot < 0)
        return;
    temporaries[slot].state.store(1);
    temporaries[slot].path[0] = '\0';
    temporaries[slot].state.store(0);
}

void removeOpenTemporaries() noexcept
{
    for (auto& slot : temporaries)
    {
        const uint32_t generation = slot.generation.load();
        if (slot.state.load() != 2)
            continue;
        char path[PATH_MAX];
        std::memcpy(path, slot.path, sizeof(path));
        path[PATH_MAX - 1] = '\0';
        if (slot.state.load() == 2 && slot.generation.load() == generation)
            ::unlink(path);
    }
}
} // namespace wb::platform
