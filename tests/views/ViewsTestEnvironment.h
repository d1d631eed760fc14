#pragma once
// The views tests run with the documents folder in a temporary folder that
// holds a "default" skin (installed version 109), so the process-wide skin
// manager never touches the user's home.

#include <filesystem>

// The documents folder of this test program.
const std::filesystem::path& testDocumentsFolder();
// Its skins folder, ending in a separator.
std::wstring testSkinsFolder();
