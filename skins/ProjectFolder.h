#pragma once
// What start-up writes into the user's project folder ("Wirebench Projects" in the documents
// folder): the resource version file, and the folders the factory skins and prefabs are copied
// into. The documents folder may be another user's (a run under sudo that keeps HOME): each folder
// is walked to once and worked from its descriptor (platform/Folder.h), links judged by the one
// link rule (platform/LinkRule.h), so whoever renames folders around it meanwhile cannot lead a
// copy elsewhere. The one reader of the version file is here too. Main thread only.

#include "platform/Folder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The name of the resource version file in the project folder.
inline constexpr const char* resourceVersionFileName = ".resource_version";

// The number the resource version file of the project folder held as `project` holds; 0 when it is
// missing or holds none. Read as a regular file with a small bound: a FIFO, a folder or a device
// there is never waited on and reads as missing, said on a line naming it (once a run). A link the
// rule does not follow is not read through, and a stranger's entry there (platform/LinkRule.h
// strangersEntry) is not read: it reads as missing, so the version is written again.
int32_t readResourceVersion(const wb::platform::Folder& project);

// Records `version` in the version file of the project folder held as `project`, written beside it
// and renamed over it (through a link the rule follows; one it does not follow is replaced, said
// on a line). A FIFO, folder or device there is left as it is, which is no failure (the reader has
// named it). A stranger's entry there, a file or a link, is refused naming its owner. False with
// `problem` set when the write fails.
bool writeResourceVersion(const wb::platform::Folder& project, int32_t version, std::wstring& problem);

// The folder made ready to copy into, held open: each folder missing on the way made in the one
// walk to it, the documents folder (which the user or a setting named) and its last `picked` levels
// below it alike, which the program names and judges as it steps (a stranger's folder there is
// refused, platform/Folder.h WalkOptions::pickedNames); a link on the way is followed or refused by
// the one rule. Invalid, with `problem` set, when a step fails, a link is refused, a stranger's
// folder is met or something that is no folder is in the way.
wb::platform::Folder folderToInstallInto(const std::filesystem::path& folder, std::size_t picked,
                                         std::wstring& problem);

// The sub-folder `name` of a folder held open, a name the program picks, made when missing: as
// folderToInstallInto for one level more.
wb::platform::Folder subFolderToInstallInto(const wb::platform::Folder& folder, const std::string& name,
                                            std::wstring& problem);

// A path for a message line: bytes that are not UTF-8 written as "\xHH".
std::wstring pathForMessage(const std::filesystem::path& path);

// Why a file could not be read through the regular-file opener, for a message.
std::wstring readErrorText(int error);
