#include "moduledb/PluginListReader.h"

#include "core/TextEncoding.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleLibrary.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"

#include <tinyxml2.h>

#include <memory>
#include <stdexcept>

namespace
{
// Flags of the installed type that a document's version takes over (polyphony among them).
constexpr int32_t installedFlagsKept = 0x21064;

std::unique_ptr<Module_Info> recordFor(const tinyxml2::XMLElement* plugin, const std::wstring& id, int classType,
                                       int mode)
{
    const char* file = plugin->Attribute("file");
    if (file || classType == 0)
    {
        auto record = std::make_unique<Module_Info3>(utf8ToWide(file));
        // Only a library that the scan could have found may ever load: the cache knows where the scan
        // found it, a document only its path.
        if (mode == pluginlistform::cache)
        {
            const LibraryPlace place = readLibraryPlace(plugin);
            record->available = place.known() && scannedModuleFolder(place.folder).valid();
            record->setLibraryPlace(place);
        }
        else
            record->available = isInsideScannedModuleFolder(ModuleLibrary::resolvedPath(record->getLibraryPath()));
        return record;
    }
    std::unique_ptr<Module_Info> record;
    if (classType == 2)
        record = std::make_unique<Module_Info3_internal>(id);
    else
        record = std::make_unique<Module_Info>(id);
    record->available = false;
    return record;
}

void readPlugin(const tinyxml2::XMLElement* plugin, int mode, int documentFormat,
                const MissingModuleHandler& onMissingModule)
{
    auto& registry = ModuleRegistry::instance();
    const std::wstring id = utf8ToWide(plugin->Attribute("id"));
    // The cache lists every built-in type again; the installed description wins over it, so one
    // that is already there is not read. (An empty id reads as a placeholder id: left to the record.)
    if (mode == pluginlistform::cache && !id.empty())
        if (const Module_Info* known = registry.findModule(id); known && !known->isDescriptionEmpty())
            return;

    int classType = plugin->IntAttribute("class", 0);
    if (classType == 0 && documentFormat < describedClassFormat)
    {
        const Module_Info* known = registry.findModule(id);
        if (!known)
        {
            if (mode == pluginlistform::cache)
                return;
            throw std::runtime_error("Can't load old file-format without module-info available.");
        }
        classType = known->getClassType();
    }

    auto record = recordFor(plugin, id, classType, mode);
    record->scanXml(plugin);
    const std::wstring recordId = record->getId();

    Module_Info* installed = registry.findModule(recordId);
    if (!installed)
    {
        record->current = true;
        registry.registerModule(std::move(record));
        if (mode == pluginlistform::document && onMissingModule)
            onMissingModule(recordId);
        return;
    }
    if (installed->isDescriptionEmpty() && !installed->ensureLoaded())
    {
        // Module objects may still point at the old record: it lives until the retired set is cleared.
        keepReplacedModule(registry.removeModule(recordId));
        record->current = true;
        registry.registerModule(std::move(record));
        return;
    }
    if (mode == pluginlistform::cache)
        return;
    // A description of another kind than the installed type (a built-in one described as a plug-in
    // file, or with a class that names no kind) would build another kind of object: a container
    // would lose what it holds. The installed description wins.
    if (record->getClassType() != installed->getClassType())
        return;
    if (documentFormat < describedClassFormat && (record->getClassType() != 0 || installed->getClassType() != 0))
        return;
    if (!record->hasSameDescription(*installed))
    {
        record->descriptionMismatch = true;
        MessageSink::show(L"WARNING This project was created with a different version of '" +
                              moduleDisplayName(*installed) +
                              L"'.  This module will be replaced with your local version.",
                          messagetype::error);
    }
    record->addFlags(installed->getFlags() & installedFlagsKept);
    retireModule(std::move(record));
}
} // namespace

LibraryPlace readLibraryPlace(const tinyxml2::XMLElement* plugin)
{
    LibraryPlace place;
    const char* inFolder = plugin->Attribute("libraryInFolder");
    if (!inFolder || !*inFolder || !parseIdentity(plugin->Attribute("libraryFolder"), place.folder, false) ||
        !parseIdentity(plugin->Attribute("libraryFile"), place.file, true))
        return {};
    place.inFolder = inFolder;
    return place;
}

void readPluginList(const tinyxml2::XMLElement* element, int mode, int documentFormat,
                    const MissingModuleHandler& onMissingModule)
{
    if (!element)
        return;
    const tinyxml2::XMLElement* list = element->FirstChildElement("PluginList");
    if (!list)
        list = element;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
        readPlugin(plugin, mode, documentFormat, onMissingModule);
}
