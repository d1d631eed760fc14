/*
 * Runs a container at a multiple of the outside sample rate, acting as a module towards the engine
 * and as the audio master towards the container. Each carried pin has two ends, a mirror pin
 * outside and a boundary pin on one of two modules placed inside, matched by index through
 * boundaryPins. setUp makes these pins and moveConnections then moves the wires, relying on the
 * same order. While running, ProcessBlock passes pin events inwards in inner time and RunInner
 * drives the modules. clockOffset ties the two clocks together, and the patch manager proxy turns
 * inner times back into outer ones.
 */
#include "engine/ug_oversampler.h"

#include "engine/IWbShellDsp.h"
#include "engine/ModuleMonitor.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler_io.h"

#include <algorithm>
#include <climits>

ug_oversampler::ug_oversampler() : AudioMasterBase(0.0f, nullptr) {}

ug_oversampler::~ug_oversampler()
{
    // The container's modules go first: they still reach this master while they are freed.
    container.reset();
}

// ---------------------------------------------------------------------------------------------
// The inner master

float ug_oversampler::GetSampleRate()
{
    return outer() ? outer()->GetSampleRate() * static_cast<float>(factor) : sampleRate;
}

int32_t ug_oversampler::GetBlockSize()
{
    // The block size is the outer one, unscaled, so one outer block spans factor inner blocks: 128
    // frames at factor 4 are 512 inside, or four blocks.
    return outer() ? outer()->GetBlockSize() : blockSize;
}

int32_t ug_oversampler::GetLatencyLimit()
{
    // The product is formed in 64 bits and capped at INT_MAX: a limit of 1000000000 at factor 4
    // becomes 2147483647 instead of overflowing.
    const int64_t limit = outer() ? static_cast<int64_t>(outer()->GetLatencyLimit()) * factor : 0;
    return static_cast<int32_t>(std::min<int64_t>(limit, INT_MAX));
}

void ug_oversampler::RegisterModule(dsp_msg_target* object, int32_t moduleHandle)
{
    // Modules inside are registered with the outer master, the same one FindModule asks. This call
    // needs an outer master, unlike the rate and block size, which fall back on stored values.
    outer()->RegisterModule(object, moduleHandle);
}

void ug_oversampler::UnregisterHandle(int32_t moduleHandle)
{
    outer()->UnregisterHandle(moduleHandle);
}

void ug_oversampler::RegisterDynamicModule(ug_base* module)
{
    outer()->RegisterDynamicModule(module);
}

dsp_msg_target* ug_oversampler::FindModule(int32_t moduleHandle)
{
    return outer()->FindModule(moduleHandle);
}

IWbShellDsp* ug_oversampler::GetShell()
{
    return outer() ? outer()->GetShell() : shell;
}

bool ug_oversampler::GetSilenceOptimisation()
{
    return outer()->GetSilenceOptimisation();
}

void ug_oversampler::RegisterPatchAutomator(ug_base* module)
{
    outer()->RegisterPatchAutomator(module);
}

int64_t ug_oversampler::ConvertTimeToContainer(ug_container* target, int64_t time)
{
    // Inner time at this level, then outwards through the containers around the oversampler.
    int64_t converted = time * factor + clockOffset;
    for (ug_container* c = parentContainer; c; c = c->parentContainer)
    {
        if (c == target)
            return converted;
        if (!c->parentContainer && c->audioMaster)
            return c->audioMaster->ConvertTimeToContainer(target, converted);
    }
    return converted;
}

int32_t ug_oversampler::QueryOuterEngine(int32_t what, int32_t value, void* data)
{
    return outer()->QueryOuterEngine(what, value, data);
}

void ug_oversampler::AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                                          bool integerTable, bool create, bool processWide)
{
    outer()->AllocateSharedMemory(id, out, key, entryCount, integerTable, create, processWide);
}

void ug_oversampler::RequestEngineRestart()
{
    outer()->RequestEngineRestart();
}

void ug_oversampler::SetModuleLatency(int32_t moduleHandle, int32_t samples)
{
    outer()->SetModuleLatency(moduleHandle, samples);
}

// ---------------------------------------------------------------------------------------------
// Building

void ug_oversampler::setContainer(ug_container* wrapped)
{
    container.reset(wrapped);
}

// Copies the datatype and the PF_CV flag. An audio mirror has no buffer yet: setUp calls
// CreateAudioBuffers once at its end, while addBoundaryPin has to ask for its own.
UPlug* ug_oversampler::MakeMirrorPin(UPlug* like, PinDirection direction)
{
    auto* mirror = new UPlug(this, direction, static_cast<PinDatatype>(like->datatype));
    mirror->flags |= like->flags & PF_CV;
    AddPlug(mirror);
    if (mirror->datatype != DT_FSAMPLE)
        mirror->CreateBuffer();
    return mirror;
}

// Shared by setUp and setUpClone. The container must be set before the call, because the boundary
// modules take its patch manager container; this oversampler becomes their audio master and CPU
// parent.
void ug_oversampler::AddBoundaryModules(ug_oversampler_out* out, ug_oversampler_in* in)
{
    outModule = out;
    inModule = in;
    for (ug_oversampler_io* module : {static_cast<ug_oversampler_io*>(out), static_cast<ug_oversampler_io*>(in)})
    {
        module->owner = this;
        module->factor = factor;
        module->audioMaster = this;
        module->patchManagerContainer = container->patchManagerContainer;
        module->cpuParent = this;
    }
}

void ug_oversampler::setUp(int32_t oversampling, int32_t filter)
{
    // The factor is raised to at least 2 and set first, since GetSampleRate and GetLatencyLimit
    // multiply by it.
    factor = std::max(oversampling, 2);
    filterType = filter;
    shell = outer()->GetShell();
    blockSize = outer()->GetBlockSize();
    sampleRate = GetSampleRate();
    latencyLimit = GetLatencyLimit();
    container->audioMaster = this;
    if (container->probe)
    {
        // The container's monitor now watches the oversampler, which stands for it outside.
        monitorList.remove(container->probe.get());
        // Freed only after it has left monitorList, which would otherwise keep a dangling pointer.
        container->probe.reset();
        probe = std::make_unique<ModuleMonitor>(this);
    }

    auto* out = new ug_oversampler_out();
    auto* in = new ug_oversampler_in();
    for (ug_base* module : {static_cast<ug_base*>(out), static_cast<ug_base*>(in)})
    {
        outer()->RegisterDynamicModule(module);
        container->AddUG(module);
    }
    AddBoundaryModules(out, in);
    in->filterLatency = oversampling::interpolatorLatency(factor);
    out->setUpLatency(filterType, factor);

    // Mirrors are made in container pin order, so pin k has mirror and boundaryPins entry k -
    // firstCarriedPin, and moveConnections counts on this. If firstCarriedPin were 2, pin 5 would
    // have index 3.
    for (size_t k = firstCarriedPin; k < container->plugs.size(); ++k)
    {
        UPlug* pin = container->plugs[k];
        const bool output = pin->direction == DR_OUT;
        UPlug* mirror = MakeMirrorPin(pin, output ? DR_OUT : DR_IN);
        UPlug* boundary = output ? out->addBoundaryPin(mirror) : in->addBoundaryPin(mirror);
        boundaryPins.push_back(boundary);
        // Wires drawn to the container's pin from outside end at the mirror pin.
        pin->forwardPlug = mirror;
    }
    ug_base::CreateAudioBuffers();
}

void ug_oversampler::makePatchManagerProxy()
{
    container->SetPatchManager(new DspPatchManagerProxy(this));
}

// Rewires the pins made by setUp, so it must run after it. Each carried pin is untied from its
// inner partner; the inner wires then go to the boundary pin, and the outside wires of an input go
// to the mirror.
void ug_oversampler::moveConnections()
{
    for (size_t k = firstCarriedPin; k < container->plugs.size(); ++k)
    {
        UPlug* pin = container->plugs[k];
        UPlug* mirror = GetPlug(static_cast<int32_t>(k - firstCarriedPin));
        UPlug* boundary = boundaryPins[k - firstCarriedPin];
        UPlug* inside = pin->tiedPlug;
        if (inside)
        {
            inside->tiedPlug = nullptr;
            pin->tiedPlug = nullptr;
        }

        if (pin->direction == DR_OUT)
        {
            if (!inside || inside->connections.empty())
            {
                boundary->SetDefault(""); // nothing inside: constant zero outside
                continue;
            }
            // The list is copied because Disconnect changes the original while the loop runs.
            const std::vector<UPlug*> sources = inside->connections;
            for (UPlug* source : sources)
            {
                source->Disconnect(inside);
                source->owner->Connect(source, boundary);
            }
            continue;
        }

        if (inside)
        {
            const std::vector<UPlug*> destinations = inside->connections;
            for (UPlug* destination : destinations)
            {
                inside->Disconnect(destination);
                boundary->owner->Connect(boundary, destination);
            }
        }
        const std::vector<UPlug*> sources = pin->connections;
        for (UPlug* source : sources)
        {
            source->Disconnect(pin);
            source->owner->Connect(source, mirror);
        }
    }
}

// Adds a pin after setUp and wires only the inside; the caller connects the returned mirror. Null
// means that the boundary modules are not there. Appending to boundaryPins keeps its index in step
// with the mirror's.
UPlug* ug_oversampler::addBoundaryPin(UPlug* inside)
{
    if (!outModule || !inModule)
        return nullptr;
    const bool output = inside->direction == DR_OUT;
    UPlug* mirror = MakeMirrorPin(inside, output ? DR_OUT : DR_IN);
    if (mirror->datatype == DT_FSAMPLE)
        mirror->CreateBuffer();
    UPlug* boundary = output ? outModule->addBoundaryPin(mirror) : inModule->addBoundaryPin(mirror);
    boundaryPins.push_back(boundary);
    if (output)
        inside->owner->Connect(inside, boundary);
    else
        boundary->owner->Connect(boundary, inside);
    return mirror;
}

UPlug* ug_oversampler::InsidePlugFor(UPlug* mirror)
{
    if (!mirror || mirror->owner != this || mirror->index < 0 ||
        mirror->index >= static_cast<int32_t>(boundaryPins.size()))
        return nullptr;
    return boundaryPins[mirror->index];
}

// ---------------------------------------------------------------------------------------------
// Copies per voice

ug_base* ug_oversampler::Clone()
{
    auto* copy = new ug_oversampler();
    CopyToClone(copy);
    copy->factor = factor;
    copy->filterType = filterType;
    copy->shell = shell;
    copy->blockSize = blockSize;
    copy->sampleRate = sampleRate;
    copy->latencyLimit = latencyLimit;
    // The whole inside belongs to the voice: while it is copied, every module inside counts as
    // polyphonic, so the copies are wired to each other and never to the originals.
    std::vector<ug_base*> inside;
    container->CollectModules(inside);
    std::vector<uint32_t> savedFlags;
    for (ug_base* module : inside)
    {
        savedFlags.push_back(module->flags);
        module->flags |= UGF_POLYPHONIC;
    }
    CloneMap inner;
    copy->container.reset(dynamic_cast<ug_container*>(container->CloneInto(copy, inner)));
    for (size_t i = 0; i < inside.size(); ++i)
    {
        // Only the polyphonic bit is put back, on originals and copies alike, so other flags
        // changed during cloning survive.
        const uint32_t polyphonic = savedFlags[i] & UGF_POLYPHONIC;
        inside[i]->flags = (inside[i]->flags & ~UGF_POLYPHONIC) | polyphonic;
        if (auto found = inner.find(inside[i]); found != inner.end())
            found->second->flags = (found->second->flags & ~UGF_POLYPHONIC) | polyphonic;
    }
    if (copy->container)
        copy->setUpClone(this);
    return copy;
}

// The copied boundary modules are recognised by the cloneHead they share with the prototype's. If
// either is missing, the copy keeps no boundary modules, and ProcessBlock then only advances its
// clock.
void ug_oversampler::setUpClone(ug_oversampler* prototype)
{
    container->audioMaster = this;
    ug_oversampler_out* out = nullptr;
    ug_oversampler_in* in = nullptr;
    for (ug_base* module : container->front()->modules)
    {
        if (module->cloneHead == prototype->outModule->cloneHead)
            out = dynamic_cast<ug_oversampler_out*>(module);
        if (module->cloneHead == prototype->inModule->cloneHead)
            in = dynamic_cast<ug_oversampler_in*>(module);
    }
    if (!out || !in)
        return;
    AddBoundaryModules(out, in);
    // Outputs and inputs are counted apart because each boundary module holds one direction:
    // mirrors in, out, in pair with input 0, output 0, input 1. boundaryPins still follows the
    // order of the mirrors.
    int32_t outputs = 0;
    int32_t inputs = 0;
    for (UPlug* mirror : plugs)
        boundaryPins.push_back(mirror->direction == DR_OUT ? out->pairBoundaryPin(outputs++, mirror)
                                                           : in->pairBoundaryPin(inputs++, mirror));
    // A copy with a real patch manager of its own keeps it. Otherwise it gets a fresh proxy tied
    // to this copy, so that times are converted with this copy's clock.
    if (!container->HasOwnPatchManager() || dynamic_cast<DspPatchManagerProxy*>(container->patchManager.get()))
        makePatchManagerProxy();
}

// ---------------------------------------------------------------------------------------------
// Running

int32_t ug_oversampler::Open()
{
    outer()->RegisterCpuSummer(this);
    blockSize = outer()->GetBlockSize();
    sampleRate = GetSampleRate();
    sampleClock = blockStartClock = subBlockEnd = 0;
    innerBlockEnd = blockSize;
    currentModule = nullptr;
    container->audioMaster = this;
    container->Open();
    SortExecutionList(runList, lateList);
    handle = container->handle;
    ug_base::Open();
    // Taken after ug_base::Open, so that factor * clock + clockOffset gives the inner time. With
    // factor 4, an outer clock of 1000 and an inner one of 0, it is -4000, and outer 1010 is inner
    // 40.
    clockOffset = sampleClock - static_cast<int64_t>(factor) * clock;
    return 0;
}

void ug_oversampler::Close()
{
    if (container)
        container->Close();
    ug_base::Close();
}

void ug_oversampler::UpdateCpu(int32_t)
{
    // The outer master timed this module's whole span, the inside included: the modules inside
    // report to their own monitors, and what they pass up here would count their time twice.
    const float sum = cpuSum;
    const float peak = cpuPeak;
    AccountCpu();
    cpuSum = sum;
    cpuPeak = peak;
}

void ug_oversampler::SetVoiceNumber(int32_t n)
{
    ug_base::SetVoiceNumber(n);
    if (container)
        container->SetVoiceNumber(n);
}

void ug_oversampler::ForEachContainer(const std::function<void(ug_container*)>& fn)
{
    if (container)
        container->ForEachContainer(fn);
}

void ug_oversampler::FinishBuild()
{
    if (!container)
        return;
    container->FinishBuild();
    // The modules inside that asked for the MIDI of a patch automator outside share one MIDI pin,
    // which the container around the oversampler routes onwards.
    if (!(flags & UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI) || automatorMidiInputs.empty() || !parentContainer)
        return;
    UPlug* mirror = addBoundaryPin(automatorMidiInputs.front());
    if (!mirror)
        return;
    UPlug* boundary = InsidePlugFor(mirror);
    // addBoundaryPin has already wired the first input, so the loop starts at 1. Clearing the list
    // afterwards keeps a second FinishBuild from wiring the inputs again.
    for (size_t i = 1; i < automatorMidiInputs.size(); ++i)
        boundary->owner->Connect(boundary, automatorMidiInputs[i]);
    automatorMidiInputs.clear();
    parentContainer->ConnectToPatchAutomatorMidi(mirror);
}

int32_t ug_oversampler::CalcLatency()
{
    if (latency != -1)
        return latency;
    // A module inside that asks for this latency while the walk below runs (a voice fan-out)
    // gets 0, as a loop back to a module does.
    latency = 0;
    const int32_t inner = outModule ? outModule->CalcLatency() : 0;
    // The inside counts in inner samples: 128 at factor 4 are 32 outside. The placeholder 0 then
    // gives way to -1, the mark for a latency not yet worked out, before the base calculation
    // runs.
    ownLatency = inner / factor;
    latency = -1;
    const int32_t result = ug_base::CalcLatency();
    // The rest of the inside, once this latency is known.
    if (container)
        container->CalcLatency();
    return result;
}

void ug_oversampler::HandleEvent(EngineEvent* e)
{
    // Audio outputs are declared running from offset 0, and the event stops here instead of
    // reaching ug_base.
    if (e->eventType == UET_GRAPH_START)
    {
        for (UPlug* plug : plugs)
            if (plug->direction == DR_OUT && plug->datatype == DT_FSAMPLE)
                plug->TransmitState(0, ST_RUN);
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_oversampler::Wake()
{
    ug_base::Wake();
    // sampleClock advances only in RunInner, so the offset goes stale while the module is idle.
    // With factor 4 and an inner clock of 400, an outer clock going from 100 to 1100 takes it from
    // 0 to -4000.
    clockOffset = sampleClock - static_cast<int64_t>(factor) * clock;
}

void ug_oversampler::Resume()
{
    ug_base::Resume();
    clockOffset = sampleClock - static_cast<int64_t>(factor) * clock;
    const auto position = static_cast<int32_t>(clock - outer()->GetBlockStartClock());
    if (inModule)
    {
        inModule->outerPosition = position;
        inModule->resumeInterpolator();
    }
    if (outModule)
        outModule->outerPosition = position;
}

// Pin events are handed inwards ahead of time with their inner due times; only deferred calls
// split the span. For a span from 0 to 64 with a call at 20, RunInner(20) brings the clock to 20,
// the call runs, and RunInner(44) finishes.
void ug_oversampler::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    if (!inModule || !outModule)
    {
        clock += sampleFrames; // a copy whose inside could not be set up runs nothing
        return;
    }
    innerPosition = bufferOffset * factor;
    inModule->outerPosition = outModule->outerPosition = bufferOffset;
    const int64_t end = clock + sampleFrames;

    // The tail holds the earliest event, so the first one due at or after the end stops the loop
    // and stays queued.
    while (EngineEvent* e = events.tail())
    {
        if (e->time >= end)
            break;
        // A call due later in the span runs when it falls due: the inside catches up first.
        if (e->eventType == UET_DEFERRED_CALL && e->time > clock)
        {
            RunInner(static_cast<int32_t>(e->time - clock));
            continue;
        }
        events.unlink(e);
        const bool pinEvent = isPinEventType(e->eventType) || e->eventType == UET_EVENT_MIDI;
        UPlug* mirror = pinEvent ? GetPlug(e->parm1) : nullptr;
        UPlug* boundary = mirror && mirror->direction == DR_IN && e->parm1 < static_cast<int32_t>(boundaryPins.size())
                              ? boundaryPins[e->parm1]
                              : nullptr;
        if (boundary)
        {
            // A late event is moved up to the current clock. At factor 4 with no offset, outer
            // time 100 becomes 400. The event now belongs to inModule's queue, so it is not
            // deleted here.
            e->time = InnerTime(std::max(e->time, clock));
            e->parm1 = boundary->index;
            inModule->AddEvent(e, boundary->datatype);
            continue;
        }
        if (e->eventType == UET_DEFERRED_CALL || e->eventType == UET_GRAPH_START)
            HandleEvent(e);
        // Whatever was not handed on is freed here, including pin events without an input mirror,
        // which are dropped unhandled.
        delete e;
    }
    if (end > clock)
        RunInner(static_cast<int32_t>(end - clock));
}

// No chunk crosses an inner block border. With a block size of 128, factor 4 and sampleClock at
// 64, 48 outer frames are 192 inner ones, run as 64 and then 128.
void ug_oversampler::RunInner(int32_t outerFrames)
{
    int64_t remaining = static_cast<int64_t>(outerFrames) * factor;
    const int32_t size = blockSize;
    while (remaining > 0)
    {
        const auto offset = static_cast<int32_t>(sampleClock % size);
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(size - offset, remaining));
        subBlockEnd = sampleClock + chunk;
        ProcessModules(offset, chunk);
        currentModule = nullptr;
        sampleClock += chunk;
        remaining -= chunk;
        // The block clocks move only when a chunk reaches the block's end; a span that stops
        // midway leaves them for the next call.
        if (offset + chunk == size)
        {
            blockStartClock += size;
            innerBlockEnd += size;
        }
        innerPosition += chunk;
        // Back to outer frames for the boundary modules: inner position 64 at factor 4 is frame 16
        // of the outer buffer.
        inModule->outerPosition = outModule->outerPosition = innerPosition / factor;
    }
    clock += outerFrames;
}

// ---------------------------------------------------------------------------------------------
// Patch manager proxy

void DspPatchManagerProxy::OnMidi(VoiceControlState* state, int64_t time, const uint8_t* bytes, int32_t size,
                                  bool noAutomation)
{
    // The outer manager works in outer time, so the time is converted: at factor 4 with no offset,
    // 400 becomes 100. Without an outer manager the message is dropped.
    if (IDspPatchManager* manager = Outer())
        manager->OnMidi(state, oversampler->OuterTime(time), bytes, size, noAutomation);
}

void DspPatchManagerProxy::SetAutomationValue(ug_container* target, int64_t time, int32_t automationId,
                                              float normalised, bool applyToHostControls, bool applyToOthers)
{
    if (IDspPatchManager* manager = Outer())
        manager->SetAutomationValue(target, oversampler->OuterTime(time), automationId, normalised, applyToHostControls,
                                    applyToOthers);
}

void DspPatchManagerProxy::BindContainerParameters(ug_container* target)
{
    if (IDspPatchManager* manager = Outer())
        manager->BindContainerParameters(target);
}

dsp_patch_parameter_base* DspPatchManagerProxy::FindHostControlParameter(int32_t hostControl, int32_t moduleHandle)
{
    // Null is also the answer when there is no outer manager, so callers cannot take a parameter
    // for granted.
    IDspPatchManager* manager = Outer();
    return manager ? manager->FindHostControlParameter(hostControl, moduleHandle) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::FindHostControlParameterForPlug(int32_t hostControl, UPlug* plug)
{
    IDspPatchManager* manager = Outer();
    return manager ? manager->FindHostControlParameterForPlug(hostControl, plug) : nullptr;
}

void DspPatchManagerProxy::ConnectHostControl(int32_t hostControl, UPlug* plug)
{
    if (IDspPatchManager* manager = Outer())
        manager->ConnectHostControl(hostControl, plug);
}

dsp_patch_parameter_base* DspPatchManagerProxy::ConnectParameterPlug(int32_t parameterHandle, UPlug* plug)
{
    // Without an outer manager the plug stays unconnected and the result is null.
    IDspPatchManager* manager = Outer();
    return manager ? manager->ConnectParameterPlug(parameterHandle, plug) : nullptr;
}

std::unique_ptr<FeedbackTrace> DspPatchManagerProxy::FindParameterFeedback(ug_container* target)
{
    // The caller becomes the owner of the trace; null also stands for having no outer manager to
    // ask.
    IDspPatchManager* manager = Outer();
    return manager ? manager->FindParameterFeedback(target) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::FindParameter(int32_t moduleHandle, int32_t moduleParamId)
{
    // The handle passes unchanged, since modules inside are registered with the outer master.
    IDspPatchManager* manager = Outer();
    return manager ? manager->FindParameter(moduleHandle, moduleParamId) : nullptr;
}
