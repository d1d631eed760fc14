#pragma once
// Where a file an export would carry lies in the document's folder. The folder may be anything,
// the user's home too: its hidden files and folders (names beginning with ".") hold keys and
// settings, never parts of a plug-in, so an export takes none of them.

#include <filesystem>
#include <string>

struct DocumentFolderPlace
{
    bool inside = false;   // the file lies in the folder, as written or once links are followed
    bool hidden = false;   // and its path inside the folder, either way, has a hidden component
    std::wstring relative; // its path inside the folder (as written when it is written inside)
};

// Where `path` lies in `folder`; nothing inside for an empty folder.
DocumentFolderPlace placeInDocumentFolder(const std::filesystem::path& folder, const std::filesystem::path& path);
