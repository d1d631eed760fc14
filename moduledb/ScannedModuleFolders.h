#pragma once
// The module folders the scan reads, each walked to once and held open. Only a library inside one
// of them is ever loaded: a library path that only a document or a cache names, found nowhere the
// scan looks, never runs. A library the scan found is known by where it found it (the held folder,
// told by its device and inode, and the names below it) and by which file it was (device, inode,
// size, modification time), never by comparing path texts.

#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

// The folder inside a module bundle that holds its library.
inline constexpr const wchar_t* bundleLibraryFolder = L"Contents/x86_64-linux";

// Which file or folder: device and inode; for a file also its size and modification time (ns).
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentityOf(const struct stat& status);
FileIdentity folderIdentityOf(const struct stat& status);
// "device:inode[:size:modified]", and back; false for any other text.
std::string identityText(const FileIdentity& identity, bool file);
bool parseIdentity(const char* text, FileIdentity& identity, bool file);

// Where the scan found a library.
struct LibraryPlace
{
    FileIdentity folder;  // the module folder held
    std::string inFolder; // the names below it, joined by "/", as the scan walked them
    FileIdentity file;    // the library file it found there
    bool known() const { return !inFolder.empty(); }
};

// [main thread] The folder is walked to once and held, and trusted from now on. An empty text, a
// folder that cannot be opened and one held already (by device and inode) are passed over. False
// when a link on the way to it was refused (named on a line): no scan reads it.
bool addScannedModuleFolder(const std::wstring& folder);
// [main thread] The same for a folder held open already.
void addScannedModuleFolder(const wb::platform::Folder& folder);
// [main thread]
void clearScannedModuleFolders();
// [any thread] Another handle of the held module folder of that identity; invalid when none is held.
wb::platform::Folder scannedModuleFolder(const FileIdentity& folder);

// [any thread] The path's folder, walked to once, is a scanned folder or lies inside one (a library
// named only by its path, as a document names it).
bool isInsideScannedModuleFolder(const std::wstring& path);

// [any thread] The library file of a place, opened from its held folder (a link only while it stays
// inside), when it is still the file the scan found; else invalid, and `why` says why.
wb::platform::Descriptor openScannedLibrary(const LibraryPlace& place, std::string& why);
// [any thread] The file at the place now, whichever it is (an install put it there): `place.file`
// becomes its identity.
wb::platform::Descriptor reopenScannedLibrary(LibraryPlace& place, std::string& why);
// [any thread] A library named only by its path: opened from its folder, walked to once and inside
// a scanned folder, never through a link out of that folder. A bundle folder gives its
// Contents/x86_64-linux/<bundle name>.
wb::platform::Descriptor openLibraryAtPath(const std::wstring& path, std::string& why);
