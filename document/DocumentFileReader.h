#pragma once
// Reads a document or prefab file as a conforming XML reader would take it.
// tinyxml2 is lenient with character references: one that stands for no
// character (&#0;, &#;, &#x;) becomes a NUL that ends the text there, so the
// rest of the value would be gone from every later save. Such a file is
// refused instead, naming the reference.

#include "platform/Folder.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <tinyxml2.h>

// What reading a document file gave.
struct DocumentRead
{
    // As tinyxml2's LoadFile gives it: XML_ERROR_FILE_NOT_FOUND when the file cannot be opened,
    // XML_ERROR_FILE_READ_ERROR when it cannot be read, else the parse's result.
    tinyxml2::XMLError result = tinyxml2::XML_SUCCESS;
    // Why the file could not be opened or read, as the end of a sentence ("there is no such
    // file"); empty when it was read.
    std::wstring unread;
    // badCharacterReference of the file's text when the parse succeeded: the caller refuses the
    // file when it is not empty.
    std::wstring badReference;
    std::size_t bytes = 0; // the file's size
};

// Reads the regular file at `path` (opened once, never waited on: a FIFO or a device is refused,
// as is a link the link rule does not follow, and so is a file larger than a document may be,
// platform/ReadBounds.h, before a byte of it is read) and parses it into `document`, with the
// entity setting the caller gave it.
// `folder`, when given, is set in the same walk to the folder that holds the file's name, as the walk
// reached it (wb::platform::openRegularFile): the document's folder.
DocumentRead readDocumentXml(const std::string& path, tinyxml2::XMLDocument& document,
                             wb::platform::Folder* folder = nullptr);

// The first character reference in an attribute value or a text of the XML that XML 1.0 does not
// allow, as the end of a sentence naming it and its line ("the character reference "&#0;" on line
// 3 stands for no character XML allows"); empty when there is none. A reference is "&#" decimal
// digits ";" or "&#x" hexadecimal digits ";", and its value a character XML allows: tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF (so never NUL, another
// control character, a surrogate or a value past U+10FFFF). Comments, CDATA sections, declarations
// and other "<!" markup hold no references. The line is the reference's own. The text is taken as
// well-formed (its parse said so): the references are found in its bytes, without a second parse.
std::wstring badCharacterReference(std::string_view xml);
