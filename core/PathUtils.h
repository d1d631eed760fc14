#pragma once
// Path helpers over wide texts. Both "\" and "/" separate folders, so paths
// written by the Windows edition of the program split the same way.

#include <filesystem>
#include <string>
#include <string_view>

inline bool isPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A name with a URL scheme ("res://x", "https://x"): letters, digits, "+", "-"
// and "." before "://", beginning with a letter.
bool isUri(std::wstring_view name);

// True when the file can be opened for reading; false for the empty path
// and for folders.
bool fileExists(std::wstring_view path);

// Lower-case (ASCII) text after the last "." that follows the last separator;
// empty when there is none. A "." in the first position never counts.
std::wstring getFileExtensionLower(std::wstring_view path);
std::string getFileExtensionLower(std::string_view path);

// True when one of the path's components ("\\" or "/" between them) is "..":
// such a name can leave the folder it is joined to.
bool climbsOut(std::wstring_view path);
bool climbsOut(std::string_view path);

// Text after the last separator; the whole path when there is none.
std::wstring fileNameFromPath(std::wstring_view path);

// A name given by the user (a program name, a title) made safe as one file name: no folder
// separators, none of : * ? " < > | ^, no control characters, no run of dots (so never ".."),
// and no leading dot. Every file name made from such a name goes through here.
std::wstring fileNameFromTitle(std::wstring_view title);

struct SplitPath
{
    std::wstring title;     // file name without extension
    std::wstring folder;    // with its trailing separator; empty when the path has none
    std::wstring extension; // lower case, without the "."
};
SplitPath splitPath(std::wstring_view path);
