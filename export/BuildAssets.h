#pragma once
// What a JUCE project's build takes from the project's "Resources2", the user's own assets, which
// the generated resources list takes whole by a pattern. In a project folder every user may
// write, another user's entry there (the folder itself, a link, a file or folder inside: a
// stranger's, platform/LinkRule.h strangersEntry) is left out of the build and said on a line
// naming its owner; the list then names the files that stay, one by one.

#include "platform/Folder.h"

#include <string>
#include <vector>

struct ExportSession;

inline constexpr const char* buildAssetsFolder = "Resources2";

struct BuildAssets
{
    // Every file below the folder, as the list's pattern takes them: none of it is a stranger's.
    bool byPattern = true;
    // Else the files the build takes, by their paths below the folder, in byte order.
    std::vector<std::string> files;
};

// Looks at the assets folder of the project held as `project`. False, with an error naming it,
// when a folder there cannot be looked at.
bool judgeBuildAssets(ExportSession& session, const wb::platform::Folder& project, BuildAssets& assets);
