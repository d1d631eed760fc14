#pragma once
// The module cache: the descriptions of every available module type, with the
// library path of each plug-in-file type and where the scan found its library
// (the module folder's device and inode, the names below it, and the file's
// device, inode, size and modification time), and the prefab list, kept between
// runs so that start-up need not scan the module folders. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int pluginCacheVersion = 16;
inline constexpr int pluginCacheFileFormat = 150000;
// A cache written by another build of the program is refused and rebuilt.
inline constexpr int pluginCacheBuildNumber = 110;

// "Plugin-Cache-16.xml"; with a factory module folder override
// "Plugin-Cache-16-override-<hash>.xml", the FNV-1a-64 hash of the folder's
// UTF-16LE bytes in lower-case hexadecimal.
std::wstring pluginCacheFileName();
// The program's data folder (ProgramFolders.h programDataFolder), which holds the cache, and the
// cache's path in it, for messages: the file itself is reached from the folder held open.
std::wstring pluginCacheFolder();
std::wstring pluginCachePath();

// Writes the cache through a temporary file that replaces the old one whole, so
// that a second run at the same time never reads half a file. Only a regular file
// is written (a device there, as a link to /dev/null, switches the cache off; a
// FIFO or socket is never written into), and nothing while the data folder is not
// used. A failure is one line through the message service naming the file and
// the reason; the next start then rescans.
void savePluginCache();
// True when the cache was read into the module registry; false (registry
// unchanged) for a missing, unreadable or foreign file, while the data folder
// is not used, or when a library it names in a module folder held now is no
// longer the file the scan found there (replaced, moved or gone), matched by
// device and inode, never by path text. Only a regular file of the user's own (or root's) is read: a FIFO,
// folder or socket there is never waited on and counts as missing, said on a line
// naming it; a device and a file of another build say nothing.
bool loadPluginCache();
// True when no cache file is there afterwards (or none of this user's is used).
bool deletePluginCache();

uint64_t fnv1a64(std::string_view bytes);
