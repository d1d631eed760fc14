#pragma once
// Files of older editions (".wb1" and any other kind than "wirebench" and
// "wirebenchprefab") were converted by running an older installed editor on
// them. There is no such editor on this platform: opening one fails with a
// message that says so, and no process is ever started.

#include <string>

// The folder, a separator unless the folder is empty or ends in one, then the
// name without one leading separator.
std::wstring combinePath(const std::wstring& folder, const std::wstring& name);

// The message for opening a file of another kind (extension in lower case, without ".").
std::wstring legacyFormatRefusal(const std::wstring& path, const std::wstring& extension);
