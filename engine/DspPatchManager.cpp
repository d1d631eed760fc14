/*
 * Builds a container's parameters from XML, starts them, and leads values and plug connections to
 * the right one. CreateFromXml comes first, then InitializeParameters, which fills the index map
 * and finds the automation output; until then, lookups by index find nothing. Searches by handle,
 * module or host control walk the parameter list in creation order and take the first match. A
 * host control that this container cannot resolve is passed to the parent container. Values for a
 * parameter that does not exist are dropped.
 */
#include "engine/DspPatchManager.h"

#include "core/HostControls.h"
#include "core/ParameterMetadata.h"
#include "core/my_input_stream.h"
#include "engine/FeedbackTrace.h"
#include "engine/IMidiAutomationOutput.h"
#include "engine/IPatchAutomator.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"

#include "core/NumberUtils.h"

#include <tinyxml.h>

namespace
{
constexpr int32_t idSetc = fourCharCode("setc");
} // namespace

ug_container* findVoiceContainer(ug_container* container)
{
    ug_container* c = container;
    while (c && !c->polyphonic && c->parentContainer)
        c = c->parentContainer;
    return c;
}

DspPatchManager::DspPatchManager(ug_container* owner) : container(owner) {}

DspPatchManager::~DspPatchManager() = default;

std::unique_ptr<DspPatchManager> DspPatchManager::CreateFromXml(ug_container* owner, TiXmlElement* element,
                                                                const ContainerPresets& presets)
{
    auto manager = std::make_unique<DspPatchManager>(owner);
    // Remains -1 when the element or the attribute is absent; a manager is made either way.
    int channel = -1;
    if (element)
        element->QueryIntAttribute("MidiChannel", &channel);
    manager->SetMidiChannel(channel);

    if (TiXmlElement* list = element ? element->FirstChildElement("Parameters") : nullptr)
        for (TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            int typeId = -1;
            child->QueryIntAttribute("DataType", &typeId);
            if (dsp_patch_parameter_base* parameter = manager->CreateParameter(typeId))
                parameter->SetupFromXml(child);
        }

    const int32_t handle = owner ? owner->handle : -1;
    // Searched from the back so that the last of several entries for one handle wins: with (5, A)
    // then (5, B), container 5 gets B. This follows the loop above because a preset fills
    // parameters that must already exist.
    for (auto it = presets.rbegin(); it != presets.rend(); ++it)
        if (it->first == handle)
        {
            manager->SetPresetFromXml(it->second, true);
            break;
        }
    return manager;
}

dsp_patch_parameter_base* DspPatchManager::CreateParameter(int32_t typeId)
{
    std::unique_ptr<dsp_patch_parameter_base> parameter = createPersistentObject<dsp_patch_parameter_base>(typeId);
    if (!parameter)
        return nullptr;
    parameter->manager = this;
    parameters.push_back(std::move(parameter));
    // The list owns the parameter. Each one has its own allocation, so pointers held elsewhere
    // survive the vector's growth.
    return parameters.back().get();
}

// Works in two passes: handles, shells and indexes are settled for the whole list before the
// second pass sends the first value out.
void DspPatchManager::InitializeParameters()
{
    byIndex.clear();
    IWbAudioMaster* master = container ? container->audioMaster : nullptr;
    for (auto& p : parameters)
    {
        if (master)
        {
            if (p->handle >= 0)
                master->RegisterModule(p.get(), p->handle);
            p->shell = master->GetShell();
        }
        // When an index is repeated, the parameter created last keeps it.
        if (p->index >= 0)
            byIndex[p->index] = p.get();
    }

    // The container's MIDI automation output, if it has one.
    automationOutput = nullptr;
    if (container && !container->empty())
        for (ug_base* module : container->front()->modules)
            if (auto* output = dynamic_cast<IMidiAutomationOutput*>(module))
            {
                automationOutput = output;
                break;
            }

    auto* automator = container ? dynamic_cast<IPatchAutomator*>(container->patchAutomator) : nullptr;
    for (auto& p : parameters)
    {
        // Single-valued parameters send their start value, polyphonic gates are set to 0 in each
        // key slot, and other polyphonic parameters are left as they are.
        if (!p->isPolyphonic)
        {
            if (p->IsHostTimeController() && automator)
                automator->SetHostTimeNeeded();
            p->SendValueToPlugs(0, nullptr, 0, true);
        }
        else if (p->isPolyphonicGate)
        {
            const float off = 0.0f;
            for (int32_t key = 0; key < dsp_patch_parameter_base::polyphonicSlotCount; ++key)
                p->StoreValue(0, key, &off, sizeof(off), 0);
        }
    }
}

void DspPatchManager::SendAllParameterValues()
{
    if (automationOutput)
        automationOutput->SendProgramChange(0);
    for (auto& p : parameters)
        if (!p->isPolyphonic)
            p->OnValueChanged(0, true);
}

void DspPatchManager::OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // A payload shorter than 4 bytes cannot hold the channel, so the old one is kept.
    if (msgId != idSetc || length < 4)
        return;
    int32_t channel = -1;
    stream.read(&channel, 4);
    midiChannel = channel;
    if (auto* automator = container ? dynamic_cast<IPatchAutomator*>(container->patchAutomator) : nullptr)
        automator->SetMidiChannel(static_cast<int16_t>(channel));
}

// Drops the parameter's old binding and its pending learn first, so it ends with at most one map
// entry. An id of 0 or more then binds, -2 arms learning, and other negative ids just unbind.
void DspPatchManager::RegisterMidiController(dsp_patch_parameter_base* parameter, int32_t automationId)
{
    for (auto it = automationMap.begin(); it != automationMap.end(); ++it)
        if (it->second == parameter)
        {
            automationMap.erase(it);
            break;
        }
    if (learnTarget == parameter)
        learnTarget = nullptr;
    if (automationId >= 0)
    {
        // A per-key id carries the key in its lowest bits, so these are cleared: 0x1200003C is
        // stored as 0x12000000, the form in which SetAutomationValue looks up polyphonic
        // parameters.
        const int32_t key = parameter->isPolyphonic
                                ? static_cast<int32_t>(static_cast<uint32_t>(automationId) & 0xFFFF0000u)
                                : automationId;
        automationMap.emplace(key, parameter); // after the entries of an equal key
    }
    else if (automationId == -2)
    {
        learnTarget = parameter;
    }
}

void DspPatchManager::SetMidiMappedValue(int64_t time, int32_t automationId, const void* data, int32_t size)
{
    const auto [first, last] = automationMap.equal_range(automationId);
    for (auto it = first; it != last; ++it)
        it->second->StoreValue(time, 0, data, size, dsp_patch_parameter_base::fromAutomation);
}

void DspPatchManager::SetParameterByIndex(int64_t time, int32_t index, float normalised, int32_t flags)
{
    const auto it = byIndex.find(index);
    if (it != byIndex.end() && it->second)
        it->second->SetNormalisedValueAt(time, 0, normalised, flags);
}

void DspPatchManager::SetParameterNormalised(int64_t time, int32_t handle, float normalised, int32_t flags)
{
    if (dsp_patch_parameter_base* p = FindParameterByHandle(handle))
        p->SetNormalisedValueAt(time, 0, normalised, flags);
}

void DspPatchManager::ApplyPreset(const DspPresetValues& preset)
{
    for (const auto& [handle, values] : preset.values)
    {
        dsp_patch_parameter_base* p = FindParameterByHandle(handle);
        // A parameter that ignores program changes is skipped only when the preset honours that
        // flag and is not applied to all.
        if (!p || (p->ignoreProgramChange && preset.honourIgnoreProgramChange && !preset.applyToAll))
            continue;
        // The smaller of the two counts ends the loop: 128 saved values for a parameter with one
        // slot set slot 0 alone.
        for (size_t slot = 0; slot < values.size() && slot < static_cast<size_t>(p->StoreCount()); ++slot)
        {
            const std::string& raw = values[slot];
            if (p->SetValueRawAt(raw.data(), static_cast<int32_t>(raw.size()), 0, static_cast<int32_t>(slot)))
                p->OnValueChanged(static_cast<int32_t>(slot), false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finding and binding

dsp_patch_parameter_base* DspPatchManager::FindParameterByHandle(int32_t handle)
{
    for (auto& p : parameters)
        if (p->handle == handle)
            return p.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindParameter(int32_t moduleHandle, int32_t moduleParamId)
{
    for (auto& p : parameters)
        if (p->moduleHandle == moduleHandle && p->moduleParamId == moduleParamId)
            return p.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindHostControlParameter(int32_t hostControl, int32_t moduleHandle)
{
    for (auto& p : parameters)
        if (p->hostControl == hostControl && p->moduleHandle == moduleHandle)
            return p.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindForHostControl(int32_t hostControl, int32_t moduleHandle, bool anyModule)
{
    // Without anyModule, a parameter with module handle -1 fits too, and creation order decides:
    // an earlier -1 entry wins over a later exact match.
    for (auto& p : parameters)
        if (p->hostControl == hostControl && (anyModule || p->moduleHandle == moduleHandle || p->moduleHandle == -1))
            return p.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindHostControlParameterForPlug(int32_t hostControl, UPlug* plug)
{
    if (!plug)
        return nullptr;
    ug_container* owner = plug->owner ? plug->owner->parentContainer : nullptr;
    // A plug without an owner or parent container searches with -1, which matches just the
    // parameters tied to no module.
    dsp_patch_parameter_base* p = FindForHostControl(hostControl, owner ? owner->handle : -1, false);
    if (p)
        p->ConnectPin(plug);
    return p;
}

void DspPatchManager::ConnectHostControl(int32_t hostControl, UPlug* plug)
{
    if (!plug)
        return;
    ug_container* owner = container;
    dsp_patch_parameter_base* p = nullptr;
    // Container scope searches for the plug's voice container, module scope accepts a parameter of
    // any module, and the rest must have module handle -1. Only container scope changes the owner,
    // and with it the setter that makes the connection.
    if (isContainerScopedHostControl(hostControl))
    {
        owner = findVoiceContainer(plug->owner ? plug->owner->parentContainer : nullptr);
        if (owner)
            p = FindForHostControl(hostControl, owner->handle, false);
    }
    else if (isModuleScopedHostControl(hostControl))
    {
        p = FindForHostControl(hostControl, -1, true);
    }
    else
    {
        p = FindHostControlParameter(hostControl, -1);
    }

    if (p && owner)
    {
        if (ug_patch_param_setter* setter = owner->GetParameterSetter())
            setter->ConnectParameter(p, plug);
        return;
    }
    // The parent is asked only after this container found nothing, so the nearest parameter wins.
    // With no parent left, the plug stays unconnected.
    if (!p && container && container->parentContainer)
        container->parentContainer->ConnectHostControl(hostControl, plug);
}

dsp_patch_parameter_base* DspPatchManager::ConnectParameterPlug(int32_t parameterHandle, UPlug* plug)
{
    dsp_patch_parameter_base* p = FindParameterByHandle(parameterHandle);
    if (p && plug)
        p->ConnectPin(plug);
    return p;
}

std::unique_ptr<FeedbackTrace> DspPatchManager::FindParameterFeedback(ug_container* k)
{
    if (!k)
        return nullptr;
    // Starts from the outputs of k's polyphonic parameters and marks each plug they feed. The
    // first trace that comes back ends the search; null means that none did.
    for (auto& p : parameters)
    {
        if (!p->isPolyphonic || p->moduleHandle != k->handle)
            continue;
        for (UPlug* output : p->outputPlugs)
            for (UPlug* destination : output->connections)
                if (auto trace = destination->MarkReached())
                    return trace;
    }
    return nullptr;
}

void DspPatchManager::BindContainerParameters(ug_container* k)
{
    if (!k)
        return;
    for (auto& p : parameters)
        if (p->moduleHandle == k->handle)
            p->voiceContainer = k;
}

int32_t DspPatchManager::GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback)
{
    // The module's own parameter goes before the shared one with module handle -1; the fallback
    // serves when neither exists.
    dsp_patch_parameter_base* p = FindHostControlParameter(hostControl, moduleHandle);
    if (!p)
        p = FindHostControlParameter(hostControl, -1);
    return p ? saturateToInt32(p->GetValueAsNumber(0)) : fallback;
}

void DspPatchManager::SetHostControlValue(int32_t hostControl, int32_t value)
{
    dsp_patch_parameter_base* p = FindForHostControl(hostControl, -1, true);
    // Passing the number as text leaves its conversion to the parameter, whatever value type that
    // has.
    if (p && p->SetValueFromString(intToValueText(value), 0, 0))
        p->OnValueChanged(0, false);
}
