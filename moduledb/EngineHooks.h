#pragma once
// What the module database needs of the engine, installed by the engine at
// start-up. The database sits below the engine and never sees ug_base itself.

#include "moduledb/DspFactory.h"

class Module_Info;
class Module_Info3_base;
namespace gmpi
{
class IMpUnknown;
}

struct EngineHooks
{
    // Finishes a DSP module just made from a record's legacy factory: its type record and latency.
    void (*bindDspModule)(ug_base* module, Module_Info& type) = nullptr;
    // Wraps a module-SDK DSP object in its host module, or releases it and gives null.
    ug_base* (*hostSdkObject)(Module_Info3_base& type, void* object) = nullptr;
    // Makes the DSP object of a plug-in-file type through its library's factory and
    // wraps it in its host module; null when it cannot. The factory stays the caller's.
    ug_base* (*hostPluginFactory)(Module_Info3_base& type, gmpi::IMpUnknown* factory) = nullptr;
};

// Installs the hooks; returns the previous ones.
EngineHooks installEngineHooks(const EngineHooks& hooks);
const EngineHooks& engineHooks();
