// Lets the module database finish the engine modules its records make, without seeing ug_base.

#include "engine/BuiltinEngineObject.h"
#include "engine/gmpi/ProcessorApi.h"
#include "engine/ug_base.h"
#include "engine/ug_gmpi.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/Module_Info.h"
#include "moduledb/Module_Info3_base.h"

namespace
{
void bindDspModule(ug_base* module, Module_Info& type)
{
    module->moduleType = &type;
    module->ownLatency = type.getLatency();
}

// A built-in SDK type's object: an engine class of its own, or a processor in a host module;
// anything else is not hosted yet.
ug_base* hostSdkObject(Module_Info3_base& type, void* object)
{
    auto* unknown = static_cast<gmpi::api::IUnknown*>(object);
    void* processor = nullptr;
    ug_base* host = nullptr;
    void* builtin = nullptr;
    if (unknown->queryInterface(gmpi::api::IBuiltinEngineModuleIid, &builtin) == 0 && builtin)
    {
        host = static_cast<ug_base*>(builtin);
        host->moduleType = &type;
        host->ownLatency = type.getLatency();
    }
    else if (unknown->queryInterface(gmpi::api::IProcessorIid, &processor) == 0 && processor)
    {
        host = new ug_gmpi(static_cast<gmpi::api::IProcessor*>(processor));
        host->moduleType = &type;
        host->ownLatency = type.getLatency();
    }
    unknown->release();
    return host;
}

const bool installed = []
{
    EngineHooks hooks = engineHooks();
    hooks.bindDspModule = &bindDspModule;
    hooks.hostSdkObject = &hostSdkObject;
    installEngineHooks(hooks);
    return true;
}();
} // namespace
