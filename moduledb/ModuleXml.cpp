/*
 * Parses module description text into the caller's document and finds its first Plugin. The
 * element found belongs to that document and must not be used after it.
 */
#include "moduledb/ModuleXml.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"

#include <tinyxml2.h>

bool parseModuleXml(tinyxml2::XMLDocument& document, const char* xml)
{
    if (xml && document.Parse(xml) == tinyxml2::XML_SUCCESS)
        return true;
    // A null text never reaches the parser, so the error name is supplied here.
    const char* errorName = xml ? document.ErrorName() : "XML_ERROR_EMPTY_DOCUMENT";
    MessageSink::show(L"Module XML Error: [Wirebench.exe]" + utf8ToWide(errorName) + L".", messagetype::error);
    return false;
}

const tinyxml2::XMLElement* firstPluginElement(const tinyxml2::XMLDocument& document)
{
    // An empty PluginList gives null; a top-level Plugin beside it is not considered.
    if (const auto* list = document.FirstChildElement("PluginList"))
        return list->FirstChildElement("Plugin");
    return document.FirstChildElement("Plugin");
}
