/*
 * Builds a module record, fills in its pins by asking a temporary engine module, and hands the
 * record to the registry. Both forms differ only in how the record gets its name and category.
 */
#include "engine/EngineModuleRegistration.h"

#include "engine/ug_base.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/Module_Info.h"

#include <memory>
#include <utility>

void listPinsFromDspInstance(Module_Info& record)
{
    InterfaceObjectArray pins;
    {
        // The inner scope deletes the module before the pins are added to the record; the list is
        // declared outside so that it outlives the module.
        std::unique_ptr<ug_base> module(record.createDspModule());
        if (!module)
            return;
        module->ListPins(pins);
    }
    record.addListedPins(pins);
}

RegisterOutcome registerModuleNamed(const std::wstring& id, const std::wstring& name, const std::wstring& category,
                                    DspFactory factory, int32_t flags)
{
    auto record = std::make_unique<Module_Info>(id, name, category, factory, flags);
    // Must come before the move below, which gives the record away.
    listPinsFromDspInstance(*record);
    return ModuleRegistry::instance().registerModule(std::move(record));
}

RegisterOutcome registerModuleLegacy(const std::wstring& id, int32_t legacyNameId, int32_t legacyGroupId,
                                     DspFactory factory, int32_t flags)
{
    auto record = std::make_unique<Module_Info>(id, legacyNameId, legacyGroupId, factory, flags);
    listPinsFromDspInstance(*record);
    return ModuleRegistry::instance().registerModule(std::move(record));
}
