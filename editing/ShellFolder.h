#pragma once
// Showing a file or folder to the user in the system's file browser. There is
// no desktop shell here: the path is logged as a message line, and nothing is
// ever run. Main thread only.

#include <string>

void OpenFolderAndSelectFile(const std::string& utf8Path);
void OpenFolderAndSelectFile(const std::wstring& path);
