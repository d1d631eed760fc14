/*
 * Owns the module type records by id, and keeps DSP factories that arrived before their type in a
 * second map. registerModule takes a finished record and lets the first one win, while the static,
 * property and SDK factory forms fetch or create the record of an id and add to it, so several
 * registrations can build up one type. registerModule and getOrCreateModule hand a waiting factory
 * to a record they have just added. Pointers given out stay owned by the map and last until the
 * record is removed.
 */
#include "moduledb/ModuleRegistry.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleXml.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"

#include <tinyxml2.h>

#include <utility>

namespace
{
void reportOtherKind(const std::wstring& id)
{
    MessageSink::show(L"RegisterModule Error. Module id held by a module of another kind. " + id, messagetype::error);
}

// A null element gives an empty id, so registerPluginWithXml covers a text without a Plugin with
// its test for an empty id.
std::wstring idAttribute(const tinyxml2::XMLElement* plugin)
{
    return plugin ? utf8ToWide(plugin->Attribute("id")) : std::wstring();
}
} // namespace

ModuleRegistry& ModuleRegistry::instance()
{
    // Being local to the function, the registry is built by the first call, so static initialisers
    // in other source files can register whatever order they run in.
    static ModuleRegistry registry;
    return registry;
}

ModuleRegistry::ModuleRegistry() = default;
ModuleRegistry::~ModuleRegistry() = default;

RegisterOutcome ModuleRegistry::registerModule(std::unique_ptr<Module_Info> record)
{
    if (!record || record->getId().empty())
        return RegisterOutcome::emptyId;
    const std::wstring id = record->getId();
    // try_emplace does not move from record when the id is taken, so the rejected record is still
    // held by the parameter and is deleted with it.
    const auto [it, inserted] = modules_.try_emplace(id, std::move(record));
    if (!inserted)
    {
        MessageSink::show(L"RegisterModule Error. Module found twice. " + id, messagetype::error);
        return RegisterOutcome::duplicate;
    }
    takePendingFactory(*it->second);
    return RegisterOutcome::inserted;
}

Module_Info* ModuleRegistry::findModule(const std::wstring& id) const
{
    const auto it = modules_.find(id);
    return it == modules_.end() ? nullptr : it->second.get();
}

Module_Info* ModuleRegistry::getOrCreateModule(const std::wstring& id)
{
    // operator[] adds an empty slot for an unknown id, and the null test below tells a new slot
    // from an existing record.
    auto& slot = modules_[id];
    if (!slot)
    {
        slot = std::make_unique<Module_Info>(id);
        takePendingFactory(*slot);
    }
    return slot.get();
}

Module_Info3_internal* ModuleRegistry::getOrCreateInternalModule(const std::wstring& id)
{
    if (id.empty())
        return nullptr;
    auto& slot = modules_[id];
    if (!slot)
        slot = std::make_unique<Module_Info3_internal>(id);
    // Guards the static_cast below: only class type 2 may be treated as Module_Info3_internal. A
    // plain Module_Info answers 1 and is refused.
    if (slot->getClassType() != 2)
    {
        reportOtherKind(id);
        return nullptr;
    }
    return static_cast<Module_Info3_internal*>(slot.get());
}

std::unique_ptr<Module_Info> ModuleRegistry::removeModule(const std::wstring& id)
{
    const auto it = modules_.find(id);
    if (it == modules_.end())
        return nullptr;
    // The record is moved out before the erase, which then destroys just an empty pointer.
    // Pointers obtained earlier stay good for as long as the caller keeps the returned record.
    auto record = std::move(it->second);
    modules_.erase(it);
    return record;
}

void* ModuleRegistry::createInstance(int subType, const std::wstring& id)
{
    Module_Info* record = findModule(id);
    return record ? record->createInstance(subType, false) : nullptr;
}

int ModuleRegistry::registerPluginWithXml(int subType, const char* xml, SdkFactory factory)
{
    tinyxml2::XMLDocument document;
    if (!parseModuleXml(document, xml))
        return -1;
    const auto* plugin = firstPluginElement(document);
    const std::wstring id = idAttribute(plugin);
    if (id.empty())
    {
        MessageSink::show(L"Module XML Error: [Wirebench.exe]" + utf8ToWide(document.ErrorName()) + L".",
                          messagetype::error);
        return -1;
    }
    // A second call with the same id gets the same record, so a type with several sub-types can
    // register once for each factory.
    Module_Info3_internal* record = getOrCreateInternalModule(id);
    if (!record)
        return -1;
    record->scanXml(plugin);
    if (!factory)
        return 0;
    return record->addFactory(subType, factory);
}

void ModuleRegistry::registerXml(const char* xml)
{
    tinyxml2::XMLDocument document;
    if (!parseModuleXml(document, xml))
        return;
    const auto* list = document.FirstChildElement("PluginList");
    if (!list)
        return;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = idAttribute(plugin);
        if (Module_Info* existing = findModule(id))
        {
            if (existing->getClassType() != 2)
            {
                reportOtherKind(id);
                return;
            }
            existing->scanXml(plugin);
            continue;
        }
        std::unique_ptr<Module_Info> record;
        // A file name in the XML means the type lives in a plug-in file, and the record is made
        // from that name. A missing or empty name makes a built-in record instead.
        const char* file = plugin->Attribute("imbeddedFilename");
        if (file && *file)
            record = std::make_unique<Module_Info3>(utf8ToWide(file));
        else
            record = std::make_unique<Module_Info3_internal>(id);
        // The scan has to come before registerModule, which reads the id from the record: the
        // plug-in file form was constructed without one.
        record->scanXml(plugin);
        record->current = true;
        registerModule(std::move(record));
    }
}

int ModuleRegistry::registerFactory(int subType, const std::wstring& id, SdkFactory factory)
{
    Module_Info3_internal* record = getOrCreateInternalModule(id);
    if (!record || !factory)
        return -1;
    return record->addFactory(subType, factory);
}

bool ModuleRegistry::registerStaticModule(const StaticModuleRecord& staticRecord)
{
    Module_Info* record = getOrCreateModule(utf8ToWide(staticRecord.id));
    record->addFlags(staticRecord.flags | moduleflag::showOnStructure);
    // Without a factory of its own the static record leaves the present one alone, which
    // getOrCreateModule may just have taken from the waiting ones.
    if (staticRecord.factory)
        record->setDspFactory(staticRecord.factory);
    // 0 is a usable legacy id; a negative one means there is none.
    if (staticRecord.legacyNameId >= 0)
        record->setLegacyIds(staticRecord.legacyNameId, staticRecord.legacyGroupId);
    record->current = true;
    for (int32_t i = 0; i < staticRecord.pinCount; ++i)
    {
        auto pin = createInterfaceObjectFromStatic(i, staticRecord.pins[i]);
        const bool parameterBound = pin->hasFlag(pinflag::parameterBound);
        if (parameterBound)
            pin->setParameterId(0);
        // Keeps a reference because the unique_ptr is moved away below. The object itself does not
        // move, so the reference holds once the map owns the pin. If the insert is refused the pin
        // is deleted, and the && keeps the reference from being used.
        InterfaceObject& description = *pin;
        if (record->insertDspPin(std::move(pin)) && parameterBound)
            record->addParameterFromPin(description);
    }
    record->hasDsp = true;
    return true;
}

bool ModuleRegistry::registerModuleProperties(DescribeFunction describe, PinLister lister)
{
    ModulePropertiesRecord properties;
    describe(properties);
    Module_Info* record = getOrCreateModule(utf8ToWide(properties.id));
    record->addFlags(properties.flags);
    const std::wstring& text = properties.categoryAndName;
    // Splits at the last slash, so categories can be nested: "A/B/Gain" gives category "A/B" and
    // name "Gain". Without a slash the category is left as it was.
    const auto slash = text.find_last_of(L'/');
    if (slash == std::wstring::npos)
    {
        record->setName(text);
    }
    else
    {
        record->setCategory(text.substr(0, slash));
        record->setName(text.substr(slash + 1));
    }
    for (int index = 0;; ++index)
    {
        // Made anew on each round, so a field the lister leaves unset does not carry over from the
        // pin before.
        StaticPinRecord pin;
        if (!lister(index, pin))
            break;
        pin.flags |= pinflag::guiPin;
        record->insertGuiPin(createInterfaceObjectFromStatic(index, pin));
    }
    // Set even when the lister gave no pins, so a type known to have none differs from one not yet
    // described.
    record->guiPinsKnown = true;
    return true;
}

bool ModuleRegistry::attachDspFactory(const std::wstring& id, DspFactory factory)
{
    if (Module_Info* record = findModule(id))
    {
        if (record->getDspFactory())
            return false;
        record->setDspFactory(factory);
        return true;
    }
    // The first waiting factory for an id stays; a second one is refused with false, just as for a
    // registered type that has a factory.
    return pendingFactories_.try_emplace(id, factory).second;
}

void ModuleRegistry::takePendingFactory(Module_Info& record)
{
    const auto it = pendingFactories_.find(record.getId());
    if (it == pendingFactories_.end())
        return;
    // A factory the record already has wins. The waiting entry is erased either way, so it cannot
    // be applied to a later record of the same id.
    if (!record.getDspFactory())
        record.setDspFactory(it->second);
    pendingFactories_.erase(it);
}

void ModuleRegistry::resetInUseFlags(bool alwaysExport)
{
    for (auto& [id, record] : modules_)
        record->inUse = alwaysExport && (record->getFlags() & moduleflag::alwaysExport) != 0;
}
