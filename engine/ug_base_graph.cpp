// Passes over the module graph after it is built: execution order with loop detection, the
// polyphony search, voice numbers, upstream marking, latency compensation, and the modules the
// engine inserts by itself (MIDI-to-CV redirects, voice mutes).

#include "core/TextEncoding.h"
#include "engine/FeedbackTrace.h"
#include "engine/ILatencyAdjuster.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_adder2.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
// Walks the wired modules recursively, with marks in each module's flags and number fields that
// end a walk where it has already been. Execution order and latency are worked out from the
// sources down, and a loop comes back as a trace that grows by a line per module. The polyphony
// search runs downstream and leaves visited marks, which the upstream polyphony pass then depends
// on. The inserting passes rewire through Connect, so they take copies of wire lists and handle
// forward plugs in a fixed order.
bool isFeedbackDelay(const ug_base* module)
{
    return module->moduleType && (module->moduleType->getFlags() & moduleflag::feedbackDelay);
}

// A loop closed at pin id 0 of a feedback delay fed by another feedback delay is the patch's own
// delay line, not an error.
bool breaksLoop(const ug_base* module, const UPlug* input, const ug_base* source)
{
    return input->pinId == 0 && isFeedbackDelay(module) && isFeedbackDelay(source);
}

// Cuts the wire into the module's first plug that closed the loop.
void cutFirstWire(ug_base* module)
{
    UPlug* first = module->GetPlug(0);
    if (first && !first->connections.empty())
        first->Disconnect(first->connections.front());
}

// Returns null for an unregistered type as well as for a failed creation, so callers need one
// check.
ug_base* createRegistered(const wchar_t* typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    return type ? type->createDspModule() : nullptr;
}

// What takes the delay: the module itself, or the plug-in a module-SDK host runs.
ILatencyAdjuster* latencyControl(ug_base* module)
{
    if (auto* control = dynamic_cast<ILatencyAdjuster*>(module))
        return control;
    auto* host = dynamic_cast<ug_plugin3Base*>(module);
    return host ? dynamic_cast<ILatencyAdjuster*>(host->GetPlugin()) : nullptr;
}
} // namespace

// Depth-first numbering in which sortOrder is also the state: -1 is not yet walked, -2 is being
// walked, 0 or more is done. A module takes its number after its sources, so for A into B into C,
// a call on C with counter 0 gives A 1, B 2 and C 3. The result is null on success or the trace of
// a loop.
std::unique_ptr<FeedbackTrace> ug_base::AssignExecutionOrder(int32_t& counter)
{
    if (sortOrder >= 0)
        return nullptr;
    sortOrder = -2;

    for (auto* input : plugs)
    {
        if (input->direction != DR_IN)
            continue;
        for (auto* source : input->connections)
        {
            ug_base* upstream = source->owner;
            // A source still being walked is waiting for this module further up the call stack,
            // which means the wires form a loop.
            if (upstream->sortOrder == -2)
            {
                if (breaksLoop(this, input, upstream))
                {
                    // The cut can change the very list being iterated, so the walk returns at
                    // once.
                    cutFirstWire(this);
                    sortOrder = ++counter;
                    return nullptr;
                }
                // Back to not walked, so a later call can number this module once the loop is
                // gone.
                sortOrder = -1;
                auto trace = std::make_unique<FeedbackTrace>(FeedbackTrace::kindLoop);
                trace->AddLine(input, source);
                return trace;
            }
            if (upstream->sortOrder == -1)
            {
                if (auto trace = upstream->AssignExecutionOrder(counter))
                {
                    // The loop may also be broken at a module further along it. The modules that
                    // already returned the trace stay at -1 for a later walk.
                    if (breaksLoop(this, input, upstream))
                    {
                        cutFirstWire(this);
                        sortOrder = ++counter;
                        return nullptr;
                    }
                    sortOrder = -1;
                    trace->AddLine(input, source);
                    // The first line names the module at which the loop was noticed. When the
                    // unwinding gets back to that module the trace holds the whole loop, and it is
                    // thrown instead of returned.
                    if (trace->entries.front().secondModule == this)
                        throw FeedbackTrace(std::move(*trace));
                    return trace;
                }
            }
        }
    }
    sortOrder = ++counter;
    return nullptr;
}

// Follows non-MIDI wires downstream and brings back, in UGF_REACHES_SINK, whether a path ends at a
// sink. A module that combines voices counts as a sink and is not walked past. A non-null result
// is a path that runs into a polyphonic source, with a line added by each module on the way back.
std::unique_ptr<FeedbackTrace> ug_base::FindFeedbackLoop()
{
    if (flags & UGF_VISITED)
        return nullptr;
    if (flags & UGF_POLYPHONIC_AGREGATOR)
    {
        flags |= UGF_REACHES_SINK;
        return nullptr;
    }
    flags |= UGF_VISITED;

    bool hasOutput = false;
    for (auto* output : plugs)
    {
        if (output->direction != DR_OUT || output->datatype == DT_MIDI)
            continue;
        hasOutput = true;
        // By index: a module reached here may wire this output further (a helper put on the path).
        for (size_t k = 0; k < output->connections.size(); ++k)
        {
            UPlug* input = output->connections[k];
            ug_base* downstream = input->owner;
            if (downstream->flags & UGF_POLYPHONIC_SOURCE)
            {
                auto trace = std::make_unique<FeedbackTrace>(FeedbackTrace::kindPolyphonicSource);
                trace->AddLine(output, input);
                return trace;
            }
            if (auto trace = input->MarkReached())
            {
                trace->AddLine(output, input);
                return trace;
            }
            // Read after MarkReached, when the flag of the module downstream has had its chance to
            // be set. It also carries the answer of a module that was visited earlier by another
            // path.
            if (downstream->flags & UGF_REACHES_SINK)
                flags |= UGF_REACHES_SINK;
        }
    }
    // A module with no outputs, or with MIDI outputs alone, is an end of the signal path itself.
    if (!hasOutput)
        flags |= UGF_REACHES_SINK;
    return nullptr;
}

// Both flags must be on the same input: a nonlinear input that the search did not reach does not
// count, nor does a linear one that it did.
bool ug_base::StartsPolyphony()
{
    return std::any_of(plugs.begin(), plugs.end(),
                       [](const UPlug* p) {
                           return p->direction == DR_IN && (p->flags & PF_NONLINEAR) &&
                                  (p->flags & PF_POLYPHONIC_REACHED);
                       });
}

// Modules without UGF_VISITED are left alone, so polyphony spreads back only through what
// FindFeedbackLoop walked. That search has to run first.
void ug_base::PropagatePolyphonicUpstream()
{
    if (!(flags & UGF_VISITED) || IsPolyphonic())
        return;
    flags |= UGF_POLYPHONIC;
    for (auto* input : plugs)
        if (input->direction == DR_IN)
            for (auto* source : input->connections)
                source->owner->PropagatePolyphonicUpstream();
}

void ug_base::SetVoiceNumber(int32_t n)
{
    flags |= UGF_POLYPHONIC;
    voiceNumber = n;
}

namespace
{
// A module reached from voice n takes n; one reached from two voices is shared (0). False when the
// walk ends here: already shared, already n, or a module that combines voices.
bool takeVoiceNumber(ug_base& module, int32_t n)
{
    if (module.voiceNumber == 0 || module.voiceNumber == n || (module.flags & UGF_POLYPHONIC_AGREGATOR))
        return false;
    // With n = 3, a module at -1 becomes 3 and one at 2 becomes 0. Since 0 is final, a module
    // changes at most twice, which also ends the walk in a loop.
    module.voiceNumber = module.voiceNumber < 1 ? n : 0;
    return true;
}
} // namespace

// Stays inside this module's container. The walk goes on with n even after a module turned shared,
// so what lies beyond it becomes shared too.
void ug_base::PropagateVoiceNumberDownstream(int32_t n)
{
    if (!takeVoiceNumber(*this, n))
        return;
    for (auto* output : plugs)
        if (output->direction == DR_OUT)
            for (auto* input : output->connections)
                if (input->owner->parentContainer == parentContainer)
                    input->owner->PropagateVoiceNumberDownstream(n);
}

// Unlike the downstream walk this one crosses container borders, but it does not follow MIDI
// wires.
void ug_base::PropagateVoiceNumberUpstream(int32_t n)
{
    if (!takeVoiceNumber(*this, n))
        return;
    for (auto* input : plugs)
        if (input->direction == DR_IN)
            for (auto* source : input->connections)
                if (source->datatype != DT_MIDI)
                    source->owner->PropagateVoiceNumberUpstream(n);
}

void ug_base::MarkUpstream(uint32_t flag)
{
    if (flags & flag)
        return;
    flags |= flag;
    for (auto* input : plugs)
    {
        if (input->direction != DR_IN)
            continue;
        // A copy, because moving a plug to the container's setter can change the wires of this
        // input.
        const std::vector<UPlug*> sources = input->connections;
        for (auto* source : sources)
        {
            ug_base* upstream = source->owner;
            if (upstream->patchManagerContainer != patchManagerContainer)
                continue;
            // On the delayed path a parameter setter is not marked itself; the plug that feeds
            // this input is moved to the container's setter instead. The break ends this input's
            // sources, and the next input is still walked.
            if ((upstream->flags & UGF_PARAMETER_SETTER) && flag == UGF_DELAYED_PARAMETER_PATH)
            {
                if (auto* setter = dynamic_cast<ug_patch_param_setter*>(upstream))
                    setter->MovePlugToContainerSetter(source);
                break;
            }
            upstream->MarkUpstream(flag);
        }
    }
}

// The result is the largest latency among the sources plus the module's own, kept in latency,
// where -1 means not yet known. Where sources differ, the early ones are delayed to match the
// latest: with sources at 0 and 64, the wire from the first gets an adjuster of 64.
int32_t ug_base::CalcLatency()
{
    if (latency != -1)
        return latency;
    latency = 0; // also ends the walk where the graph loops back here

    bool anySource = false;
    int32_t largest = INT_MIN;
    int32_t lowest = INT_MAX;
    for (auto* input : plugs)
        if (input->direction == DR_IN)
            for (auto* source : input->connections)
            {
                const int32_t l = source->owner->CalcLatency();
                largest = std::max(largest, l);
                lowest = std::min(lowest, l);
                anySource = true;
            }
    if (!anySource)
        largest = 0;

    // A second pass is needed because the largest value is known only after the sources have been
    // asked.
    if (anySource && lowest != largest)
    {
        for (auto* input : plugs)
        {
            if (input->direction != DR_IN)
                continue;
            // A copy, since wires are taken off and added to this input inside the loop.
            const std::vector<UPlug*> sources = input->connections;
            for (auto* source : sources)
            {
                const int32_t l = source->owner->latency;
                if (l >= largest)
                    continue;

                const bool audio = input->datatype == DT_FSAMPLE;
                ug_base* adjuster = createRegistered(audio ? L"WB LatencyAdjust" : L"WB LatencyAdjust-eventbased2");
                if (!adjuster || !parentContainer)
                {
                    delete adjuster;
                    continue; // the wire stays as it is, uncompensated
                }
                source->Disconnect(input);
                if (audioMaster)
                    audioMaster->RegisterDynamicModule(adjuster);
                adjuster->CreatePlugsFromInfo();
                adjuster->audioMaster = audioMaster;
                parentContainer->AddUG(adjuster);
                adjuster->CreateAudioBuffers();

                ILatencyAdjuster* control = latencyControl(adjuster);
                if (audio)
                {
                    if (control)
                        control->SetLatencyDelay(largest - l);
                }
                else
                {
                    // The event-based adjuster is told its datatype, then gets an input and an
                    // output of that type, which serve as plugs 0 and 1 below.
                    if (control)
                        control->SetLatencyDatatype(input->datatype);
                    const auto datatype = static_cast<PinDatatype>(input->datatype);
                    adjuster->AddPlug(new UPlug(adjuster, DR_IN, datatype));
                    adjuster->AddPlug(new UPlug(adjuster, DR_OUT, datatype));
                    if (control)
                        control->SetLatencyDelay(largest - l);
                }

                UPlug* adjusterIn = adjuster->GetPlug(0);
                UPlug* adjusterOut = adjuster->GetPlug(1);
                if (adjusterIn && adjusterOut)
                {
                    Connect(source, adjusterIn);
                    UPlug* forward = input->forwardPlug;
                    // With the forward in place, Connect would lead the adjuster's output on to
                    // another plug. It is put back afterwards for wires made later.
                    input->forwardPlug = nullptr;
                    Connect(adjusterOut, input);
                    input->forwardPlug = forward;
                }

                // The adjuster is polyphonic only if voices come in on the source side and the
                // receiving side is polyphonic or combines them.
                if ((source->owner->IsPolyphonic() || (source->flags & PF_VOICE_HOST_CONTROL)) &&
                    (IsPolyphonic() || (flags & UGF_POLYPHONIC_AGREGATOR)))
                    adjuster->flags |= UGF_POLYPHONIC;
                // Already at the aligned value, so a later CalcLatency on the adjuster returns at
                // once and inserts nothing before it.
                adjuster->latency = largest;
                adjuster->ownLatency = largest - l;
            }
        }
    }

    latency = largest;
    if (ownLatency != 0)
    {
        const int32_t limit = audioMaster ? audioMaster->GetLatencyLimit() : INT_MAX;
        // Added in 64 bits so the sum cannot overflow before it is limited: 2000 plus 500 under a
        // limit of 2048 gives 2048.
        latency = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(largest) + ownLatency, limit));
    }
    return latency;
}

// Puts a redirect module in front of the first MIDI input. It takes over the MIDI input and, where
// there is one, the channel input, through forward plugs, so wires made later to either one end at
// the redirect.
void ug_base::InsertMidiCvRedirect()
{
    auto isMidiInput = [](const UPlug* p) { return p->direction == DR_IN && p->datatype == DT_MIDI; };
    auto isChannelInput = [](const UPlug* p) { return p && p->direction == DR_IN && p->datatype == DT_ENUM; };

    auto it = std::find_if(plugs.begin(), plugs.end(), isMidiInput);
    if (it == plugs.end() || !parentContainer)
        return;
    UPlug* midiIn = *it;
    const int32_t index = midiIn->index;
    UPlug* channel = nullptr;
    // The channel is an enum input right beside the MIDI input; the plug after it is preferred to
    // the one before.
    if (isChannelInput(GetPlug(index + 1)))
        channel = GetPlug(index + 1);
    else if (isChannelInput(GetPlug(index - 1)))
        channel = GetPlug(index - 1);

    ug_base* redirect = createRegistered(L"WB MIDICVRedirect");
    if (!redirect)
        return;
    parentContainer->AddUG(redirect);
    redirect->SetupDynamic();
    // Must follow SetupDynamic, which sets the parent container's value; the same goes for
    // cpuParent at the end.
    redirect->patchManagerContainer = patchManagerContainer;
    redirect->flags |= UGF_MIDI_CV_REDIRECT;

    if (UPlug* out = redirect->GetPlug(2))
    {
        if (auto* setter = parentContainer->GetParameterSetter())
            if (UPlug* setterIn = setter->GetPlug(0))
                Connect(out, setterIn);
        Connect(out, midiIn);
    }
    // Set after the redirect's output is wired to midiIn, or that wire would be forwarded to the
    // redirect's own input.
    midiIn->forwardPlug = redirect->GetPlug(0);
    if (channel)
        channel->forwardPlug = redirect->GetPlug(1);
    redirect->cpuParent = cpuParent;
}

// Works on the wires where a polyphonic module feeds one that is not. Such a wire is replaced by
// output, mute, adder and input in a row, with the mute or the adder left out where it does not
// apply or cannot be made.
void ug_base::InsertVoiceMutes()
{
    // Mutes are polyphonic too, so they are excluded by their flag; otherwise they would be given
    // mutes of their own.
    if ((flags & (UGF_VOICE_MUTE | UGF_POLYPHONIC)) != UGF_POLYPHONIC || !parentContainer)
        return;

    for (auto* output : plugs)
    {
        if (output->direction != DR_OUT || output->datatype == DT_MIDI)
            continue;
        // A copy, because the output loses the old wire and gains one to the mute during the loop.
        const std::vector<UPlug*> wires = output->connections;
        for (auto it = wires.rbegin(); it != wires.rend(); ++it)
        {
            UPlug* input = *it;
            ug_base* downstream = input->owner;
            if (downstream->IsPolyphonic())
                continue;
            // Only audio has a summing module. Any other datatype keeps its direct wire into a
            // plain input, without a voice mute: the input follows the voice that reached it first
            // (the other voices' wires are refused because the input is taken).
            if (!input->IsAdderInput() && output->datatype != DT_FSAMPLE)
                continue;

            output->Disconnect(input);
            // Stays the output itself if the mute is unwanted or cannot be created, so the steps
            // below need no separate case.
            UPlug* source = output;

            if (!(downstream->flags & UGF_VOICE_MON_IGNORE))
                if (ug_base* mute = createRegistered(L"WB Voice Mute"))
                {
                    mute->flags |= UGF_VOICE_MUTE | UGF_POLYPHONIC | (downstream->flags & UGF_REACHES_SINK);
                    // Added before SetupDynamic, which takes its settings from the parent
                    // container.
                    parentContainer->AddUG(mute);
                    mute->SetupDynamic();
                    if (parentContainer->legacyVoiceMute)
                        if (UPlug* legacyMode = mute->GetPlug(3))
                            legacyMode->SetDefault("1");
                    if (UPlug* muteIn = mute->GetPlug(0))
                        Connect(output, muteIn);
                    if (UPlug* muteOut = mute->GetPlug(2))
                        source = muteOut;
                }

            if (input->IsAdderInput())
            {
                input->forwardPlug = nullptr;
                Connect(source, input);
                // The flag makes the polyphony search and the voice number walks stop at this
                // module.
                downstream->flags |= UGF_REACHES_SINK | UGF_POLYPHONIC_AGREGATOR;
                continue;
            }

            ug_adder2* adder = parentContainer->CreateAdder(output->datatype);
            UPlug* adderOut = adder ? adder->GetPlug(0) : nullptr;
            UPlug* adderIn = adder ? adder->GetPlug(1) : nullptr;
            if (!adderOut || !adderIn)
            {
                Connect(source, input); // no summing module: keep the signal flowing
                continue;
            }
            Connect(source, adderIn);
            // Cleared so that the adder's output reaches this input itself, then pointed at the
            // adder below so that later wires are summed there.
            input->forwardPlug = nullptr;
            Connect(adderOut, input);
            if (downstream->flags & UGF_VOICE_MON_IGNORE)
                adder->flags |= UGF_VOICE_MON_IGNORE;
            input->forwardPlug = adderIn;
            adder->flags |= UGF_REACHES_SINK | UGF_POLYPHONIC_AGREGATOR;
        }
    }
}
