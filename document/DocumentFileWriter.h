#pragma once
// Writes a document file so that a failed save never destroys the file that
// was there: the bytes go to a temporary file beside it, which replaces the
// target only once it is completely written.

#include <string>
#include <string_view>

// False with a sentence for the user when the folder is missing or anything fails.
bool writeDocumentFile(const std::wstring& path, std::string_view bytes, std::wstring& error);
