#pragma once
// Text quoted from documents, files, plug-ins and the command line, made safe to print on standard
// output: a line of it never passes on control characters and never begins with "{", which only a
// JSON result does. Line feeds and tabs are kept, other control characters written as escapes (\r,
// \x1b, \u2028 ...), and a line that would begin with "{" begins with "\{" instead.

#include <string>
#include <string_view>

// The text made printable; with `oneLine`, line feeds and tabs are written as \n and \t too.
std::wstring printableText(std::wstring_view text, bool oneLine);
// UTF-8 text (a file name, the arguments) made printable on one line of its own. Bytes that are not
// UTF-8 become U+FFFD, as in the JSON results.
std::string printableLine(std::string_view utf8);
