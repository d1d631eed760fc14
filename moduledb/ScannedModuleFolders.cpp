/*
 * Keeps a locked list of open module folders and opens libraries only inside them. A library known
 * by its place is reached from the held folder with the same device and inode, by the names below
 * it. One known only by path has its parent folder opened first, and a held folder must be found
 * at or above that parent. Callers get descriptors or duplicated folder handles, not references
 * into the list, so they need no lock afterwards. A failed open leaves its reason in `why`.
 */
#include "moduledb/ScannedModuleFolders.h"

#include "core/TextEncoding.h"
#include "moduledb/ProgramFolders.h"
#include "platform/ConfinedWalk.h"
#include "platform/EntryIdentity.h"
#include "platform/FolderClimb.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using wb::platform::Descriptor;
using wb::platform::Folder;

namespace
{
struct HeldFolder
{
    Folder folder;
    // Taken once when the folder is added; later lookups compare against it without asking the
    // system again.
    struct stat status = {};
};

struct Folders
{
    std::mutex mutex;
    std::vector<HeldFolder> list;
};

// Never destroyed: libraries load from it until the process ends.
Folders& folders()
{
    static Folders* instance = new Folders;
    return *instance;
}

// The held folder that is `reached` or lies above it.
Folder heldAbove(const Folder& reached)
{
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    // Points into the list, so the lock must last until the duplicate is made.
    const HeldFolder* found = nullptr;
    wb::platform::climbFolders(reached,
                               [&](const struct stat& here)
                               {
                                   for (const HeldFolder& held : all.list)
                                       if (wb::platform::sameEntry(held.status, here))
                                           found = &held;
                                   return found != nullptr;
                               });
    return found ? found->folder.duplicate() : Folder();
}

std::string describe(const wb::platform::ConfinedFile& opened)
{
    using wb::platform::ConfinedProblem;
    // Success gives an empty text, which openLibraryAtPath uses to clear the caller's reason.
    switch (opened.problem)
    {
    case ConfinedProblem::none:
        return {};
    case ConfinedProblem::outside:
        return "it leads outside its module folder";
    case ConfinedProblem::hidden:
    case ConfinedProblem::missing:
        return "it is not there";
    case ConfinedProblem::notRegular:
        return "not a regular file";
    case ConfinedProblem::refused:
    case ConfinedProblem::strangers:
        return opened.refusal.describe();
    // Leaves the switch for the system's own error text below.
    case ConfinedProblem::unreadable:
        break;
    }
    return std::strerror(opened.error);
}

Descriptor openInHeld(const LibraryPlace& place, struct stat& status, std::string& why)
{
    // A handle of its own, so clearing the list meanwhile does not take the folder away from this
    // open.
    const Folder folder = scannedModuleFolder(place.folder);
    if (!folder.valid())
    {
        why = "its module folder is not one the scan reads";
        return {};
    }
    wb::platform::ConfinedFile opened = wb::platform::openConfined(folder, place.inFolder);
    if (!opened.ok())
    {
        why = describe(opened);
        return {};
    }
    // Asked of the open descriptor, not the name, so the status belongs to the very file handed
    // back.
    if (::fstat(opened.file.get(), &status) != 0)
    {
        why = std::strerror(errno);
        return {};
    }
    // A member of a local is not moved implicitly on return.
    return std::move(opened.file);
}
} // namespace

FileIdentity fileIdentityOf(const struct stat& status)
{
    FileIdentity identity = folderIdentityOf(status);
    identity.size = status.st_size;
    // Widened before multiplying; 2 s and 5 ns become 2000000005.
    identity.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

FileIdentity folderIdentityOf(const struct stat& status)
{
    // Size and modification time stay 0, so two folder identities compare by device and inode
    // alone.
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
}

std::string identityText(const FileIdentity& identity, bool file)
{
    // Four numbers of at most 20 characters, three colons and the terminator need 84 bytes.
    char text[96];
    if (file)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64 ":%" PRId64 ":%" PRId64, identity.device,
                      identity.inode, identity.size, identity.modified);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRIu64, identity.device, identity.inode);
    return text;
}

bool parseIdentity(const char* text, FileIdentity& identity, bool file)
{
    if (!text)
        return false;
    // Parsed into a local, so a refused text leaves the caller's identity unchanged.
    FileIdentity read;
    int used = 0;
    const int fields = file ? std::sscanf(text, "%" SCNu64 ":%" SCNu64 ":%" SCNd64 ":%" SCNd64 "%n", &read.device,
                                          &read.inode, &read.size, &read.modified, &used)
                            : std::sscanf(text, "%" SCNu64 ":%" SCNu64 "%n", &read.device, &read.inode, &used);
    // %n does not count as a field, and `used` is looked at only once the count is right. As a
    // folder, "12:34" uses 5 characters and ends there, while "12:34:5:6" has ":5:6" left over and
    // is refused.
    if (fields != (file ? 4 : 2) || text[used] != '\0')
        return false;
    identity = read;
    return true;
}

bool addScannedModuleFolder(const std::wstring& folder)
{
    if (folder.empty())
        return true;
    wb::platform::PathProblem problem;
    // A folder that failed to open arrives invalid and is passed over by the other overload.
    addScannedModuleFolder(Folder::open(toFileSystemPath(folder), problem));
    // A folder that is merely missing still gives true.
    return !problem.refused;
}

void addScannedModuleFolder(const Folder& folder)
{
    HeldFolder held;
    if (!folder.valid() || !folder.status(held.status))
        return;
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    // The same folder named by two paths is held once.
    for (const HeldFolder& known : all.list)
        if (wb::platform::sameEntry(known.status, held.status))
            return;
    // The list keeps a handle of its own, so the caller may close the one passed in.
    held.folder = folder.duplicate();
    if (held.folder.valid())
        all.list.push_back(std::move(held));
}

void clearScannedModuleFolders()
{
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    all.list.clear();
}

Folder scannedModuleFolder(const FileIdentity& folder)
{
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    // The casts bring the system's types to those FileIdentity stores.
    for (const HeldFolder& held : all.list)
        if (static_cast<uint64_t>(held.status.st_dev) == folder.device &&
            static_cast<uint64_t>(held.status.st_ino) == folder.inode)
            return held.folder.duplicate();
    return {};
}

bool isInsideScannedModuleFolder(const std::wstring& path)
{
    const fs::path file = toFileSystemPath(path);
    // A path ending in a separator has no file name and is refused.
    if (path.empty() || !file.has_filename())
        return false;
    wb::platform::PathProblem problem;
    // A bare name has an empty parent, which stands for the current folder.
    const Folder parent = Folder::open(file.parent_path().empty() ? fs::path(".") : file.parent_path(), problem);
    if (!heldAbove(parent).valid())
        return false;
    // The name itself may be a link: it counts only while it stays inside its folder.
    const auto problemAt = wb::platform::openConfined(parent, file.filename()).problem;
    // A file that is not there still counts as inside; the question is where the name leads, not
    // whether it opens.
    return problemAt != wb::platform::ConfinedProblem::outside && problemAt != wb::platform::ConfinedProblem::refused;
}

Descriptor openScannedLibrary(const LibraryPlace& place, std::string& why)
{
    struct stat status = {};
    Descriptor file = openInHeld(place, status, why);
    // Compared after opening, so the file judged is the one returned. A library rewritten in place
    // has the same inode but is refused once its size or modification time differs.
    if (file.valid() && fileIdentityOf(status) != place.file)
    {
        why = "it is no longer the file the module scan found there";
        return {};
    }
    return file;
}

Descriptor reopenScannedLibrary(LibraryPlace& place, std::string& why)
{
    struct stat status = {};
    Descriptor file = openInHeld(place, status, why);
    // Only a successful open changes the place. openScannedLibrary then accepts this file, as it
    // compares with the identity stored here.
    if (file.valid())
        place.file = fileIdentityOf(status);
    return file;
}

Descriptor openLibraryAtPath(const std::wstring& path, std::string& why)
{
    const fs::path file = toFileSystemPath(path);
    if (path.empty() || !file.has_filename())
    {
        why = "no library path";
        return {};
    }
    wb::platform::PathProblem problem;
    const Folder parent = Folder::open(file.parent_path().empty() ? fs::path(".") : file.parent_path(), problem);
    if (!parent.valid())
    {
        why = problem.describe();
        return {};
    }
    // Checked before the library itself is opened, so nothing outside the held folders gets that
    // far.
    if (!heldAbove(parent).valid())
    {
        why = "it lies outside the module folders the scan reads";
        return {};
    }
    const std::string name = file.filename().string();
    wb::platform::ConfinedFile opened = wb::platform::openConfined(parent, name);
    // A bundle is a folder and so not a regular file. For Gain.bundle the second try is
    // Gain.bundle/Contents/x86_64-linux/Gain.bundle, confined to the same parent.
    if (opened.problem == wb::platform::ConfinedProblem::notRegular)
        opened = wb::platform::openConfined(parent, name + "/" + wideToUtf8(bundleLibraryFolder) + "/" + name);
    why = describe(opened);
    return std::move(opened.file);
}
