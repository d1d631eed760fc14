/*
 * Owns the modules of one voice, copies them for further voices, and decides when a voice may
 * sleep. On the build side, modules arrive through AddModule, which also records on the container
 * what they imply; FinishPolyphony then spreads the polyphonic marking, lets modules insert voice
 * mutes and finally wires a monitor to the outputs where the voice ends. On the audio side,
 * CheckSuspend asks the container to suspend a silent, released voice, and Activate resumes it.
 * Walks that can add modules use indexes or a snapshot, because the module list may grow under
 * them.
 */
#include "engine/Voice.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/WbException.h"
#include "engine/ug_adder2.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"

#include <algorithm>

Voice::~Voice()
{
    for (auto* module : modules)
        delete module;
}

void Voice::AddModule(ug_base* module)
{
    // Stored before the container test, so a voice built without a container still owns and
    // deletes its modules.
    modules.push_back(module);
    if (!container)
        return;
    if (module->flags & UGF_POLYPHONIC_SOURCE)
        container->polyphonic = true;
    if (module->flags & UGF_CLONED_MIDI)
    {
        // Voices are cloned at one level only.
        for (ug_container* outer = container->parentContainer; outer; outer = outer->parentContainer)
            if (outer->clonedVoices)
                throw WbException(2, 0, 0, L"");
        container->clonedVoices = true;
    }
    if (module->flags & UGF_LEGACY_VOICE_MUTE)
        container->legacyVoiceMute = true;
    if (module->flags & UGF_PATCH_AUTOMATOR)
        container->patchAutomator = container->IsPatchAutomator(module) ? module : nullptr;
}

void Voice::RemoveModule(ug_base* module)
{
    // Only the pointer goes; the flags that AddModule set on the container stay as they are.
    modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
}

void Voice::CloneModulesFrom(Voice* source)
{
    // Two passes: every copy must be in the map before the first ReconnectCopy, since a module may
    // be wired to one that comes later in the list.
    CloneMap cloneMap;
    std::vector<std::pair<ug_base*, ug_base*>> inOrder;
    for (ug_base* original : source->modules)
    {
        ug_base* copy = original->Clone();
        // A module that yields no copy gets no map entry and is absent from this voice.
        if (!copy)
            continue;
        copy->voiceNumber = index;
        copy->parentContainer = container;
        // Appended directly rather than through AddModule, so cloning leaves the container's flags
        // alone.
        modules.push_back(copy);
        cloneMap.emplace(original, copy);
        inOrder.emplace_back(original, copy);
    }
    // In the voice's own order, never the map's (addresses): two copies feeding one input must be
    // summed in the same order on every run.
    for (const auto& [original, copy] : inOrder)
        copy->ReconnectCopy(original, cloneMap);
}

void Voice::ApplyPinDefaults()
{
    // Indexes, not iterators: a default may add the default setter to this voice.
    for (size_t i = 0; i < modules.size(); ++i)
        modules[i]->ApplyPinDefaults();
}

ug_base* Voice::FindIoMod()
{
    for (ug_base* module : modules)
        if (module->flags & UGF_TIED_PINS)
            return module;
    return nullptr;
}

void Voice::Activate()
{
    // An active or stolen voice is left untouched, so a fading voice keeps its key and state.
    if (state != suspended)
        return;
    for (ug_base* module : modules)
        module->Resume();
    key = -1;
    state = active;
}

void Voice::CheckSuspend(int64_t time)
{
    // Voice 0 holds the shared modules and is never suspended here.
    if (state == suspended || index < 1 || !container || !container->audioMaster)
        return;
    const int64_t block = container->audioMaster->GetBlockSize();
    // With a block of 96 at time 1000 the limit is 904: silence must date from 904 or earlier and
    // the release from 903 or earlier. The value `never` in either field keeps the voice running.
    if (silentSince > time - block || offTime >= time - block)
        return;
    // Pedals hold a voice only at full level; one whose level was already lowered can be suspended
    // with the pedal down.
    if (activeLevel == 1.0f && (container->sustain || sostenutoLatched))
        return;
    container->SuspendVoice(time, index);
}

void Voice::FinishPolyphony()
{
    if (modules.empty() || !container)
        return;
    if (auto* outer = dynamic_cast<ug_base*>(container->audioMaster); outer && outer->IsPolyphonic())
        return; // the oversampler around the container is itself copied per voice
    // Must come before the test of container->polyphonic and the steps below, which rely on the
    // polyphonic marking.
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i]->StartsPolyphony())
            modules[i]->PropagatePolyphonicUpstream();
    if (!container->polyphonic)
        return;
    if (container->clonedVoices)
    {
        // Indexes: voice mutes and summing modules join this voice while it is walked.
        for (size_t i = 0; i < modules.size(); ++i)
            modules[i]->InsertVoiceMutes();
    }
    // Comes last so that the monitor is wired to the connections as the voice mutes leave them.
    InsertVoiceMonitor();
}

namespace
{
bool hasConnectedAudioOutput(const ug_base* module)
{
    for (const UPlug* plug : module->plugs)
        if (plug->direction == DR_OUT && plug->datatype == DT_FSAMPLE && !plug->connections.empty())
            return true;
    return false;
}
} // namespace

// Finds the audio outputs where the voice ends and wires them to one VoiceMonitor module. The
// first pass looks for wires from polyphonic to monophonic modules; the second runs only if the
// first created no monitor.
void Voice::InsertVoiceMonitor()
{
    ug_base* monitor = nullptr;
    UPlug* monitorIn = nullptr;
    std::vector<UPlug*> joined;

    auto join = [&](ug_base* source, UPlug* output)
    {
        // An output with several wires to voice ends is offered once per wire but must be joined
        // only once.
        if (std::find(joined.begin(), joined.end(), output) != joined.end())
            return;
        // The monitor is created on the first join, so a voice with no matching output gets none.
        if (!monitor)
        {
            Module_Info* type = ModuleRegistry::instance().findModule(L"VoiceMonitor");
            monitor = type ? type->createDspModule() : nullptr;
            if (!monitor)
                return;
            if (source->audioMaster)
                source->audioMaster->RegisterDynamicModule(monitor);
            monitor->audioMaster = source->audioMaster;
            monitor->CreatePlugsFromInfo();
            monitor->CreateAudioBuffers();
            container->AddUGToVoice(this, monitor);
            monitor->SetPolyphonic(true);
            monitorIn = monitor->GetPlug(1);
        }
        if (!monitorIn)
            return;
        joined.push_back(output);
        // The wire must reach the monitor itself, not the plug it would forward to.
        UPlug* forward = output->forwardPlug;
        output->forwardPlug = nullptr;
        // A monitor that is an adder takes each source through ConnectInput; otherwise all sources
        // share plug 1.
        if (auto* adder = dynamic_cast<ug_adder2*>(monitor))
            adder->ConnectInput(output);
        else
            monitor->Connect(output, monitorIn);
        output->forwardPlug = forward;
    };

    auto pass = [&](auto isVoiceEnd, bool onlyReachingSink)
    {
        // A snapshot, because joining can add the monitor to this voice during the walk.
        const std::vector<ug_base*> sources = modules;
        for (ug_base* source : sources)
        {
            if (!source->IsPolyphonic() || source == monitor)
                continue;
            if (onlyReachingSink && !(source->flags & UGF_REACHES_SINK))
                continue;
            for (UPlug* output : source->plugs)
            {
                if (output->direction != DR_OUT || output->datatype != DT_FSAMPLE)
                    continue;
                // Copied because join adds a wire to this same output, which could invalidate a
                // walk over the live list.
                const std::vector<UPlug*> wires = output->connections;
                for (UPlug* to : wires)
                    if (to->owner != monitor && isVoiceEnd(to->owner))
                        join(source, output);
            }
        }
    };

    // Voice ends are modules that are neither polyphonic nor marked to be ignored, and only
    // sources that reach a sink count.
    pass([](const ug_base* to) { return !(to->flags & (UGF_POLYPHONIC | UGF_VOICE_MON_IGNORE)); }, true);
    if (monitor)
        return;
    // Fallback for voices that end inside polyphonic modules: a splitter, or a module with no
    // wired audio output of its own.
    pass([](const ug_base* to)
         { return to->IsPolyphonic() && ((to->flags & UGF_VOICE_SPLITTER) || !hasConnectedAudioOutput(to)); },
         false);
}
