#pragma once
// Files an export takes from the document's folder. The folder may be anything, the user's home
// too: its hidden files and folders (names beginning with ".") hold keys and settings, never parts
// of a plug-in, so an export takes none of them. The folder is the one the document was read from,
// held open since (CWirebenchDocBase::GetFolder), and every file is opened from it by the confined
// walk (platform/ConfinedWalk.h), never by its path.

#include "export/FileCopy.h"
#include "platform/ConfinedWalk.h"
#include "platform/Folder.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// Why a file of the folder was not opened: the confined walk's own reasons.
using FolderFileProblem = wb::platform::ConfinedProblem;

struct FolderFile
{
    std::shared_ptr<const OpenedFile> file; // set when opened
    FolderFileProblem problem = FolderFileProblem::none;
    int error = 0;        // the errno value, for `unreadable`
    std::wstring refusal; // the refused link and its text, for `refused`
};

// Opens the regular file at `relative` inside the held folder: no component walked, as written or
// in a link's text, may be hidden, and a link counts only while it stays inside. The first
// `enclosureDepth` components (a document's ".skin" folder) are walked as the link rule walks a
// folder, and a link below them may not leave the folder they reach.
FolderFile openInsideFolder(const wb::platform::Folder& folder, const std::filesystem::path& relative,
                            std::size_t enclosureDepth = 0);

// `path` as written below the folder's own path (both made absolute as written, core/WrittenPath.h):
// the folder was walked to from that text, so the rest walked from the held folder is what `path`
// names. Empty when it is not written below it.
std::filesystem::path writtenInside(const wb::platform::Folder& folder, const std::filesystem::path& path);
