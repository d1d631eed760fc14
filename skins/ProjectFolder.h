#pragma once
// What start-up writes into the user's project folder ("Wirebench Projects" in the documents
// folder): the resource version file, and the folders the factory skins and prefabs are copied
// into. The documents folder may be another user's (a run under sudo that keeps HOME): links there
// are judged by the one link rule (platform/LinkRule.h), so a link planted there leads nowhere
// that is not its owner's. The one reader of the version file is here too. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>

// The number the resource version file holds; 0 when it is missing or holds none. Read through
// the regular-file opener with a small bound: a FIFO, a folder or a device there is never waited
// on and reads as missing, said on a line naming it (once a run). A link the rule does not follow
// is not read through: it reads as missing, so the version is written again.
int32_t readResourceVersion(const std::filesystem::path& versionFile);

// Records `version` in the file, written beside it and renamed over it (through a link the rule
// follows; one it does not follow is replaced, said on a line). A FIFO, folder or device there is
// left as it is, which is no failure (the reader has named it). False with `problem` set when the
// write fails.
bool writeResourceVersion(const std::filesystem::path& versionFile, int32_t version, std::wstring& problem);

// The folder made ready to copy into. Its last `checked` levels (those below the documents folder,
// which the user named and which is made as it is) are each made when missing; a link there is
// followed or refused by the one rule. The folder with every link resolved, or empty with
// `problem` set when a step fails, a link is refused or something that is no folder is in the way.
std::filesystem::path folderToInstallInto(const std::filesystem::path& folder, int checked, std::wstring& problem);

// A path for a message line: bytes that are not UTF-8 written as "\xHH".
std::wstring pathForMessage(const std::filesystem::path& path);

// Why a file could not be read through the regular-file opener, for a message.
std::wstring readErrorText(int error);
