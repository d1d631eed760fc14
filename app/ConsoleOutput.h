#pragma once
// The one path by which the application writes to standard output: UTF-8
// through std::cout, flushed after every write, so what the user reads comes in
// the order it was said, also when the staging-folder monitor writes from its
// own thread.

#include <string>
#include <string_view>

// [any thread] The text and a line end.
void writeConsoleLine(std::wstring_view text);
// [any thread] UTF-8 text as it is (the caller supplies any line ends).
void writeConsoleText(std::string_view utf8);
