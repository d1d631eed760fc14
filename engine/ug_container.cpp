#include "engine/ug_container.h"

#include "engine/IWbAudioMaster.h"
#include "engine/ug_adder2.h"
#include "engine/ug_patch_param_setter.h"
#include "engine/ug_patch_param_watcher.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/builtin/BuiltinDescriptions.h"

ug_container::ug_container()
{
    push_back(new Voice(0));
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_container::~ug_container() = default;

void ug_container::GetModuleProperties(ModulePropertiesRecord& record)
{
    containerModuleProperties(record);
}

bool ug_container::GetPinProperties(int index, StaticPinRecord& record)
{
    return containerPinProperties(index, record);
}

IDspPatchManager* ug_container::GetPatchManager()
{
    if (patchManager)
        return patchManager;
    return parentContainer ? parentContainer->GetPatchManager() : nullptr;
}

void ug_container::ForEachContainer(const std::function<void(ug_container*)>& fn)
{
    for (auto* voice : *this)
        for (auto* module : voice->modules)
            module->ForEachContainer(fn);
    fn(this);
}

void ug_container::AddUG(ug_base* module)
{
    module->parentContainer = this;
    back()->AddModule(module);
}

void ug_container::CollectModules(std::vector<ug_base*>& list)
{
    for (auto* voice : *this)
        for (auto* module : voice->modules)
        {
            list.push_back(module);
            if (auto* inner = dynamic_cast<ug_container*>(module))
                inner->CollectModules(list);
        }
}

ug_adder2* ug_container::CreateAdder(int32_t datatype)
{
    if (datatype != DT_FSAMPLE)
        return nullptr;
    Module_Info* type = ModuleRegistry::instance().findModule(L"Float Adder2");
    ug_base* module = type ? type->createDspModule() : nullptr;
    auto* adder = dynamic_cast<ug_adder2*>(module);
    if (!adder)
    {
        delete module;
        return nullptr;
    }
    if (audioMaster)
        audioMaster->RegisterDynamicModule(adder);
    adder->CreatePlugsFromInfo();
    adder->audioMaster = audioMaster;
    AddUG(adder);
    adder->CreateAudioBuffers();
    return adder;
}

ug_base* ug_container::CreateHelper(const std::wstring& typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    ug_base* module = type ? type->createDspModule() : nullptr;
    if (!module)
        return nullptr;
    AddUG(module);
    module->SetupDynamic();
    return module;
}

ug_base* ug_container::GetDefaultSetter()
{
    if (!defaultSetter)
        defaultSetter = CreateHelper(L"WB Default Setter");
    return defaultSetter;
}

ug_patch_param_setter* ug_container::GetParameterSetter()
{
    if (!parameterSetter)
        parameterSetter = dynamic_cast<ug_patch_param_setter*>(CreateHelper(L"WB Patch Parameter Setter"));
    return parameterSetter;
}

ug_patch_param_watcher* ug_container::GetParameterWatcher()
{
    if (!parameterWatcher)
        parameterWatcher = dynamic_cast<ug_patch_param_watcher*>(CreateHelper(L"WB Patch Parameter Watcher"));
    return parameterWatcher;
}

void ug_container::ConnectHostControl(int32_t, UPlug*) {}

namespace
{
// The type itself is a static record of the module database, registered without a factory.
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"Container", &ug_container::CreateInstance);
} // namespace
