#pragma once
// Reads the module descriptions a document carries ("PluginList") into the
// module database, with the document's rules on top of the reader's: a type
// that only the document describes never runs code (its library was not found
// by the module-folder scan), so it becomes an unavailable placeholder; every
// listed type that cannot run is reported missing.

#include <string>

namespace tinyxml2
{
class XMLElement;
}

// Whether the list can be read at all: an old document (format below 150000)
// that names a type nobody describes or installs cannot. Checked before
// anything is registered; the message says why.
bool canReadDocumentModuleList(const tinyxml2::XMLElement* documentElement, int fileFormat, std::wstring& error);

// Reads the list (mode 8) and appends the ids of types that cannot run to the
// missing-module list. False, with the reader's message, when the reader refused.
bool readDocumentModuleList(const tinyxml2::XMLElement* documentElement, int fileFormat, std::wstring& error);
