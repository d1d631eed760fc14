/*
 * Takes values arriving from watched output pins and passes them on to the parameters bound to
 * those pins. The Watch operations add one input per source and append the matching parameter to
 * watched, so that entry k belongs to plug k + 3. After the build, RemoveUnusedPlugs marks the
 * polyphonic sources and trims the voice copies, keeping both lists aligned. On the audio thread
 * OnPlugStateChange uses the plug index to find the parameter and reports under the current voice
 * id, or under voice 0 for an unmarked source.
 */
#include "engine/ug_patch_param_watcher.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

namespace
{
constexpr uint16_t perVoicePlug = 0x400;         // the source is polyphonic: report per voice
constexpr uint16_t parameterHandlePlug = 0x8000; // the source names its parameter by handle
} // namespace

ug_patch_param_watcher::ug_patch_param_watcher()
{
    flags |= UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_patch_param_watcher::~ug_patch_param_watcher() = default;

// The order matters: the voice id pin must be the third, as voiceIdPlug is 2. That pin is bound to
// virtualVoiceId, the variable read when values are reported.
void ug_patch_param_watcher::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", pinflag::isPrivate, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", pinflag::isPrivate, L"", nullptr);
    AddInterfaceObject(pins, &virtualVoiceId, L"Voice/VirtualVoiceId", DR_IN, DT_INT, L"", L"",
                       pinflag::isPolyphonic | pinflag::hostControlBound, L"", nullptr);
}

void ug_patch_param_watcher::CreateAudioBuffers()
{
    CreatePlugBuffers();
}

// Each caller must push exactly one entry to watched afterwards, null included, or the later
// inputs would report to the wrong parameters.
UPlug* ug_patch_param_watcher::AddWatchPlug(UPlug* source)
{
    auto* input = new UPlug(this, DR_IN, static_cast<PinDatatype>(source->datatype));
    input->flags |= PF_NONLINEAR;
    input->CreateBuffer();
    AddPlug(input);
    Connect(source, input);
    ConnectMidiToAutomatorOutput();
    return input;
}

// Called for every added input, but does nothing once MIDI Out has a connection. The patch
// manager's container is preferred over the parent, and its first voice is searched for the
// automator output.
void ug_patch_param_watcher::ConnectMidiToAutomatorOutput()
{
    UPlug* midiOut = GetPlug(1);
    ug_container* automatorContainer = patchManagerContainer ? patchManagerContainer : parentContainer;
    // The check for an empty container must come before front(), which is undefined when there are
    // no voices.
    if (!midiOut || !midiOut->connections.empty() || !automatorContainer || automatorContainer->empty())
        return;
    for (ug_base* module : automatorContainer->front()->modules)
        if (module->moduleType && module->moduleType->getId() == L"MIDI Automator Output")
        {
            if (UPlug* hiddenInput = module->GetPlugByName(L"Hidden Input"))
                Connect(midiOut, hiddenInput); // so the watcher runs before the automator output
            return;
        }
}

void ug_patch_param_watcher::WatchParameter(int32_t moduleHandle, int32_t parameterId, UPlug* source)
{
    AddWatchPlug(source);
    dsp_patch_parameter_base* parameter = nullptr;
    if (auto* services = parameterBindingServices())
        parameter = services->FindParameter(GetPatchManager(), moduleHandle, parameterId);
    watched.push_back(parameter);
}

void ug_patch_param_watcher::WatchHostControl(int32_t hostControl, UPlug* source)
{
    UPlug* input = AddWatchPlug(source);
    dsp_patch_parameter_base* parameter = nullptr;
    if (auto* services = parameterBindingServices())
    {
        // With this flag set, the hostControl argument holds a parameter handle, not a host
        // control id.
        if (source->flags & parameterHandlePlug)
            parameter = services->ConnectParameterPlug(GetPatchManager(), hostControl, input);
        else
            parameter = services->FindHostControlParameterForPlug(GetPatchManager(), hostControl, input);
    }
    watched.push_back(parameter);
}

// Must run after the sources are connected, because polyphony is read from the owner of each
// input's first connection. The marks are set before the early return, so the container's own
// watcher gets them too.
void ug_patch_param_watcher::RemoveUnusedPlugs()
{
    for (UPlug* plug : plugs)
        if (plug->index >= firstWatchPlug && !plug->connections.empty() &&
            (plug->connections.front()->owner->flags & UGF_POLYPHONIC))
            plug->flags |= perVoicePlug;

    if (cloneHead == this)
        return; // the container's own watcher keeps every source

    std::vector<UPlug*> kept;
    std::vector<dsp_patch_parameter_base*> keptParameters;
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        UPlug* plug = plugs[i];
        // The three fixed pins stay in every copy, whatever their flags.
        if (static_cast<int32_t>(i) < firstWatchPlug || (plug->flags & perVoicePlug))
        {
            kept.push_back(plug);
            if (static_cast<int32_t>(i) >= firstWatchPlug)
            {
                // Plug 5 maps to entry 2. Where no entry exists, null is kept so the lists stay
                // the same length.
                const size_t entry = i - firstWatchPlug;
                keptParameters.push_back(entry < watched.size() ? watched[entry] : nullptr);
            }
            continue;
        }
        // Disconnected before deletion so that the source is not left pointing at a freed plug.
        plug->DisconnectAll();
        delete plug;
    }
    plugs = std::move(kept);
    watched = std::move(keptParameters);
    // Reporting finds the parameter by plug index, so the indices must close up with the lists. If
    // plug 4 is dropped, plug 5 becomes 4 and its parameter moves from entry 2 to entry 1.
    for (size_t i = 0; i < plugs.size(); ++i)
        plugs[i]->index = static_cast<int16_t>(i);
}

void ug_patch_param_watcher::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t /*state*/)
{
    ParameterBindingServices* services = parameterBindingServices();
    if (!services)
        return;

    // Shared by both cases below. An input whose parameter was not found has a null entry and is
    // skipped.
    auto report = [&](UPlug* input, int32_t voice)
    {
        const size_t entry = static_cast<size_t>(input->index - firstWatchPlug);
        if (entry < watched.size() && watched[entry])
            services->SetValueFromPin(watched[entry], voice, input);
    };

    if (plug->index == voiceIdPlug)
    {
        // A new voice: its polyphonic sources tell their parameters the values of that voice.
        for (UPlug* input : plugs)
            if (input->index >= firstWatchPlug && (input->flags & perVoicePlug))
                report(input, virtualVoiceId);
        return;
    }
    // MIDI plugs 0 and 1 fall through without a report.
    if (plug->index >= firstWatchPlug)
        report(plug, (plug->flags & perVoicePlug) ? virtualVoiceId : 0);
}

ug_base* ug_patch_param_watcher::Clone()
{
    auto* copy = static_cast<ug_patch_param_watcher*>(ug_base::Clone());
    // The copy starts with the full list, matching its full set of plugs, and can then be trimmed
    // on its own. The parameter pointers are shared, not owned.
    if (copy)
        copy->watched = watched;
    return copy;
}

namespace
{
// Registers the watcher's factory function during static initialization; the variable itself is
// not read.
[[maybe_unused]] const RegisterOutcome watcherRegistered =
    registerModuleLegacy(L"WB Patch Parameter Watcher", 153, 32829, &ug_patch_param_watcher::CreateInstance, 0x100);
} // namespace
