// Lets the module database finish the engine modules its records make, without seeing ug_base:
// legacy engine classes get their type; module-SDK objects, built in or from plug-in files, go
// into the host module of their interface.

#include "core/TextEncoding.h"
#include "engine/ug_base.h"
#include "engine/ug_gmpi.h"
#include "engine/ug_plugin3.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/PluginInterfaces.h"
#include "interfaces/ProcessorApi.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/MessageSink.h"
#include "moduledb/Module_Info.h"
#include "moduledb/Module_Info3_base.h"
#include "moduledb/PluginPtr.h"

namespace
{
void bindDspModule(ug_base* module, Module_Info& type)
{
    module->moduleType = &type;
    module->ownLatency = type.getLatency();
}

void bindHost(ug_base* host, Module_Info3_base& type)
{
    bindDspModule(host, type);
    host->flags = static_cast<uint32_t>(type.getDspFlags());
}

// A host over the newer DSP face; the object's setHost gets the host's gmpi::IGmpiHost face.
ug_base* hostPlugin2(Module_Info3_base& type, gmpi_sdk::PluginPtr<gmpi::IMpPlugin2> plugin)
{
    auto* host = new ug_plugin3<gmpi::IMpPlugin2>(plugin.detach());
    bindHost(host, type);
    host->plugin->setHost(static_cast<gmpi::IGmpiHost*>(host));
    return host;
}

ug_base* hostProcessor(Module_Info3_base& type, gmpi::api::IProcessor* processor)
{
    auto* host = new ug_gmpi(&type, processor);
    bindHost(host, type);
    return host;
}

// A built-in SDK type's object: an SDK3 DSP object or a processor.
ug_base* hostSdkObject(Module_Info3_base& type, void* object)
{
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> made(static_cast<gmpi::IMpUnknown*>(object));
    if (auto plugin = gmpi_sdk::queryPluginInterface<gmpi::IMpPlugin2>(made.get(), gmpi::iid::IMpPlugin2))
        return hostPlugin2(type, std::move(plugin));
    if (auto processor = gmpi_sdk::queryPluginInterface<gmpi::api::IProcessor>(made.get(), gmpi::api::IProcessorIid))
        return hostProcessor(type, processor.get());
    return nullptr;
}

// An older DSP object: made by the hosted factory, which hands it the host at once.
ug_base* hostOlderPlugin(Module_Info3_base& type, gmpi::IMpUnknown* factory)
{
    auto hosted = gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryHosted>(factory, gmpi::iid::IModuleFactoryHosted);
    if (!hosted)
        return nullptr;
    auto* host = new ug_plugin3<gmpi::IMpPlugin>();
    void* object = nullptr;
    if (hosted->createInstance(toUtf16(type.getId()).c_str(), subtype::dsp, static_cast<gmpi::IMpHost*>(host),
                               &object) != gmpi::result::ok)
    {
        MessageSink::show(L"Fail to instansiate module audio class (" + type.getId() +
                              L"). check RegisterPlugin() matches XML file module id",
                          messagetype::error);
        delete host;
        return nullptr;
    }
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> made(static_cast<gmpi::IMpUnknown*>(object));
    auto plugin = gmpi_sdk::queryPluginInterface<gmpi::IMpPlugin>(made.get(), gmpi::iid::IMpPlugin);
    if (!plugin)
    {
        delete host;
        return nullptr;
    }
    host->AttachPlugin(plugin.detach());
    bindHost(host, type);
    return host;
}

// A plug-in file's DSP object, made through its library's factory.
ug_base* hostPluginFactory(Module_Info3_base& type, gmpi::IMpUnknown* factory)
{
    if (auto wide = gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryWide>(factory, gmpi::iid::IModuleFactoryWide))
    {
        void* object = nullptr;
        if (wide->createInstance(toUtf16(type.getId()).c_str(), subtype::dsp, &object) != gmpi::result::ok || !object)
            return nullptr;
        gmpi_sdk::PluginPtr<gmpi::IMpUnknown> made(static_cast<gmpi::IMpUnknown*>(object));
        if (auto plugin = gmpi_sdk::queryPluginInterface<gmpi::IMpPlugin2>(made.get(), gmpi::iid::IMpPlugin2))
            return hostPlugin2(type, std::move(plugin));
        made.reset();
        return hostOlderPlugin(type, factory);
    }
    if (auto utf8 = gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryUtf8>(factory, gmpi::iid::IModuleFactoryUtf8))
    {
        void* object = nullptr;
        if (utf8->createInstance(wideToUtf8(type.getId()).c_str(), subtype::dsp, &object) != gmpi::result::ok ||
            !object)
            return nullptr;
        gmpi_sdk::PluginPtr<gmpi::IMpUnknown> made(static_cast<gmpi::IMpUnknown*>(object));
        if (auto processor =
                gmpi_sdk::queryPluginInterface<gmpi::api::IProcessor>(made.get(), gmpi::api::IProcessorIid))
            return hostProcessor(type, processor.get());
    }
    return nullptr;
}

const bool engineHooksInstalled = []
{
    EngineHooks hooks = engineHooks();
    hooks.bindDspModule = &bindDspModule;
    hooks.hostSdkObject = &hostSdkObject;
    hooks.hostPluginFactory = &hostPluginFactory;
    installEngineHooks(hooks);
    return true;
}();
} // namespace
