#pragma once
// Parsing of module description texts shared by the registration forms.

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// Parses the text; on failure reports "Module XML Error: [Wirebench.exe]" with the
// parser's error name and gives false.
bool parseModuleXml(tinyxml2::XMLDocument& document, const char* xml);

// The first Plugin under the PluginList element, or the first top-level Plugin
// when there is no PluginList; null when there is none.
const tinyxml2::XMLElement* firstPluginElement(const tinyxml2::XMLDocument& document);
