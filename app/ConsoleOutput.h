#pragma once
// The one path by which the application writes to standard output: UTF-8
// through std::cout, flushed after every write, so what the user reads comes in
// the order it was said, also when the staging-folder monitor writes from its
// own thread.
//
// Messages quote what documents, files and plug-ins say (module ids, file
// names), so a message line never passes on control characters: it keeps its
// line feeds and tabs, writes other control characters as escapes (\r, \x1b,
// \u2028 ...), and a line of a message that would begin with "{" begins with
// "\{" instead. Every line that begins with "{" is a JSON result.

#include "core/PrintableText.h" // printableLine, for names on a line of their own

#include <string>
#include <string_view>

// [any thread] The text, made printable as above, and a line end.
void writeConsoleLine(std::wstring_view text);
// [any thread] UTF-8 text as it is (the caller supplies any line ends).
void writeConsoleText(std::string_view utf8);

// The text as writeConsoleLine prints it, without the line end.
std::wstring printableMessage(std::wstring_view text);

// [main thread] Once, at the start of the run: from then on std::cout notes the first write to
// standard output that fails (a full device, a closed descriptor) and says so once on standard
// error, with the reason. Results written after that are lost; the run goes on.
void watchStandardOutput();
// [any thread] Why standard output lost what was written to it ("No space left on device"); empty
// while nothing was lost.
std::string standardOutputLoss();
