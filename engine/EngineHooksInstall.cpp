// Lets the module database finish the engine modules its records make, without seeing ug_base.

#include "engine/ug_base.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/Module_Info.h"

namespace
{
void bindDspModule(ug_base* module, Module_Info& type)
{
    module->moduleType = &type;
    module->ownLatency = type.getLatency();
}

const bool installed = []
{
    EngineHooks hooks = engineHooks();
    hooks.bindDspModule = &bindDspModule;
    installEngineHooks(hooks);
    return true;
}();
} // namespace
