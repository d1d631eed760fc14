/*
 * Grows its outputs on demand while the graph is built, one for each host control, and registers
 * each with the container. Entry k of hostControls belongs to plug k + 2, and the lookups in
 * ConnectHostControl and Clone rely on that order. Open sends the values set during the build;
 * after that, the module's own event handling consists of starting the container's pending notes.
 */
#include "modules/voice/ug_voice_host_control_fanout.h"

#include "core/HostControls.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"

namespace
{
constexpr int32_t voicePitch = 7;
constexpr int32_t voiceActive = 12;
} // namespace

ug_voice_host_control_fanout::ug_voice_host_control_fanout()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_host_control_fanout::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

void ug_voice_host_control_fanout::CreateAudioBuffers()
{
    CreatePlugBuffers();
}

void ug_voice_host_control_fanout::ConnectHostControl(ug_container* container, int32_t hostControl, UPlug* destination)
{
    if (!destination)
        return;
    // A host control that already has an output gets another wire from it, not a second output.
    for (size_t k = 0; k < hostControls.size(); ++k)
        if (hostControls[k] == hostControl)
            if (UPlug* output = GetPlug(firstHostControlPlug + static_cast<int32_t>(k)))
            {
                ConnectAcrossOversamplers(output, destination);
                return;
            }

    // The first destination decides the output's data type.
    auto* output = new UPlug(this, DR_OUT, static_cast<PinDatatype>(destination->datatype));
    // PF_VALUE_CHANGED makes Open send the output's first value.
    output->flags |= PF_VALUE_CHANGED | (destination->flags & (PF_PARAMETER_LINKED | PF_HOST_CONTROL));
    // The mark selects the outputs that FindHostControlFeedback searches from; voiceActive is left
    // out of that search.
    if (isPolyphonicHostControl(hostControl) && hostControl != voiceActive)
        output->flags |= PF_VOICE_HOST_CONTROL;
    AddPlug(output);
    output->CreateBuffer();
    if (hostControl == voicePitch)
        output->SetValueFromText("5"); // 5 V: the A at 440 Hz, until a note says otherwise
    // Appended together with the new plug, which keeps list and plugs in step.
    hostControls.push_back(hostControl);
    ConnectAcrossOversamplers(output, destination);
    if (container)
        container->RegisterHostControlPin(hostControl, output);
}

ug_base* ug_voice_host_control_fanout::Clone()
{
    auto* copy = dynamic_cast<ug_voice_host_control_fanout*>(ug_base::Clone());
    if (!copy)
        return copy;
    // The copy needs its own list, and its own outputs registered with its container, to serve its
    // host controls.
    copy->hostControls = hostControls;
    if (copy->parentContainer)
        for (size_t k = 0; k < hostControls.size(); ++k)
            if (UPlug* output = copy->GetPlug(firstHostControlPlug + static_cast<int32_t>(k)))
                copy->parentContainer->RegisterHostControlPin(hostControls[k], output);
    return copy;
}

int32_t ug_voice_host_control_fanout::CalcLatency()
{
    // A negative latency means it has not been worked out yet; later calls return the stored
    // result.
    if (latency >= 0)
        return latency;
    // Inside an oversampler the module takes over that oversampler's latency; elsewhere it is 0.
    auto* oversampler = dynamic_cast<ug_oversampler*>(audioMaster);
    latency = oversampler ? oversampler->CalcLatency() : 0;
    return latency;
}

int32_t ug_voice_host_control_fanout::Open()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
    ug_base::Open();
    // Every voice starts from the value set while the graph was built.
    for (UPlug* plug : plugs)
        if (plug->direction == DR_OUT && (plug->flags & PF_VALUE_CHANGED))
        {
            SendPlugValue(clock, plug);
            // Cleared so that the value goes out once.
            plug->flags &= ~PF_VALUE_CHANGED;
        }
    return 0;
}

void ug_voice_host_control_fanout::HandleEvent(EngineEvent* e)
{
    if (e->eventType == UET_VOICE_HOST_CONTROL)
    {
        // The event ends here and is not passed to the base class.
        if (parentContainer)
            parentContainer->StartPendingNotes(e->time);
        return;
    }
    ug_base::HandleEvent(e);
}

std::unique_ptr<FeedbackTrace> ug_voice_host_control_fanout::FindHostControlFeedback()
{
    for (UPlug* output : plugs)
    {
        if (output->direction != DR_OUT || !(output->flags & PF_VOICE_HOST_CONTROL))
            continue;
        for (UPlug* to : output->connections)
        {
            // Marks the destination before the search enters its module.
            to->flags |= PF_POLYPHONIC_REACHED;
            // The first loop found ends the search and goes up to the caller.
            if (auto trace = to->owner->FindFeedbackLoop())
                return trace;
        }
    }
    return nullptr;
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered = registerModuleLegacy(
    L"WB Voice Host Control Fanout", 146, 32829, &ug_voice_host_control_fanout::CreateInstance, 0x100);
} // namespace
