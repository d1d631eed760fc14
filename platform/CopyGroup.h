#pragma once
// The list of a group of files put in place together (platform/ReplacingFile.h's replaceTogether),
// which a run that ends between them would leave out of step. Written whole and synced before the
// group's first change, beside each copy of a member written in place (platform/EarlierCopy.h),
// under the copy's name with ".group" after it: whichever member's copy a later run meets leads it
// to every member, and it puts back each member the ended run changed, or none
// (platform/LeftCopies.h). The first member written in place leads: its copy marked finished is the
// group's finished mark, taken before any other member's, so one step tells a finished group from
// one to put back. A list is made by the copy's maker, and read only where it still is the maker's
// alone to write, of one name, and names the copy it lies beside.
//
// The layout, little-endian: "WBGROUP1", the count of members, each member, and a sum (FNV-1a)
// over all before it. A member: whether it is written in place (1) or replaced by a rename (0), its
// folder's path and its name there, the device and inode of the file (in place) or of its earlier
// file (renamed); in place, its copy's folder path and name, device and inode; renamed, the name its
// earlier file sits under once the new file is in place, and the new file's device and inode. Each
// path or name is its length (4 bytes) and its bytes.

#include "platform/Folder.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace wb::platform
{
// A file of a group, as its list holds it.
struct GroupMember
{
    bool inPlace = false;
    std::string folder;  // the folder holding it, as the writer walked to it
    std::string name;    // its name there
    uint64_t device = 0; // in place: the file; renamed: the earlier file
    uint64_t inode = 0;
    // In place: its copy of earlier bytes.
    std::string copyFolder;
    std::string copyName;
    uint64_t copyDevice = 0;
    uint64_t copyInode = 0;
    // Renamed: where the earlier file sits once the new one is in place, and the new file.
    std::string asideName;
    uint64_t newDevice = 0;
    uint64_t newInode = 0;
};

// The name of the list beside the copy named `copyName`.
std::string groupListName(const std::string& copyName);

// [any thread] The list of `members` made beside the copy named `copyName` in `folder` (nothing at
// its name but a list of this user's, which it replaces), written whole, synced, its folder
// synced. 0, or the errno value (nothing is then left).
int writeGroupList(const Folder& folder, const std::string& copyName, const std::vector<GroupMember>& members);

// [any thread] The list beside the copy named `copyName` in `folder`, as found (`copy`, its
// status): only one of the copy's maker's, of one name, no one else may write, that holds together
// and names that copy. False where there is none such.
bool readGroupList(const Folder& folder, const std::string& copyName, const struct stat& copy,
                   std::vector<GroupMember>& members);

// [any thread] The list beside the copy named `copyName` in `folder` removed, where one is there.
// 0, or the errno value.
int removeGroupList(const Folder& folder, const std::string& copyName);
} // namespace wb::platform
