/*
 * Gives module-SDK types their shared defaults and a two-step way to a DSP module: the virtual
 * createInstance makes the SDK object, then the engine's hook turns it into an engine module.
 */
#include "moduledb/Module_Info3_base.h"

#include "moduledb/EngineHooks.h"
#include "moduledb/ModuleFlags.h"

#include <utility>

Module_Info3_base::Module_Info3_base()
{
    setFlags((getFlags() & ~moduleflag::listsOwnPins) | moduleflag::showOnStructure);
}

Module_Info3_base::Module_Info3_base(std::wstring id) : Module_Info(std::move(id))
{
    setFlags((getFlags() & ~moduleflag::listsOwnPins) | moduleflag::showOnStructure);
}

ug_base* Module_Info3_base::createDspModule()
{
    // Only the SDK host knows what the object is; without it no object is made.
    const auto host = engineHooks().hostSdkObject;
    // Tested before createInstance, so no object is made that nothing would take over.
    if (!host)
        return nullptr;
    void* object = createInstance(subtype::dsp, false);
    if (!object)
        return nullptr;
    return host(*this, object);
}

std::wstring Module_Info3_base::getExtraText() const
{
    return extraText_;
}
int Module_Info3_base::getSdkVersion() const
{
    // Module_Info3 overrides this with 3 for .gmpi files.
    return 2;
}
int Module_Info3_base::getGraphicsApi() const
{
    return graphicsApi_;
}
