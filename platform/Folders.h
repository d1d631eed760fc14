#pragma once
// Where the program finds and keeps its files on Linux, in place of the
// Windows shell folders. Environment overrides come first so that tests (and
// users) can keep the program away from the real home folder.

#include <filesystem>

namespace wb::platform
{
// All-users application data: $WIREBENCH_DATA_DIR, else
// $XDG_DATA_HOME/Wirebench, else ~/.local/share/Wirebench. Created on demand;
// when it cannot be created the path is still returned and the caller's
// file operations report the failure.
// [any thread]
std::filesystem::path applicationDataFolder();

// The user's documents: $WIREBENCH_DOCUMENTS_DIR, else $XDG_DOCUMENTS_DIR,
// else ~/Documents. Not created.
// [any thread]
std::filesystem::path documentsFolder();

// The running program file (/proc/self/exe) and its folder, which also
// stands in for the common program-files folder: installed data lives beside
// the program.
// [any thread]
std::filesystem::path executablePath();
std::filesystem::path programFolder();

// Where VST3 plug-ins are installed (the common program-files folder + "VST3"):
// $WIREBENCH_VST3_DIR, else the program's folder + "/VST3". Not created.
// [any thread]
std::filesystem::path vst3Folder();

} // namespace wb::platform
