#pragma once
// The folders the module-folder scan reads. Only a library inside one of them
// is ever loaded: a library path that only a document or a cache names, found
// nowhere the scan looks, never runs.

#include <string>

// [main thread] The folder is trusted from now on (an empty text is ignored).
void addScannedModuleFolder(const std::wstring& folder);
// [main thread]
void clearScannedModuleFolders();
// [any thread] The path, made absolute with its symbolic links resolved, lies in a scanned folder.
bool isInsideScannedModuleFolder(const std::wstring& path);
