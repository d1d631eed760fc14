#pragma once
// What a writer finds at a target that is no regular file, in words for a message.

#include "platform/Folder.h"

#include <string>

namespace wb::platform
{
// [any thread] "a FIFO", "a character device", "a block device", "a socket", or "the program's own
// descriptor N" for a path that leads to one (/dev/stdout); empty for a regular file, a name not
// made yet, or a link the rule does not follow (the writer replaces the link itself).
std::string targetKind(const Target& found);
} // namespace wb::platform
