#pragma once
// The entries of a folder tree that an export leaves for the user's build or removes with an
// earlier bundle, each told by whose it is where it lies: a stranger's (platform/LinkRule.h
// strangersEntry: another user's, neither this user's nor root's nor its folder owner's, in a
// folder every user may reach and write) is what an export never takes as the user's.

#include "platform/Folder.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

struct TreeEntry
{
    std::filesystem::path relative; // below the tree
    struct stat status = {};        // the entry itself: a link is not followed
    struct stat holder = {};        // the folder that holds it
    bool strangers = false;         // a stranger's in that folder
};

// [any thread] Every entry below the folder held as `tree`, in the byte order of their paths. A
// folder is entered from the open folder above it without following a link, and judged on what
// was opened; a stranger's folder is listed but never entered, nor is one this user may not read
// (nor may the build read it). False, with the errno value and where, when a folder cannot be
// looked at otherwise.
bool listTreeEntries(const wb::platform::Folder& tree, std::vector<TreeEntry>& entries, int& error,
                     std::filesystem::path& failed);
