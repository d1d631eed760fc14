#include "engine/ModuleMonitor.h"

#include "engine/IWbAudioMaster.h"
#include "engine/ug_base.h"

ModuleMonitor::ModuleMonitor(ug_base* monitored) : module(monitored), plugData(monitored->plugs.size(), 0)
{
    if (monitored->cloneHead == monitored && monitored->audioMaster)
        monitored->audioMaster->RegisterModuleMonitor(this);
}
