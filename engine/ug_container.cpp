#include "engine/ug_container.h"

#include "engine/DspPatchManager.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_adder2.h"
#include "engine/ug_patch_param_setter.h"
#include "engine/ug_patch_param_watcher.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/builtin/BuiltinDescriptions.h"

#include <algorithm>
#include <climits>
#include <tinyxml.h>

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
        return patchManager.get();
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

// ---------------------------------------------------------------------------------------------
// Set-up and build passes

void ug_container::SetupFromXml(IWbAudioMaster* master, TiXmlElement* element)
{
    ug_base::SetupFromXml(master, element);
    int value = 0;
    if (element->QueryIntAttribute("Polyphonic", &value) == TIXML_SUCCESS && value == 1)
        polyphonic = true;
}

void ug_container::CreatePatchManager(TiXmlElement* element, const ContainerPresets& presets)
{
    patchManagerContainer = this;
    patchManager = DspPatchManager::CreateFromXml(this, element, presets);
}

void ug_container::SetPolyphony(int32_t voices)
{
    polyphony = std::clamp(voices, 1, 128);
}

void ug_container::SetVoiceReserve(int32_t voices)
{
    voiceReserve = std::clamp(voices, 0, 32);
}

void ug_container::EnsurePatchAutomator()
{
    if (patchAutomator)
        return;
    patchAutomator = CreateHelper(L"WB Patch Automator");
    if (patchAutomator)
        patchAutomator->patchManagerContainer = this;
}

void ug_container::PostBuildStuff(bool applyDefaults)
{
    if (IDspPatchManager* manager = GetPatchManager())
    {
        constexpr int32_t absent = INT_MIN;
        const int32_t silence = manager->GetHostControlValue(50, -1, absent);
        if (silence != absent)
            if (auto* master = dynamic_cast<WbAudioMaster*>(audioMaster))
                master->silenceOptimisation = silence != 0;
        const int32_t mpe = manager->GetHostControlValue(53, -1, absent);
        if (mpe != absent)
            if (WbAudioMaster* top = GetTopAudioMaster())
                top->SetMpeMode(mpe);
    }

    if (applyDefaults && !empty())
    {
        // Indexes, not iterators: a default may add the default setter to this voice.
        std::vector<ug_base*>& members = front()->modules;
        for (size_t i = 0; i < members.size(); ++i)
            members[i]->ApplyPinDefaults();
    }

    if (!parentContainer)
        FinishBuild();
}

void ug_container::PostBuildStuff_pass2()
{
    WbAudioMaster* top = GetTopAudioMaster();
    IWbShellDsp* shell = top ? top->GetShell() : nullptr;
    if (LatencyMap* latencies = shell ? shell->GetLatencyMap() : nullptr; latencies && top->GetLatencyLimit() != 0)
    {
        for (const auto& [moduleHandle, samples] : *latencies)
            if (samples != 0)
                if (auto* module = dynamic_cast<ug_base*>(top->FindModule(moduleHandle)))
                    module->ownLatency = samples;
        std::vector<ug_base*> members;
        CollectModules(members);
        for (ug_base* module : members)
            module->CalcLatency();
    }

    int32_t counter = -1;
    auto order = [&counter](ug_base* module)
    {
        if (auto trace = module->AssignExecutionOrder(counter))
            throw FeedbackTrace(std::move(*trace));
    };
    ForEachContainer(
        [&](ug_container* container)
        {
            std::vector<ug_base*> members;
            container->CollectModules(members);
            // Modules that feed nothing first, so each walk covers a whole chain upstream.
            for (ug_base* module : members)
                if (module->sortOrder < 0 &&
                    std::none_of(module->plugs.begin(), module->plugs.end(),
                                 [](const UPlug* p) { return p->direction == DR_OUT && !p->connections.empty(); }))
                    order(module);
            for (ug_base* module : members)
                if (module->sortOrder < 0)
                    order(module);
        });
    ForEachContainer(
        [](ug_container* container)
        {
            for (Voice* voice : *container)
                std::stable_sort(voice->modules.begin(), voice->modules.end(),
                                 [](const ug_base* a, const ug_base* b) { return a->sortOrder < b->sortOrder; });
        });
    if (top)
        top->ResolveFeedbackDelays();
}

void ug_container::FinishBuild()
{
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->FinishBuild();
    // Pins tied through the container boundary become direct wires between the modules.
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* own = plugs[i];
        UPlug* inner = own->tiedPlug;
        if (!inner || inner->connections.empty())
            continue;
        (own->direction == DR_OUT ? own : inner)->BypassTiedPair();
    }
}

// ---------------------------------------------------------------------------------------------
// Running

int32_t ug_container::Open()
{
    ug_base::Open();
    audioMaster->RegisterCpuSummer(this);
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->Open();
    if (patchManager)
        patchManager->InitializeParameters();
    return 0;
}

void ug_container::Close()
{
    for (Voice* voice : *this)
        for (ug_base* module : voice->modules)
            module->Close();
    ug_base::Close();
}

void ug_container::UpdateCpu(int32_t)
{
    ForwardCpuTime();
}

namespace
{
// The type itself is a static record of the module database, registered without a factory.
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"Container", &ug_container::CreateInstance);
} // namespace
