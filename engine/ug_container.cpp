/*
 * Builds, wires, copies and runs a container whose modules sit in the lists of its voices, with
 * voice 0 as the one the build and copy steps work from. Modules join through AddUG or
 * AddUGToVoice, and the engine's own helpers come from CreateHelper, with the shared ones kept in
 * member pointers. Routes and lookups climb outwards along parentContainer; some also cross an
 * oversampler by way of audioMaster. PostBuildStuff must come before PostBuildStuff_pass2: the
 * first adds cable delays and settles the wiring, the second adds latency, creates voices, assigns
 * execution order and sorts by it.
 */
#include "engine/ug_container.h"

#include "core/CableList.h"
#include "core/HostControls.h"
#include "core/my_input_stream.h"
#include "engine/DspPatchManager.h"
#include "engine/IMidiChannelReceiver.h"
#include "engine/IPatchAutomator.h"
#include "engine/IVoiceHostControlFanout.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_adder2.h"
#include "engine/ug_oversampler.h"
#include "engine/ug_patch_param_setter.h"
#include "engine/ug_patch_param_watcher.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/builtin/BuiltinDescriptions.h"

#include <algorithm>
#include <climits>
#include <tinyxml.h>

namespace
{
constexpr int32_t hostControlPatchCables = 49;
constexpr int32_t hostControlSilenceOptimisation = 50;
constexpr int32_t hostControlMpeMode = 53;
constexpr int32_t hostControlSnapModulation = 39;

// Four letters packed first-character-highest, as every message id.
constexpr int32_t messageId(const char (&text)[5])
{
    // The cast through uint8_t keeps a char above 127 from sign-extending over the higher letters.
    // "setc" gives 0x73657463.
    return (int32_t(uint8_t(text[0])) << 24) | (int32_t(uint8_t(text[1])) << 16) | (int32_t(uint8_t(text[2])) << 8) |
           int32_t(uint8_t(text[3]));
}

// The feedback-delay module type for a datatype; empty for datatypes that have none.
std::wstring feedbackDelayType(int32_t datatype)
{
    // Indexed by the datatype's value, so the order of the names matters: slot 8 gives "WB
    // Feedback Delay - Int", while the null slots 5, 7 and 11 give an empty string, on which the
    // caller skips the cable.
    static const wchar_t* const names[] = {L"Enum", L"Text", L"MIDI",  L"Double", L"Bool", nullptr,  L"Float",
                                           nullptr, L"Int",  L"Int64", L"Blob",   nullptr, L"Text8", L"Blob2"};
    if (datatype == DT_FSAMPLE)
        return L"Feedback Delay";
    if (datatype < 0 || datatype >= static_cast<int32_t>(std::size(names)) || !names[datatype])
        return {};
    return std::wstring(L"WB Feedback Delay - ") + names[datatype];
}
} // namespace

ug_container::ug_container()
    : VoiceList(this),
      midiConverter([this](gmpi::midi::message_view message, int64_t time) { ProcessMidi2(time, message); })
{
    // Voice 0 has to exist from the start, because AddUG takes back() and the build and copy steps
    // take front() without checking for an empty list.
    push_back(new Voice(this, 0));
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

// The container's own manager hides those further out; without one the call recurses to the
// parent. Null comes back when no container up the parentContainer chain has a manager, so callers
// test the result.
IDspPatchManager* ug_container::GetPatchManager()
{
    if (patchManager)
        return patchManager.get();
    return parentContainer ? parentContainer->GetPatchManager() : nullptr;
}

void ug_container::SetPatchManager(IDspPatchManager* manager)
{
    // The previous manager is deleted here, so pointers obtained earlier from GetPatchManager die
    // with it. Passing null makes the container fall back to its parent's manager.
    patchManager.reset(manager);
}

void ug_container::ForEachContainer(const std::function<void(ug_container*)>& fn)
{
    // Members are visited before the container itself, so a callback that changes this container's
    // voice list runs after the loop over it has ended. The index loop rereads the size, so
    // modules appended during the walk are visited too.
    for (auto* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->ForEachContainer(fn);
    fn(this);
}

void ug_container::AddUG(ug_base* module)
{
    AddUGToVoice(back(), module);
}

void ug_container::AddUGToVoice(Voice* voice, ug_base* module)
{
    module->parentContainer = this;
    voice->AddModule(module);
}

bool ug_container::IsPatchAutomator(const ug_base* module) const
{
    return module && module->moduleType && module->moduleType->getId() == L"WB Patch Automator";
}

// Appends to the list without clearing it, and puts a container ahead of its contents. Only
// modules that are themselves a ug_container are entered.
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

void ug_container::SortVoices()
{
    // Stable, so modules with equal sortOrder keep the order in which they joined the voice. The
    // result means something only after execution order has been assigned.
    for (Voice* voice : *this)
        std::stable_sort(voice->modules.begin(), voice->modules.end(),
                         [](const ug_base* a, const ug_base* b) { return a->sortOrder < b->sortOrder; });
}

// Makes a new adder on each call, unlike the cached helpers. This path does not use SetupDynamic,
// so it registers the module, creates its plugs and hands over the audio master itself before the
// buffers are made.
ug_adder2* ug_container::CreateAdder(int32_t datatype)
{
    if (datatype != DT_FSAMPLE)
        return nullptr;
    Module_Info* type = ModuleRegistry::instance().findModule(L"Float Adder2");
    ug_base* module = type ? type->createDspModule() : nullptr;
    auto* adder = dynamic_cast<ug_adder2*>(module);
    if (!adder)
    {
        // The module has not joined a voice yet, so nothing else would free it when it is of
        // another class; deleting null does nothing.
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

// Creates a module by type id and puts it in the last voice, which owns it from then on. The
// result is null when the type is not registered.
ug_base* ug_container::CreateHelper(const std::wstring& typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    ug_base* module = type ? type->createDspModule() : nullptr;
    if (!module)
        return nullptr;
    // Joining comes first so that parentContainer is already set when SetupDynamic runs.
    AddUG(module);
    module->SetupDynamic();
    return module;
}

ug_base* ug_container::GetDefaultSetter()
{
    // A failed creation leaves the pointer null, so the next call tries again. The other helper
    // getters work the same way.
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

// Uses the same module type as GetParameterSetter but keeps a second instance, which gets a
// sortOrder of its own.
ug_patch_param_setter* ug_container::GetDelayedParameterSetter()
{
    if (!delayedParameterSetter)
        delayedParameterSetter = dynamic_cast<ug_patch_param_setter*>(CreateHelper(L"WB Patch Parameter Setter"));
    return delayedParameterSetter;
}

ug_patch_param_watcher* ug_container::GetParameterWatcher()
{
    if (!parameterWatcher)
        parameterWatcher = dynamic_cast<ug_patch_param_watcher*>(CreateHelper(L"WB Patch Parameter Watcher"));
    return parameterWatcher;
}

ug_base* ug_container::GetVoiceHostControlFanout()
{
    if (!hostControlFanout)
        hostControlFanout = CreateHelper(L"WB Voice Host Control Fanout");
    return hostControlFanout;
}

// ---------------------------------------------------------------------------------------------
// Host controls and routes to the patch automator

void ug_container::ConnectHostControl(int32_t hostControl, UPlug* destination)
{
    if (hostControl == hostControlSnapModulation || !destination)
        return;
    // Never null here, since the search starts from this container and returns at least that.
    ug_container* voices = FindVoiceContainer(this);
    // Tested ahead of the fan-out check, so this control is served by the voice container's
    // parameter setter and never reaches the fan-out.
    if (hostControl == hcVoiceVirtualVoiceId)
    {
        if (ug_patch_param_setter* setter = voices->GetParameterSetter())
            setter->ConnectHostControl(voices, hostControl, destination);
        return;
    }
    if (isVoiceFanoutHostControl(hostControl))
    {
        if (auto* fanout = dynamic_cast<IVoiceHostControlFanout*>(voices->GetVoiceHostControlFanout()))
            fanout->ConnectHostControl(voices, hostControl, destination);
        return;
    }
    // The manager climbs outwards itself when it has no parameter for the id.
    if (IDspPatchManager* manager = GetPatchManager())
        manager->ConnectHostControl(hostControl, destination);
    else if (parentContainer)
        parentContainer->ConnectHostControl(hostControl, destination);
}

// Works from the plug outwards, one container per turn, until a container with an automator is
// found. For a plug two containers below the automator, two turns each add a tied pin pair and a
// wire, and the third turn connects the automator to the outermost new pin.
void ug_container::ConnectToPatchAutomatorMidi(UPlug* plug)
{
    ug_container* current = this;
    while (current && plug)
    {
        if (current->patchAutomator)
        {
            if (UPlug* automatorMidi = current->patchAutomator->GetPlug(3))
                Connect(automatorMidi, plug);
            return;
        }
        // At the edge of an oversampled container the oversampler completes the route itself,
        // once the modules around it are built.
        if (auto* oversampler = dynamic_cast<ug_oversampler*>(current->audioMaster);
            oversampler && oversampler->container.get() == current)
        {
            oversampler->flags |= UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI;
            oversampler->automatorMidiInputs.push_back(plug);
            return;
        }
        // The top container has nothing further out: the route ends without an automator.
        if (!current->parentContainer)
            return;

        // An existing "IO Mod" in voice 0 is reused, so further routes only add pins to it.
        ug_base* ioMod = current->front()->FindIoMod();
        if (!ioMod)
            ioMod = current->CreateHelper(L"IO Mod");
        if (!ioMod)
            return;
        // The pair has opposite directions: inside, the "IO Mod" pin is a source for the plug;
        // outside, the container's pin is an input that still needs a source.
        auto* inner = new UPlug(ioMod, DR_OUT, DT_MIDI);
        ioMod->AddPlug(inner);
        inner->CreateBuffer();
        Connect(inner, plug);
        auto* outer = new UPlug(current, DR_IN, DT_MIDI);
        current->AddPlug(outer);
        outer->CreateBuffer();
        // Both ends must point at each other: FinishBuild finds the pair through tiedPlug and
        // later replaces it with a direct wire.
        outer->tiedPlug = inner;
        inner->tiedPlug = outer;
        // The new outer pin becomes the destination for the next turn, one level further out.
        plug = outer;
        current = current->parentContainer;
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up and build passes

void ug_container::SetupFromXml(IWbAudioMaster* master, TiXmlElement* element)
{
    ug_base::SetupFromXml(master, element);
    int value = 0;
    // A missing or non-numeric attribute fails the query and leaves the container monophonic, as
    // does a number other than 1.
    if (element->QueryIntAttribute("Polyphonic", &value) == TIXML_SUCCESS && value == 1)
        polyphonic = true;
}

void ug_container::CreatePatchManager(TiXmlElement* element, const ContainerPresets& presets)
{
    // Open reads the MIDI channel through this pointer, so a container with its own manager has to
    // refer to itself.
    patchManagerContainer = this;
    patchManager = DspPatchManager::CreateFromXml(this, element, presets);
}

// Puts the output module between the automator and whatever its plug 2 already feeds. With wires
// to A and B, both end up fed by plug 2 of the output module, and the automator's plug keeps only
// the forward link.
void ug_container::InsertPatchAutomator()
{
    if (!patchAutomator)
    {
        patchAutomator = CreateHelper(L"WB Patch Automator");
        if (patchAutomator)
            patchAutomator->patchManagerContainer = this;
    }
    if (!patchAutomator)
        return;
    automatorOutput = CreateHelper(L"MIDI Automator Output");
    if (!automatorOutput)
        return;
    automatorOutput->patchManagerContainer = this;
    UPlug* automatorMidi = patchAutomator->GetPlug(2);
    UPlug* outputMidi = automatorOutput->GetPlug(2);
    if (!automatorMidi || !outputMidi)
        return;
    automatorMidi->forwardPlug = outputMidi;
    // A copy, because Disconnect changes the connection list while the loop is moving its wires.
    const std::vector<UPlug*> wires = automatorMidi->connections;
    for (UPlug* to : wires)
    {
        automatorMidi->Disconnect(to);
        Connect(outputMidi, to);
    }
}

void ug_container::InsertPatchCableDelays()
{
    // Without a manager, a top audio master or a stored cable list there is nothing to insert, and
    // the build goes on. A single cable that cannot be made is skipped without stopping the
    // others.
    IDspPatchManager* manager = GetPatchManager();
    WbAudioMaster* top = GetTopAudioMaster();
    dsp_patch_parameter_base* cables =
        manager ? manager->FindHostControlParameter(hostControlPatchCables, -1) : nullptr;
    if (!cables || !top)
        return;
    int32_t size = 0;
    const void* blob = cables->GetValueRawAt(0, 0, size);
    if (!blob || size <= 0)
        return;
    for (const CableListXml::Cable& cable : CableListXml::parse(blob, static_cast<size_t>(size)))
    {
        auto* fromModule = dynamic_cast<ug_base*>(top->FindModule(cable.fromModule));
        auto* toModule = dynamic_cast<ug_base*>(top->FindModule(cable.toModule));
        if (!fromModule || !toModule || !fromModule->parentContainer || !toModule->parentContainer)
            continue;
        // A missing "fp" or "tp" reads -1: no plug, no cable.
        UPlug* from = fromModule->GetPlug(cable.fromPin);
        UPlug* to = toModule->GetPlug(cable.toPin);
        if (!from || !to)
            continue;
        // Voices are copied per voice container, so a wire between two of them would have no
        // single matching copy at the other end.
        if (FindVoiceContainer(fromModule->parentContainer) != FindVoiceContainer(toModule->parentContainer))
            continue;
        const std::wstring type = feedbackDelayType(from->datatype);
        if (type.empty())
            continue;
        // The delay lives beside the source module and takes the source pin's datatype. The way
        // from the delay to the destination may therefore cross container or oversampler borders,
        // hence the different connect call below.
        ug_base* delay = fromModule->parentContainer->CreateHelper(type);
        if (!delay)
            continue;
        delay->InsertHelperModules();
        UPlug* delayIn = delay->GetPlug(0);
        UPlug* delayOut = delay->GetPlug(1);
        if (!delayIn || !delayOut)
            continue;
        // A lone wire from a default setter only supplies the unconnected value and would stay as
        // a second source next to the cable. Real wires are kept, and the cable joins them.
        if (to->connections.size() == 1 && (to->connections.front()->owner->flags & UGF_DEFAULT_SETTER))
            to->connections.front()->Disconnect(to);
        Connect(from, delayIn);
        ConnectAcrossOversamplers(delayOut, to);
    }
}

void ug_container::PostBuildStuff(bool applyDefaults)
{
    if (polyphonic)
        CreateHelper(L"WB VoiceParameterWatcher");

    if (patchManager)
    {
        // A container run by an oversampler does not insert its cables here.
        if (!dynamic_cast<ug_oversampler*>(audioMaster))
            InsertPatchCableDelays();
        if (IDspPatchManager* manager = GetPatchManager())
        {
            // INT_MIN marks a control the patch does not have, so a stored 0 can still switch
            // silence optimisation off while a missing control leaves the engine's setting alone.
            constexpr int32_t absent = INT_MIN;
            const int32_t silence = manager->GetHostControlValue(hostControlSilenceOptimisation, -1, absent);
            if (silence != absent)
                if (auto* master = dynamic_cast<WbAudioMaster*>(audioMaster))
                    master->silenceOptimisation = silence != 0;
            const int32_t mpe = manager->GetHostControlValue(hostControlMpeMode, -1, absent);
            if (mpe != absent)
                if (WbAudioMaster* top = GetTopAudioMaster())
                    top->SetMpeMode(mpe);
        }
    }

    if (applyDefaults && !empty())
        front()->ApplyPinDefaults();

    // The top container finishes the whole tree once everything is built; an oversampled
    // container is finished by its oversampler, which the tree reaches as one of its modules.
    auto* oversampler = dynamic_cast<ug_oversampler*>(audioMaster);
    if (!parentContainer && !(oversampler && oversampler->container.get() == this))
    {
        // Finishing replaces tied pins with direct wires, so it has to precede the marking, which
        // follows wires upstream.
        FinishBuild();
        MarkDelayedParameterPaths();
    }
}

// Starts from each MIDI-CV redirect and patch automator and flags what lies upstream of them.
// Oversampled containers are entered explicitly, since the oversampler holds them apart from the
// voice lists.
void ug_container::MarkDelayedParameterPaths()
{
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
        {
            ug_base* module = voice->modules[i];
            if (auto* inner = dynamic_cast<ug_container*>(module))
                inner->MarkDelayedParameterPaths();
            if (auto* oversampler = dynamic_cast<ug_oversampler*>(module); oversampler && oversampler->container)
                oversampler->container->MarkDelayedParameterPaths();
            if (module->flags & (UGF_MIDI_CV_REDIRECT | UGF_PATCH_AUTOMATOR))
                module->MarkUpstream(UGF_DELAYED_PARAMETER_PATH);
        }
}

void ug_container::PostBuildStuff_pass2()
{
    WbAudioMaster* top = GetTopAudioMaster();
    IWbShellDsp* shell = top ? top->GetShell() : nullptr;
    // Latency work is skipped altogether without a shell, without a latency map, or with a limit
    // of 0.
    if (LatencyMap* latencies = shell ? shell->GetLatencyMap() : nullptr; latencies && top->GetLatencyLimit() != 0)
    {
        // These figures must be in place before any CalcLatency call uses them. Handles that no
        // longer match a module are ignored.
        for (const auto& [moduleHandle, samples] : *latencies)
            if (samples != 0)
                if (auto* module = dynamic_cast<ug_base*>(top->FindModule(moduleHandle)))
                    module->ownLatency = samples;
        // A separate list is walked because CalcLatency can add delay modules to the voices, which
        // would upset a loop over the voices themselves.
        std::vector<ug_base*> members;
        CollectModules(members);
        for (ug_base* module : members)
            module->CalcLatency();
    }

    // Runs after the latency pass, so delay modules added there are already members when the
    // voices are created.
    ForEachContainer([](ug_container* container) { container->CreateVoices(); });
    ForEachContainer(
        [](ug_container* container)
        {
            if (!container->parameterWatcher)
                return;
            // Follows the clone chain from its head, so the watcher copies in the other voices are
            // trimmed as well as the original.
            for (ug_base* watcher = container->parameterWatcher->cloneHead; watcher; watcher = watcher->nextClone)
                if (auto* each = dynamic_cast<ug_patch_param_watcher*>(watcher))
                    each->RemoveUnusedPlugs();
        });

    // One counter serves the whole tree, so sortOrder values can be compared between containers. A
    // negative sortOrder means not yet ordered, and a loop found on the way ends the build with an
    // exception.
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
            // Picks up what the first sweep could not start from. In a closed loop where A feeds B
            // and B feeds A, both have a connected output, so only this sweep reaches them and
            // lets the loop be reported.
            for (ug_base* module : members)
                if (module->sortOrder < 0)
                    order(module);
        });
    ForEachContainer([](ug_container* container) { container->SortVoices(); });
    if (top)
        top->ResolveFeedbackDelays();
}

void ug_container::FinishBuild()
{
    // Members finish first, so nested containers have already dissolved their own tied pins when
    // this container turns to its boundary.
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->FinishBuild();

    if (polyphonic)
    {
        // Both feedback checks come before FinishPolyphony, so a loop through parameters or host
        // controls is thrown before the polyphonic work starts.
        if (IDspPatchManager* manager = GetPatchManager())
            if (auto trace = manager->FindParameterFeedback(this))
                throw FeedbackTrace(std::move(*trace));
        if (auto* fanout = dynamic_cast<IVoiceHostControlFanout*>(hostControlFanout))
            if (auto trace = fanout->FindHostControlFeedback())
                throw FeedbackTrace(std::move(*trace));
        front()->FinishPolyphony();
    }

    // Pins tied through the container boundary become direct wires between the modules.
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* own = plugs[i];
        UPlug* inner = own->tiedPlug;
        // Pins with no inner partner, or with nothing wired to it, stay as they are. For the rest,
        // the call below goes to whichever pin of the pair is the output: the container's own for
        // an output pin, the inner one for an input pin.
        if (!inner || inner->connections.empty())
            continue;
        (own->direction == DR_OUT ? own : inner)->BypassTiedPair();
    }
}

void ug_container::SetVoiceNumber(int32_t n)
{
    ug_base::SetVoiceNumber(n);
    for (Voice* voice : *this)
        for (ug_base* module : voice->modules)
            module->SetVoiceNumber(n);
}

// The returned value is the container's own; the members' results are not added to it.
int32_t ug_container::CalcLatency()
{
    const int32_t result = ug_base::CalcLatency();
    // By index: the pass adds its delay modules to the voices while it walks them.
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->CalcLatency();
    return result;
}

void ug_container::SetupVoices()
{
    // Nested containers set up their voices before this one creates its own.
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->modules.size(); ++i)
            voice->modules[i]->SetupVoices();
    CreateVoices();
}

// Copies voice 0 only. All modules are cloned first and wired afterwards, because a wire can be
// redirected only once both of its ends have copies in the map.
ug_base* ug_container::CloneInto(IWbAudioMaster* master, CloneMap& cloneMap)
{
    auto* copy = dynamic_cast<ug_container*>(ug_base::CloneInto(master, cloneMap));
    if (!copy)
        return nullptr;
    copy->polyphonic = polyphonic;
    CloneMap inner;
    std::vector<std::pair<ug_base*, ug_base*>> inOrder; // the voice's order, not the map's addresses
    for (ug_base* module : front()->modules)
        if (ug_base* moduleCopy = module->CloneInto(master, inner))
        {
            copy->AddUGToVoice(copy->front(), moduleCopy);
            inOrder.emplace_back(module, moduleCopy);
        }
    for (const auto& [original, moduleCopy] : inOrder)
        moduleCopy->ReconnectCopy(original, inner);
    // Hands the pairs, nested ones included, to the surrounding container, whose own wiring step
    // needs them.
    cloneMap.insert(inner.begin(), inner.end());

    // Pins forwarded into the container stay forwarded in the copy.
    for (size_t i = 0; i < plugs.size() && i < copy->plugs.size(); ++i)
    {
        UPlug* tied = plugs[i]->tiedPlug;
        if (!tied)
            continue;
        // The pin's partner is found by its owner's copy and the same pin index; if the owner was
        // not cloned, the copied pin is left as it is.
        auto found = inner.find(tied->owner);
        if (found == inner.end())
            continue;
        if (UPlug* counterpart = found->second->GetPlug(tied->index))
        {
            copy->plugs[i]->tiedPlug = counterpart;
            counterpart->tiedPlug = copy->plugs[i];
        }
    }
    return copy;
}

// CloneInto wired the members using a map of this container's own modules. This second round uses
// the caller's wider map, so member wires that lead directly outside the container can find their
// copies too.
void ug_container::ReconnectCopy(ug_base* prototype, CloneMap& cloneMap)
{
    ug_base::ReconnectCopy(prototype, cloneMap);
    auto* source = dynamic_cast<ug_container*>(prototype);
    if (!source)
        return;
    for (ug_base* module : source->front()->modules)
    {
        auto found = cloneMap.find(module);
        ug_base* moduleCopy = found != cloneMap.end() ? found->second : module;
        moduleCopy->ReconnectCopy(module, cloneMap);
    }
}

// ---------------------------------------------------------------------------------------------
// Running

int32_t ug_container::Open()
{
    // The automator's channel is set before the voices open, and parameters are initialised after,
    // when the modules that receive them are open. Only an own manager is initialised, so nested
    // containers do not repeat it for a borrowed one.
    ug_base::Open();
    audioMaster->RegisterCpuSummer(this);
    if (patchManagerContainer)
        if (IDspPatchManager* manager = patchManagerContainer->GetPatchManager())
            SetAutomatorChannel(manager->GetMidiChannel());
    OpenVoices(audioMaster, !(flags & UGF_POLYPHONIC));
    if (patchManager)
        patchManager->InitializeParameters();
    return 0;
}

void ug_container::Close()
{
    // The reverse of Open: the members close before the container does.
    CloseVoices();
    ug_base::Close();
}

void ug_container::UpdateCpu(int32_t)
{
    ForwardCpuTime();
}

void ug_container::HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    ug_base::HandleUiMsg(msgId, stream, length);
    // The payload is a 32-bit channel, so a shorter message is ignored rather than read past its
    // end.
    if (msgId != messageId("setc") || length < 4)
        return;
    int32_t channel = 0;
    stream.read(&channel, sizeof(channel));
    SetAutomatorChannel(channel);
}

void ug_container::SetAutomatorChannel(int32_t channel)
{
    // Clamping before the narrowing cast matters: 65536 would wrap to channel 0, but becomes 15
    // instead. A missing automator or output makes the cast yield null and is skipped.
    if (auto* automator = dynamic_cast<IPatchAutomator*>(patchAutomator))
        automator->SetMidiChannel(static_cast<int16_t>(std::clamp(channel, -1, 15)));
    if (auto* output = dynamic_cast<IMidiChannelReceiver*>(automatorOutput))
        output->SetMidiChannel(channel);
}

// The counter starts at -1, so the first call wakes voice 0. With 6 voices, calls reaching 0 to 5
// each wake one, 6 to 251 wake none, and 252 resets the counter to 0 without waking a voice. A
// round therefore takes 252 calls whatever the number of voices, up to that many.
void ug_container::ActivateNextVoice()
{
    ++voiceCounter;
    if (voiceCounter < VoiceCount())
    {
        // With this bit set in allocationMode no voice is woken, yet the counter keeps moving.
        if (!(allocationMode & 0x80000))
            (*this)[voiceCounter]->Activate();
    }
    else if (voiceCounter > 251)
    {
        voiceCounter = 0;
    }
}

void ug_container::StartPendingNotesLater()
{
    if (hostControlFanout && audioMaster)
        hostControlFanout->AddEvent(new EngineEvent(audioMaster->GetSampleClock(), UET_VOICE_HOST_CONTROL));
    else if (audioMaster)
        StartPendingNotes(audioMaster->GetSampleClock());
}

ug_container* ug_container::FindVoiceContainer(ug_container* container)
{
    // Remembers the last container reached, which is the answer when the climb ends without a
    // polyphonic one. A null argument gives null.
    ug_container* last = container;
    while (container)
    {
        last = container;
        if (container->polyphonic)
            return container;
        // An oversampled container has no parent of its own, so the climb continues from the
        // container that holds the oversampler.
        if (container->parentContainer)
            container = container->parentContainer;
        else if (auto* oversampler = dynamic_cast<ug_oversampler*>(container->audioMaster))
            container = oversampler->parentContainer;
        else
            break;
    }
    return last;
}

int64_t ug_container::MapSampleTime(ug_container* target, ug_container* source, int64_t time)
{
    // If the source is the target or lies above it on the parentContainer chain, both share one
    // time base and the time is returned unchanged. Otherwise the outermost container's audio
    // master does the conversion.
    for (ug_container* c = target; c; c = c->parentContainer)
    {
        if (c == source)
            return time;
        if (!c->parentContainer && c->audioMaster)
            return c->audioMaster->ConvertTimeToContainer(source, time);
    }
    return time;
}

namespace
{
// The type itself is a static record of the module database, registered without a factory.
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"Container", &ug_container::CreateInstance);
} // namespace
