/*
 * Builds and runs the outputs that carry patch parameters and host controls into module inputs.
 * During the graph build the Connect operations find or add an output plug and record what it
 * carries in bindings, where entry k describes plug k + 2; nearly every method relies on that
 * pairing. Values themselves are written by the installed binding services, which are given each
 * bound plug and are looked up anew at every use. Once opened, the module sends its pending
 * outputs, then either sleeps or, in a container with a polyphonic source, keeps a repeating timer
 * that wakes voices one by one.
 */
#include "engine/ug_patch_param_setter.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"

#include <algorithm>
#include <atomic>

namespace
{
// Atomic because installation happens on one thread while engine threads read the pointer. The
// object is borrowed: nothing here deletes it, so it must outlive its users.
std::atomic<ParameterBindingServices*> installedServices{nullptr};

constexpr int32_t voicePitchHostControl = 7;
constexpr uint16_t handedOverFromInnerSetter = 0x800; // plug flag
constexpr int32_t voiceActiveHostControl = 12;

// Host controls that hold one value per voice.
bool isPerVoiceHostControl(int32_t id)
{
    // An id of -1, meaning no host control, falls outside these ranges and answers false. The
    // pitch control, 7, lies in the first range, which lets AddParameterPlug test for it inside
    // the per-voice branch.
    return (id >= 5 && id <= 12) || (id >= 29 && id <= 38) || id == 41 || id == 62;
}
} // namespace

ParameterBindingServices* installParameterBindingServices(ParameterBindingServices* services)
{
    // The swap is a single atomic step, and the previous pointer is handed back so that a caller
    // can reinstall it later.
    return installedServices.exchange(services);
}

ParameterBindingServices* parameterBindingServices()
{
    return installedServices.load();
}

ug_patch_param_setter::ug_patch_param_setter()
{
    flags |= UGF_PARAMETER_SETTER;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_patch_param_setter::~ug_patch_param_setter() = default;

void ug_patch_param_setter::ListPins(InterfaceObjectArray& pins)
{
    // Pin order fixes the plug indices: MIDI In is 0, which FinishBuild fetches by number, and
    // MIDI Out is 1. Adding a pin here means raising firstBoundPlug as well.
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

void ug_patch_param_setter::CreateAudioBuffers()
{
    CreatePlugBuffers();
}

void ug_patch_param_setter::ConnectParameter(dsp_patch_parameter_base* parameter, UPlug* destination)
{
    // Linear search for an output already carrying this parameter. Entry k maps to plug k + 2, so
    // a match at k = 1 reuses plug 3 and adds no second output.
    for (size_t k = 0; k < bindings.size(); ++k)
        if (bindings[k].parameter == parameter)
            if (UPlug* output = GetPlug(firstBoundPlug + static_cast<int32_t>(k)))
            {
                ConnectAcrossOversamplers(output, destination);
                return;
            }
    AddParameterPlug(parameter, destination);
}

// Makes a new output on each call, even when the parameter already has one. If no services are
// installed the parameter stays null, and the destination is still wired to an output.
void ug_patch_param_setter::ConnectParameterById(int32_t moduleHandle, int32_t parameterId, UPlug* destination)
{
    dsp_patch_parameter_base* parameter = nullptr;
    if (auto* services = parameterBindingServices())
        parameter = services->FindParameter(GetPatchManager(), moduleHandle, parameterId);
    AddParameterPlug(parameter, destination);
}

void ug_patch_param_setter::AddParameterPlug(dsp_patch_parameter_base* parameter, UPlug* destination)
{
    // The output takes the datatype of the input it is made for. Inputs that share it later do not
    // change that type.
    auto* output = new UPlug(this, DR_OUT, static_cast<PinDatatype>(destination->datatype));
    output->flags |= destination->flags & (PF_PARAMETER_LINKED | PF_HOST_CONTROL);
    AddPlug(output);
    output->CreateBuffer();

    ParameterBindingServices* services = parameterBindingServices();
    if (parameter && services)
    {
        const int32_t hostControl = services->HostControlOf(parameter);
        // Per-voice treatment needs an input destination that is not MIDI; other destinations get
        // a plain output even for a per-voice control.
        if (isPerVoiceHostControl(hostControl) && destination->direction == DR_IN && destination->datatype != DT_MIDI)
        {
            // Sent once at Open, so every voice starts from a value before its first note.
            output->flags |= PF_VOICE_HOST_CONTROL | PF_VALUE_CHANGED;
            if (hostControl == voicePitchHostControl)
                output->SetValueFromText("5"); // 5 V: the A at 440 Hz
        }
    }

    // Pushed for a null parameter too, since every added plug needs its entry to keep the k + 2
    // pairing. Clone later passes over such an entry because it has neither parameter nor
    // container.
    bindings.push_back({parameter, nullptr, -1});
    ConnectAcrossOversamplers(output, destination);
    if (parameter && services)
        services->ConnectPin(parameter, output);
}

// Shares one output per pair of container and host control. In contrast to AddParameterPlug, the
// binding names the container rather than a parameter, and the services register the plug with
// that container.
void ug_patch_param_setter::ConnectHostControl(ug_container* container, int32_t hostControl, UPlug* destination)
{
    for (size_t k = 0; k < bindings.size(); ++k)
        if (bindings[k].container == container && bindings[k].hostControl == hostControl)
            if (UPlug* output = GetPlug(firstBoundPlug + static_cast<int32_t>(k)))
            {
                ConnectAcrossOversamplers(output, destination);
                return;
            }

    auto* output = new UPlug(this, DR_OUT, static_cast<PinDatatype>(destination->datatype));
    // Marked as changed so that the first send after Open includes this plug.
    output->flags |= (destination->flags & (PF_PARAMETER_LINKED | PF_HOST_CONTROL)) | PF_VALUE_CHANGED;
    // Voice-active is the one host control bound here without the per-voice flag.
    if (hostControl != voiceActiveHostControl)
        output->flags |= PF_VOICE_HOST_CONTROL;
    AddPlug(output);
    output->CreateBuffer();
    bindings.push_back({nullptr, container, hostControl});
    if (auto* services = parameterBindingServices())
        services->RegisterHostControlPin(container, hostControl, output);
    ConnectAcrossOversamplers(output, destination);
}

// Moves a plug and its binding together, leaving both setters with matching lists. It changes the
// plugs vector and the indices of the remaining plugs, so a caller must not hold iterators or
// indices into that list across the call.
void ug_patch_param_setter::MovePlugToContainerSetter(UPlug* source)
{
    // Plugs upstream of a MIDI-CV redirect or an automator deliver a block later, from the
    // container's delayed setter.
    ug_patch_param_setter* other = parentContainer ? parentContainer->GetDelayedParameterSetter() : nullptr;
    // Without a delayed setter there is nowhere to move the plug, and the delayed setter must not
    // move a plug to itself.
    if (!other || other == this)
        return;
    auto found = std::find(plugs.begin(), plugs.end(), source);
    if (found == plugs.end())
        return;
    const auto index = found - plugs.begin();
    if (index < firstBoundPlug)
        return; // the MIDI pins stay

    // Converts a plug index to its binding entry: plug 5 belongs to entry 3.
    const auto binding = bindings.begin() + (index - firstBoundPlug);
    if (binding < bindings.end())
    {
        other->bindings.push_back(*binding);
        bindings.erase(binding);
    }
    // Erased along with the binding so later plugs and entries shift down by the same step. After
    // plug 3 leaves, old plug 4 becomes plug 3 and its binding moves from entry 2 to entry 1.
    plugs.erase(found);

    // The plug's index is its place in its new owner's list, as every event it sends assumes.
    other->plugs.push_back(source);
    source->index = static_cast<int16_t>(other->plugs.size() - 1);
    source->owner = other;
    source->flags |= handedOverFromInnerSetter;
    // Renumbers the plugs left behind, whose stored indices are stale after the erase.
    for (size_t i = 0; i < plugs.size(); ++i)
        plugs[i]->index = static_cast<int16_t>(i);
}

// Searches the modules of every voice in the parent container and stops at the first polyphonic
// source. A setter without a parent answers false, which also guards the later use of
// parentContainer in Open.
bool ug_patch_param_setter::ContainerHoldsPolyphonicSource() const
{
    if (!parentContainer)
        return false;
    for (const Voice* voice : *parentContainer)
        for (const ug_base* module : voice->modules)
            if (module->flags & UGF_POLYPHONIC_SOURCE)
                return true;
    return false;
}

int32_t ug_patch_param_setter::Open()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
    ug_base::Open();
    // Scheduled for the current clock, so outputs flagged as changed during the build are sent as
    // soon as the engine starts.
    ScheduleCall(clock, &ug_base::SendPendingOutputs);

    // Voices are woken one after another, every four blocks after the first eight.
    // One timer per container: the delayed setter only carries handed-over plugs.
    if (ContainerHoldsPolyphonicSource() && parentContainer->delayedParameterSetter != this)
    {
        // With 64-sample blocks the interval is 256 samples and the first timer event falls 512
        // samples after the opening clock.
        voiceTimerInterval = 4 * audioMaster->GetBlockSize();
        AddEvent(new EngineEvent(clock + 2 * voiceTimerInterval, voiceTimerEvent));
        SetProcessRoutine(&ug_base::DoNothing); // stays awake for its timer
    }
    return 0;
}

void ug_patch_param_setter::HandleEvent(EngineEvent* e)
{
    if (e->eventType != voiceTimerEvent)
    {
        ug_base::HandleEvent(e);
        return;
    }
    if (auto* services = parameterBindingServices(); services && parentContainer)
        services->ActivateNextVoice(parentContainer);
    // Each event schedules its successor, so the timer goes on even when there are no services and
    // no voice was woken. Dropping this line would end the waking after one voice.
    AddEvent(new EngineEvent(clock + voiceTimerInterval, voiceTimerEvent));
}

void ug_patch_param_setter::FinishBuild()
{
    if (auto* services = parameterBindingServices(); services && parentContainer)
        services->ConnectToPatchAutomatorMidi(parentContainer, GetPlug(0));
}

ug_base* ug_patch_param_setter::Clone()
{
    ug_base* copy = ug_base::Clone();
    ParameterBindingServices* services = parameterBindingServices();
    if (!copy || !services)
        return copy;
    // The copy's outputs reach the same parameters and voices; the bindings stay with the original.
    for (size_t k = 0; k < bindings.size(); ++k)
    {
        // The copy's plugs are looked up by the original's binding positions, so the copy must
        // have the same plug order. A missing plug ends the loop, as the later ones would be
        // missing too.
        UPlug* output = copy->GetPlug(firstBoundPlug + static_cast<int32_t>(k));
        if (!output)
            break;
        if (bindings[k].parameter)
            services->ConnectPin(bindings[k].parameter, output);
        else if (bindings[k].container)
            services->RegisterHostControlPin(bindings[k].container, bindings[k].hostControl, output);
    }
    return copy;
}

namespace
{
// The variable exists for the side effect of its initializer, which registers the module type with
// its factory function during static initialization.
[[maybe_unused]] const RegisterOutcome setterRegistered =
    registerModuleLegacy(L"WB Patch Parameter Setter", 146, 32829, &ug_patch_param_setter::CreateInstance, 0x100);
} // namespace
