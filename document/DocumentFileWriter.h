#pragma once
// Writes a document file so that a failed save never destroys the file that
// was there: the bytes go to a temporary file beside it, which replaces the
// target only once it is completely written. What could not be read again is
// not written at all: text with characters XML cannot hold, or elements nested
// deeper than the reader follows.

#include "platform/Folder.h"

#include <string>
#include <string_view>

namespace tinyxml2
{
class XMLDocument;
}

// The document's bytes as a file holds them, indented. A text of blanks alone
// is written as character references: the reader drops blank text between
// tags, and the value would come back empty. So are carriage returns, and tabs
// and line breaks in attributes, which readers change into other blanks.
std::string printDocumentXml(const tinyxml2::XMLDocument& document);

// False with a sentence for the user when the folder is missing, the bytes
// would not read back, or anything fails.
bool writeDocumentFile(const std::wstring& path, std::string_view bytes, std::wstring& error);
// The same into a folder walked to already, the file named `name` there; `path` names it in the
// sentence, and the folder is named as the path writes it.
bool writeDocumentFile(const wb::platform::Folder& folder, const std::string& name, const std::wstring& path,
                       std::string_view bytes, std::wstring& error);

// Why these XML bytes could not be read back, as the end of a sentence ("...
// nested too deeply"); empty when they can.
std::wstring unreadableXmlReason(std::string_view bytes);
