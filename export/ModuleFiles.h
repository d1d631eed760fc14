#pragma once
// Module-file helpers of the plug-in exporter: the architectures of a module's
// macOS bundle and the lines of the export log.

#include "export/FileCopy.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CWirebenchDocBase;
struct ExportSession;

// The processor architectures of the first regular file in bundle/Contents/MacOS,
// from its Mach-O header: "X86_64", "ARM64" or "OTHER" per entry, joined by ", ".
// Empty when there is no such file or its header cannot be read (the reason goes
// to standard error).
std::string readMachOArchitectures(const std::filesystem::path& bundle);
// The same for a bundle folder held open.
std::string readMachOArchitectures(const wb::platform::Folder& bundle);

// How a module file fared in the export.
struct ModuleCopyResult
{
    bool copied = true;            // false: its macOS bundle could not be copied
    bool allArchitectures = false; // x86-64 and arm64 both present
    std::string architectures = "Windows";
};

inline constexpr const char* exportLogHeader = "WBM files required for plugin\n";

// One line of the export log: the name padded with blanks to 30 characters
// (counted in wide characters), then the outcome.
std::string exportLogLine(std::wstring_view fileName, const ModuleCopyResult& result);

// The export log's line for a file carried from the document's folder, by its path
// inside that folder, padded as the module lines are.
std::string exportLogDocumentFileLine(std::wstring_view relativePath);

// A file an exported plug-in carries: a module plug-in file of a type in use,
// or an extra file the document lists. It is opened once, when it is checked,
// and copied from that opening when it is placed, never held in memory whole.
struct RequiredFile
{
    std::filesystem::path location;         // the module's macOS bundle; empty for other files
    std::wstring name;                      // the module file's name, or the list item's text
    std::filesystem::path source;           // where the file was opened, for messages
    std::shared_ptr<const OpenedFile> file; // the opened file
};

// The items of vst_embedded_file_list, each a regular file inside the
// document's folder (the one held open since the document was read), paired
// with its path there for messages. False, with a message naming the item, when one is
// not (absolute, climbing out, hidden, missing, not a regular file, or the
// document has no folder yet): the export is refused before anything is written.
bool resolveEmbeddedFiles(const CWirebenchDocBase& document,
                          std::vector<std::pair<std::wstring, std::filesystem::path>>& files, std::wstring& error);

// One record per module plug-in file of the types in use, in registry order,
// no two of one name; an empty file gives none. A file that cannot be opened
// for reading is an error of the export.
void collectModuleFiles(ExportSession& session, std::vector<RequiredFile>& files);
// Records of the resolved extra files, as for the module files. Each is opened
// again from the document's folder held open (openInsideFolder): one that is no
// longer what resolveEmbeddedFiles checked is an error of the export.
void collectEmbeddedFiles(ExportSession& session,
                          const std::vector<std::pair<std::wstring, std::filesystem::path>>& embedded,
                          std::vector<RequiredFile>& files);

// Copies the contents of a folder held open into another: folders and regular files only, no
// link followed on either side, each with the source's permission bits less the umask. What is
// passed over (links, FIFOs, sockets, devices, names that are not UTF-8) is told to `passedOver`
// with its path and the reason. Empty on success, else the system's text for the error and the
// path it failed on.
std::wstring copyFolderTree(const wb::platform::Folder& source, const wb::platform::Folder& destination,
                            const std::function<void(const std::filesystem::path&, const char* why)>& passedOver);

// Places every record into the VST3 bundle and the AU component; the text of the
// export log, which goes beside the component once the bundles are in place.
std::string placeRequiredFiles(ExportSession& session, const std::vector<RequiredFile>& files);
