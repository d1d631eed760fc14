#include "engine/Voice.h"

#include "engine/ug_base.h"

Voice::~Voice()
{
    for (auto* module : modules)
        delete module;
}

void Voice::AddModule(ug_base* module)
{
    modules.push_back(module);
}
