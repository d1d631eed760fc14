#include "platform/SharedLibrary.h"

#include "platform/ElfSection.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace wb::platform
{
namespace
{
// A descriptor whose /proc/self/fd name the loader knows, held while the object it names is loaded.
struct HeldName
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // "/proc/self/fd/N"
    // The object, as the loader lists it: its load address and its own name.
    ElfW(Addr) base = 0;
    std::string objectName;
    Descriptor file;
};

struct Loads
{
    std::mutex mutex;
    std::vector<HeldName> held;
};

// Never destroyed: libraries are freed by objects that static destructors end, in any order.
Loads& loads()
{
    static Loads* instance = new Loads;
    return *instance;
}

std::atomic<LibraryLoadHook> beforeLoad{nullptr};

struct Lookup
{
    ElfW(Addr) base;
    const char* name;
    bool found = false;
};

bool objectLoaded(const HeldName& held)
{
    Lookup lookup{held.base, held.objectName.c_str()};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            auto* wanted = static_cast<Lookup*>(data);
            if (info->dlpi_addr == wanted->base && info->dlpi_name && std::strcmp(info->dlpi_name, wanted->name) == 0)
                wanted->found = true;
            return wanted->found ? 1 : 0;
        },
        &lookup);
    return lookup.found;
}

// The loader's message with the descriptor's name replaced by the file's.
std::string shownMessage(std::string message, const std::string& name, const std::string& shown)
{
    for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at))
    {
        const std::size_t end = at + name.size();
        if (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end])))
        {
            at = end;
            continue;
        }
        message.replace(at, name.size(), shown);
        at += shown.size();
    }
    return message;
}
} // namespace

int loadLibraryFrom(Descriptor file, const std::filesystem::path& shown, LibraryHandle& handle, std::string& why)
{
    handle = nullptr;
    why.clear();
    // The loader would block on a FIFO and crash on a truncated file: look first.
    const std::string problem = file.valid() ? libraryLoadProblem(file.get()) : "cannot be read";
    if (!problem.empty())
    {
        why = shown.string() + ": " + problem;
        return -1;
    }
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
    {
        why = shown.string() + ": cannot be read (" + std::strerror(errno) + ")";
        return -1;
    }
    if (const LibraryLoadHook hook = beforeLoad.load())
        hook(shown);

    auto& all = loads();
    const std::lock_guard lock(all.mutex);
    // A file loaded already is asked for under the name it has: one descriptor per loaded object.
    const auto same =
        std::find_if(all.held.begin(), all.held.end(),
                     [&](const HeldName& held) { return held.device == status.st_dev && held.inode == status.st_ino; });
    std::string name = same != all.held.end() ? same->name : "/proc/self/fd/" + std::to_string(file.get());
    handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* message = ::dlerror();
        why = message ? shownMessage(message, name, shown.string()) : shown.string() + ": cannot be loaded";
        return -1;
    }
    if (same != all.held.end())
        return 0;
    link_map* object = nullptr;
    HeldName held{status.st_dev, status.st_ino, std::move(name), 0, {}, std::move(file)};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &object) == 0 && object)
    {
        held.base = object->l_addr;
        held.objectName = object->l_name ? object->l_name : "";
    }
    all.held.push_back(std::move(held));
    return 0;
}

int getLibrarySymbol(LibraryHandle handle, const char* name, void*& symbol)
{
    symbol = nullptr;
    if (!handle || !name)
        return -1;
    symbol = ::dlsym(handle, name);
    return symbol ? 0 : -1;
}

int freeLibraryHandle(LibraryHandle handle)
{
    if (!handle)
        return -1;
    auto& all = loads();
    const std::lock_guard lock(all.mutex);
    const int result = ::dlclose(handle) == 0 ? 0 : -1;
    // Once an object is gone, so are the names it was known by: its descriptor may close.
    all.held.erase(
        std::remove_if(all.held.begin(), all.held.end(), [](const HeldName& held) { return !objectLoaded(held); }),
        all.held.end());
    return result;
}

void setBeforeLibraryLoadForTests(LibraryLoadHook hook)
{
    beforeLoad.store(hook);
}
} // namespace wb::platform
