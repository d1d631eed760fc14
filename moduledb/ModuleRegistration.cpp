/*
 * Turns the registration calls of built-in modules into operations on the one ModuleRegistry. Only
 * the first form builds a record itself; the others pass their arguments on.
 */
#include "moduledb/ModuleRegistration.h"

#include "core/TextEncoding.h"
#include "moduledb/ModuleXml.h"

#include <tinyxml2.h>

RegisterOutcome registerModuleWithXml(DspFactory factory, const char* xml)
{
    // No flag 0x1000 and no temporary instance: the pins come from the XML alone.
    auto record = std::make_unique<Module_Info>();
    record->setDspFactory(factory);
    record->current = true;
    tinyxml2::XMLDocument document;
    // If the text does not parse or has no Plugin, the record gets no id here, and registerModule
    // answers an empty id with emptyId and deletes the record.
    if (parseModuleXml(document, xml))
    {
        if (const auto* plugin = firstPluginElement(document))
        {
            record->setId(utf8ToWide(plugin->Attribute("id")));
            record->scanXml(plugin);
        }
    }
    return ModuleRegistry::instance().registerModule(std::move(record));
}

int registerPluginXmlAndFactory(int subType, const char* xml, SdkFactory factory)
{
    return ModuleRegistry::instance().registerPluginWithXml(subType, xml, factory);
}

int registerPluginXml(const char* xml)
{
    ModuleRegistry::instance().registerXml(xml);
    return 0;
}

int registerPluginFactory(int subType, const std::wstring& id, SdkFactory factory)
{
    return ModuleRegistry::instance().registerFactory(subType, id, factory);
}
