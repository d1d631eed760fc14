#pragma once
// Where the program finds and keeps its files on Linux, in place of the
// Windows shell folders. Environment overrides come first so that tests (and
// users) can keep the program away from the real home folder.

#include "platform/Folder.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace wb::platform
{
// All-users application data: $WIREBENCH_DATA_DIR (a relative one from the
// working folder), else $XDG_DATA_HOME/Wirebench when that is absolute, else
// ~/.local/share/Wirebench. Not created here: see openProgramDataFolder.
// [any thread]
std::filesystem::path applicationDataFolder();

// The folder "Wirebench" in the application-data folder, which holds what the program runs on
// (its settings, its module cache).
// [any thread]
std::filesystem::path programDataFolder();

// [any thread] programDataFolder() walked to from "/" as Trust::privateOnly walks (every folder on
// the way the user's or root's, none that another user may write unless sticky, and then only an
// entry of the user's own), each folder missing on the way made, mode 0700 (as the XDG rules ask
// of a data folder), so that the folder this user makes is one the walk trusts. Invalid with
// `problem` set when a step fails, or (`problem.untrusted`) when another user may write or swap a
// folder on the way or the folder itself: the program then uses none of its files.
Folder openProgramDataFolder(PathProblem& problem);

// The user's documents: $WIREBENCH_DOCUMENTS_DIR (a relative one from the
// working folder), else $XDG_DOCUMENTS_DIR when that is absolute, else
// ~/Documents. Not created.
// [any thread]
std::filesystem::path documentsFolder();

// How many of documentsFolder()'s last names the program picks itself: 1 for "Documents" in the home
// folder, which no setting names (judged as "Wirebench Projects" is, platform/Folder.h
// WalkOptions::pickedNames), else 0.
// [any thread]
std::size_t documentsFolderPickedNames();

// What a folder at a name the program picks holds, by that name (`entry`'s last), for the line that
// refuses another user's there: "every project, export and skin this program keeps there". Null
// for a name that tells nothing of it.
// [any thread]
const char* whatPickedFolderHolds(const std::filesystem::path& entry);

// The running program file (the link /proc/self/exe) and its folder, which
// also stands in for the common program-files folder: installed data lives
// beside the program. Both are empty when the link cannot be read (no /proc):
// start-up then stops (programPathProblem), so nothing is ever looked for in
// the working folder or through the library search path instead.
// [any thread]
std::filesystem::path executablePath();
std::filesystem::path programFolder();
// Why executablePath() is empty; empty when it names the program.
// [any thread]
std::string programPathProblem();

// What executablePath() reads, from the link given: the absolute path it
// names, or empty and `problem` says why.
// [any thread]
std::filesystem::path programPathFromLink(const std::filesystem::path& link, std::string& problem);

// The program's paths pass through wide text, which holds only whole characters: a folder
// whose name is not valid UTF-8 would come back as another folder. Names each such folder
// (program, application data, documents, VST3) and where its name came from; empty when
// every name is usable.
// [any thread]
std::string folderNameProblem();

// Where VST3 plug-ins are installed (the common program-files folder + "VST3"):
// $WIREBENCH_VST3_DIR, else the program's folder + "/VST3". Not created.
// [any thread]
std::filesystem::path vst3Folder();

// `path` after the working folder's name when it is relative: text only, for naming a file in
// messages and results (nothing is looked up; a walk starts at the working folder itself). Empty,
// with `error` set, when the working folder cannot be named.
// [any thread]
std::filesystem::path absoluteName(const std::filesystem::path& path, std::error_code& error);

// `path` named in full for a line: after the working folder's name when relative, without "." or
// a trailing "/" (an empty path is the working folder); as given when the working folder cannot be
// named. Text only.
// [any thread]
std::filesystem::path fullName(const std::filesystem::path& path);

} // namespace wb::platform
