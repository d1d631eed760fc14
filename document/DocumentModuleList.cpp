/*
 * Checks a document's plug-in list against the module registry, then reads it in. The check
 * changes nothing in the registry, so it can run first and refuse a document before any type is
 * registered. The read compares the registry before and after to tell which records came from the
 * list, marks those unavailable, then reports each listed type that cannot run.
 */
#include "document/DocumentModuleList.h"

#include "core/TextEncoding.h"
#include "document/SerialisationContext.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PluginListReader.h"
#include "moduledb/PluginListWriter.h"

#include <tinyxml2.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace
{
const tinyxml2::XMLElement* pluginListOf(const tinyxml2::XMLElement* element)
{
    // The list is either a child element or the given element itself, so callers may pass either.
    const auto* list = element->FirstChildElement("PluginList");
    return list ? list : element;
}

const char* const oldFormatMessage = "Can't load old file-format without module-info available.";
} // namespace

bool canReadDocumentModuleList(const tinyxml2::XMLElement* documentElement, int fileFormat, std::wstring& error)
{
    if (fileFormat >= describedClassFormat)
        return true;
    const auto& registry = ModuleRegistry::instance();
    // Types described earlier in the same list count as known.
    std::set<std::wstring> described;
    const auto* list = pluginListOf(documentElement);
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = utf8ToWide(plugin->Attribute("id"));
        // A missing "class" attribute reads as 0, meaning the entry gives no class and its id must
        // already be known.
        if (plugin->IntAttribute("class", 0) == 0 && !registry.findModule(id) && !described.count(id))
        {
            error = utf8ToWide(oldFormatMessage);
            return false;
        }
        // Added after the test, so an entry cannot vouch for itself.
        described.insert(id);
    }
    return true;
}

bool readDocumentModuleList(const tinyxml2::XMLElement* documentElement, int fileFormat, std::wstring& error)
{
    auto& registry = ModuleRegistry::instance();
    // Records are compared by address, so this must be filled before the list is read.
    std::set<const Module_Info*> before;
    for (const auto& entry : registry.modules())
        before.insert(entry.second.get());

    try
    {
        readPluginList(documentElement, pluginlistform::document, fileFormat,
                       [](const std::wstring& id) { RegisterMissingModule(id); });
    }
    catch (const std::runtime_error& e)
    {
        error = utf8ToWide(e.what());
        return false;
    }

    // Records the list put into the registry: their code was never found by the scan.
    for (const auto& entry : registry.modules())
    {
        Module_Info* record = entry.second.get();
        if (!before.count(record))
            record->available = false;
    }
    // Runs after the marking above, so it reports new records as well as listed ones that were
    // already unavailable.
    const auto* list = pluginListOf(documentElement);
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const Module_Info* record = registry.findModule(utf8ToWide(plugin->Attribute("id")));
        if (record && !record->isAvailable())
            RegisterMissingModule(record->getId());
    }
    return true;
}
