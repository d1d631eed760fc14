#pragma once
// Where a file an export would carry lies in the document's folder. The folder may be anything,
// the user's home too: its hidden files and folders (names beginning with ".") hold keys and
// settings, never parts of a plug-in, so an export takes none of them.

#include "export/FileCopy.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

struct DocumentFolderPlace
{
    bool inside = false;   // the file lies in the folder, as written or once links are followed
    bool hidden = false;   // and its path inside the folder, either way, has a hidden component
    std::wstring relative; // its path inside the folder (as written when it is written inside)
};

// Where `path` lies in `folder`; nothing inside for an empty folder.
DocumentFolderPlace placeInDocumentFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Why a file of the folder was not opened.
enum class FolderFileProblem
{
    none,
    outside,    // the path, or a link on the way, leads out of the folder (or out of its enclosure)
    hidden,     // a component on the way, as written or in a link's text, is hidden
    missing,    // nothing of that name, or a file where a folder is needed
    notRegular, // a folder, FIFO, socket or device
    unreadable, // the system refused (see `error`)
};

struct FolderFile
{
    std::shared_ptr<const OpenedFile> file; // set when opened
    FolderFileProblem problem = FolderFileProblem::none;
    int error = 0; // the errno value, for `unreadable`
};

// Opens the regular file at `relative` inside `folder` from the folder's descriptor down, so that
// the file checked is the one read, whatever is renamed meanwhile. No link is followed by the
// system: a link met on the way is read and its text walked again from where it lies, and it
// counts only while it stays inside. The first `enclosureDepth` components (a document's ".skin"
// folder) are walked as written, never through a link, and a link below them may not leave them.
// No component walked, as written or in a link, may be hidden.
FolderFile openInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                            std::size_t enclosureDepth = 0);
