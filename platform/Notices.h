#pragma once
// Lines the file layer has for the user (a link replaced, a folder refused), handed to whoever the
// program installed to show them; the layer itself knows no console.

#include <string>

namespace wb::platform
{
// [main thread, before other threads start] What shows a notice; null drops them. `line` is UTF-8
// and names its paths as they were given.
using NoticeHandler = void (*)(const std::string& line);
void setNoticeHandler(NoticeHandler handler) noexcept;

// [any thread] Shows `line` through the installed handler.
void notice(const std::string& line);

// [any thread] Shows `line` the first time a line is asked for `key` this run: a link met by many
// walks is named once.
void noticeOnce(const std::string& key, const std::string& line);
} // namespace wb::platform
