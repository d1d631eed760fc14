/*
 * Builds a module graph from an XML description, keeps its run list, and runs that list span by
 * span while charging CPU time. The build makes modules first and joins them by handle afterwards,
 * recursing into containers and switching to an oversampler as master where one is needed. Sorting
 * gives the modules their run index, and ArrangeGroups then records groups by position in the
 * list, so it has to follow any change of order. ProcessModules walks the list, handing a group to
 * ProcessGroup, which passes members with events to ProcessGroupAtEvents. Wakes may append to the
 * list during that walk. AccountCpu later passes on the times gathered.
 */
#include "engine/AudioMasterBase.h"

#include "core/TextEncoding.h"
#include "engine/EngineMessages.h"
#include "engine/ExecutionGroups.h"
#include "engine/IDspPatchManager.h"
#include "engine/IWbShellDsp.h"
#include "engine/ModuleMonitor.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <tinyxml.h>

namespace
{
// Must equal the initial value of nextDynamicHandle, because the position of a slot is counted
// from here.
constexpr int64_t firstDynamicHandle = -20;

// The place of a handle the engine hands out itself, or null for any other handle.
dsp_msg_target** dynamicSlot(std::vector<dsp_msg_target*>& slots, int32_t moduleHandle)
{
    // Handle -20 gives 0 and -23 gives 3, while handle 5 gives -25 and is turned away below. The
    // subtraction is done in 64 bits because a large positive handle would overflow 32.
    const int64_t index = firstDynamicHandle - moduleHandle;
    if (index < 0 || index >= static_cast<int64_t>(slots.size()))
        return nullptr;
    // Points into the vector, so it holds only until RegisterDynamicModule next resizes it.
    return &slots[static_cast<size_t>(index)];
}

// Answers -1 for null or for a processor that is not a ug_base, which sorts it ahead of voice 0
// when the sort orders tie.
int32_t voiceOf(const EventProcessor* module)
{
    const auto* m = dynamic_cast<const ug_base*>(module);
    return m ? m->voiceNumber : -1;
}

std::wstring textOf(const char* utf8)
{
    // A missing attribute becomes an empty string, which BuildFromXml handles as an unknown type.
    return utf8 ? utf8ToWide(utf8) : std::wstring();
}

int intAttribute(const TiXmlElement* element, const char* name, int fallback)
{
    // The query leaves the value untouched when the attribute is missing or not a number, so the
    // fallback survives.
    int value = fallback;
    element->QueryIntAttribute(name, &value);
    return value;
}

// The "Plug" entries of a container element that make pins of their own (those with a "Direction").
std::vector<const TiXmlElement*> containerPinEntries(const TiXmlElement* element)
{
    std::vector<const TiXmlElement*> entries;
    const TiXmlElement* plugs = element->FirstChildElement("Plugs");
    for (const TiXmlElement* entry = plugs ? plugs->FirstChildElement() : nullptr; entry;
         entry = entry->NextSiblingElement())
    {
        int direction = 0;
        // Document order is kept, since BuildFromXml uses the position in this list as the pin
        // number.
        if (entry->QueryIntAttribute("Direction", &direction) == TIXML_SUCCESS)
            entries.push_back(entry);
    }
    return entries;
}
} // namespace

// Two modules that tie in flag, sort order and voice answer false both ways, as std::stable_sort
// requires. The flag outweighs the rest: a run-last module with sort order 5 comes after an
// ordinary one with 9, which lets SortExecutionList strip such modules from the back.
bool compareExecutionOrder(const EventProcessor* a, const EventProcessor* b)
{
    const bool aLast = (a->flags & UGF_RUN_LAST) != 0;
    const bool bLast = (b->flags & UGF_RUN_LAST) != 0;
    if (aLast != bLast)
        return !aLast;
    if (a->sortOrder != b->sortOrder)
        return a->sortOrder < b->sortOrder;
    return voiceOf(a) < voiceOf(b);
}

AudioMasterBase::AudioMasterBase(float rate, IWbShellDsp* owner) : shell(owner), sampleRate(rate)
{
    cycleRate.Start();
}

// Defined here because topContainer is a unique_ptr to a type the header only declares, and
// deleting it needs the full type.
AudioMasterBase::~AudioMasterBase() = default;

int32_t AudioMasterBase::GetClockOffsetInBlock()
{
    // With blockStartClock 960 and sampleClock 992 the offset is 32.
    return static_cast<int32_t>(sampleClock - blockStartClock);
}

// ---------------------------------------------------------------------------------------------
// Sleep and wake

void AudioMasterBase::WakeModule(EventProcessor* module)
{
    const int32_t index = module->runIndex;
    // The stored index counts only if the entry there is this very module; it is -1 for one moved
    // to the late list and may be stale after a change of the list.
    if (index >= 0 && index < static_cast<int32_t>(runList.size()) && runList[index].module() == module)
    {
        runList[index].setAsleep(false);
    }
    else
    {
        // An appended module sits at the end whatever its sort order until the list is sorted
        // again. It also lies beyond groupEnds, so it runs on its own.
        module->runIndex = static_cast<int32_t>(runList.size());
        runList.emplace_back(module);
    }
    // A module the loop has already passed in this sub-block starts where the sub-block ends.
    const bool passed = currentModule && module->runIndex < currentModule->runIndex;
    // While the module at index 5 runs, waking index 3 sets its clock to subBlockEnd, as the loop
    // will not come back to it; waking index 7 sets sampleClock, as its turn is still to come.
    // With no current module sampleClock is used.
    module->SetClock(passed ? subBlockEnd : sampleClock);
}

void AudioMasterBase::SleepModule(EventProcessor* module)
{
    // A module that is not in the list is left alone. For one that is, only the tag changes, so
    // indexes and groups stay valid even in the middle of a walk.
    const int32_t index = module->runIndex;
    if (index >= 0 && index < static_cast<int32_t>(runList.size()) && runList[index].module() == module)
        runList[index].setAsleep(true);
}

void AudioMasterBase::WakeIfAsleep(EventProcessor* module)
{
    // The module's own flag decides here, not the tag in the run list, so a module outside the
    // list can be woken too.
    if (module->sleeping)
        WakeModule(module);
}

// ---------------------------------------------------------------------------------------------
// Handles and registrations

void AudioMasterBase::RegisterModule(dsp_msg_target* object, int32_t moduleHandle)
{
    // The first object under a handle stays: a filled slot blocks the map, and try_emplace does
    // not replace an entry. A handle in the dynamic range whose slot is empty goes to the map,
    // where FindModule looks next.
    if (dsp_msg_target** slot = dynamicSlot(dynamicHandles, moduleHandle); !slot || !*slot)
        handleMap.try_emplace(moduleHandle, object);
    if (auto* processor = dynamic_cast<EventProcessor*>(object))
        processor->handle = moduleHandle;
}

void AudioMasterBase::UnregisterHandle(int32_t moduleHandle)
{
    // The slot is emptied rather than removed, since removal would shift the position, and so the
    // handle, of those after it. Erasing an unknown handle from the map does nothing.
    if (dsp_msg_target** slot = dynamicSlot(dynamicHandles, moduleHandle); slot && *slot)
        *slot = nullptr;
    else
        handleMap.erase(moduleHandle);
}

void AudioMasterBase::RegisterDynamicModule(ug_base* module)
{
    const int32_t moduleHandle = nextDynamicHandle--;
    // The first call hands out -20 at index 0, the next -21 at index 1. A null module still uses
    // up a handle and leaves its slot empty.
    const auto index = static_cast<size_t>(firstDynamicHandle - static_cast<int64_t>(moduleHandle));
    if (dynamicHandles.size() <= index)
        dynamicHandles.resize(index + 1, nullptr);
    // A handle registered already keeps its first object.
    if (!handleMap.count(moduleHandle))
        dynamicHandles[index] = module;
    if (module)
        module->handle = moduleHandle;
}

dsp_msg_target* AudioMasterBase::FindModule(int32_t moduleHandle)
{
    // An empty slot falls through to the map, because RegisterModule may have put an object with
    // such a handle there.
    if (dsp_msg_target** slot = dynamicSlot(dynamicHandles, moduleHandle); slot && *slot)
        return *slot;
    const auto it = handleMap.find(moduleHandle);
    return it == handleMap.end() ? nullptr : it->second;
}

void AudioMasterBase::RegisterPatchAutomator(ug_base* module)
{
    patchAutomators.push_back(module);
}

void AudioMasterBase::RegisterModuleMonitor(ModuleMonitor* monitor)
{
    // The list does not own the monitor, and AccountCpu calls it at each accounting, so it must
    // stay alive as long as that runs. Registering twice means two reports.
    monitorList.push_back(monitor);
}

void AudioMasterBase::RegisterCpuSummer(ug_base* module)
{
    cpuSummers.push_back(module);
}

void AudioMasterBase::ShowBuildMessage(const std::wstring& text)
{
    // Without a shell or a queue the message is dropped and the build goes on.
    if (auto* queue = shell ? shell->GetQueToGui() : nullptr)
        writeMessageBox(*queue, text, 0);
}

// ---------------------------------------------------------------------------------------------
// Build

void AudioMasterBase::BuildFromXml(ug_container* container, ug_container* parameterContainer, TiXmlElement* element,
                                   ug_base* documentParent, const ContainerPresets& presets)
{
    // Modules come before lines because a line finds its ends by handle through FindModule. A
    // nested container is built completely, lines included, before the next entry is read.
    TiXmlElement* modules = element->FirstChildElement("Modules");
    for (TiXmlElement* entry = modules ? modules->FirstChildElement("Module") : nullptr; entry;
         entry = entry->NextSiblingElement("Module"))
    {
        const std::wstring type = textOf(entry->Attribute("Type"));
        Module_Info* info = type.empty() ? nullptr : ModuleRegistry::instance().findModule(type);
        if (!info)
        {
            ShowBuildMessage(L"DSP description: unknown module type: " + type);
            // Skipping the entry skips everything nested in it as well; lines that name its
            // handles are passed over further down.
            continue;
        }
        ug_base* module = info->createDspModule();
        if (!module)
        {
            ShowBuildMessage(L"DSP description: module type without an engine part: " + type);
            continue;
        }
        // These two can differ from the container being filled: the members of a flattened
        // container join the outer one, yet their CPU time goes to the container they were
        // described in.
        module->patchManagerContainer = parameterContainer;
        module->cpuParent = documentParent;

        auto* nested = dynamic_cast<ug_container*>(module);
        if (!nested)
        {
            container->AddUG(module);
            module->SetupFromXml(this, entry);
            continue;
        }

        const int32_t id = intAttribute(entry, "Id", 0);
        // Presets are keyed by container handle, so the handle is in place before
        // CreatePatchManager receives them.
        nested->handle = id;
        IDspPatchManager* manager = container->GetPatchManager();
        ug_container* innerParameterContainer = parameterContainer;
        // With its own patch manager the container answers both its own host controls and the
        // parameters of its members; otherwise those of the surroundings serve.
        if (TiXmlElement* managerElement = entry->FirstChildElement("PatchManager"))
        {
            nested->CreatePatchManager(managerElement, presets);
            manager = nested->GetPatchManager();
            innerParameterContainer = nested;
        }
        int expand = intAttribute(entry, "ExpandInline", 1);

        IWbAudioMaster* outer = container->audioMaster ? container->audioMaster : this;
        const int32_t requested = manager ? manager->GetHostControlValue(23, id, 0) : 0;
        const int32_t factor = oversamplingFactor(requested, GetSampleRate(), outer->GetSampleRate());
        // Members of an oversampled container run under the oversampler as their master, so they
        // cannot join the parent's list.
        if (factor > 0)
            expand = 0;

        ug_oversampler* oversampler = nullptr;
        if (factor == 0)
        {
            container->AddUG(nested);
            nested->SetupFromXml(outer, entry);
        }
        else
        {
            // The container runs inside an oversampler, which stands for it in the parent.
            oversampler = new ug_oversampler();
            // The oversampler has no entry in the description and so gets a handle from the
            // engine; the container keeps the Id it was given.
            RegisterDynamicModule(oversampler);
            container->AddUG(oversampler);
            oversampler->audioMaster = outer;
            oversampler->patchManagerContainer = parameterContainer;
            oversampler->cpuParent = documentParent;
            oversampler->setContainer(nested);
            nested->cpuParent = oversampler;
            nested->SetupFromXml(oversampler, entry);
            // Pins of the container's own type come first; the description's pins are carried across.
            const std::vector<const TiXmlElement*> pins = containerPinEntries(entry);
            // With 5 plugs and 3 described pins the first carried pin is 2. The min keeps the
            // unsigned subtraction from wrapping when there are fewer plugs than pins: 2 plugs and
            // 3 pins give 0.
            oversampler->firstCarriedPin = nested->plugs.size() - std::min(nested->plugs.size(), pins.size());
            oversampler->setUp(factor, manager ? manager->GetHostControlValue(24, id, 7) : 7);
            for (size_t k = 0; k < pins.size(); ++k)
                if (const char* text = pins[k]->Attribute("Default"))
                    if (UPlug* plug = oversampler->GetPlug(static_cast<int32_t>(k)))
                        plug->SetDefault(text);
            if (!entry->FirstChildElement("PatchManager"))
                oversampler->makePatchManagerProxy();
        }

        if (nested->polyphonic)
        {
            nested->SetVoiceReserve(manager ? manager->GetHostControlValue(22, id, 3) : 3);
            nested->SetPolyphony(manager ? manager->GetHostControlValue(21, id, 6) : 6);
        }

        if (expand != 0)
        {
            // Flattened: its members join the parent directly.
            nested->flags |= UGF_RUN_LAST;
            BuildFromXml(container, innerParameterContainer, entry, nested, presets);
            continue;
        }

        if (IDspPatchManager* own = nested->GetPatchManager())
            own->BindContainerParameters(nested);
        if (oversampler)
        {
            // Called on the oversampler so that `this` inside the recursion, the master that plain
            // modules are set up with, is the inner one. The connections are moved afterwards, as
            // the inner lines do not exist until this call returns.
            oversampler->BuildFromXml(nested, innerParameterContainer, entry, oversampler, presets);
            oversampler->moveConnections();
        }
        else
        {
            BuildFromXml(nested, innerParameterContainer, entry, nested, presets);
        }
        // Runs once the inner modules and lines are in place.
        nested->PostBuildStuff(true);
        if (innerParameterContainer == nested)
            nested->EnsurePatchAutomator();
    }

    TiXmlElement* lines = element->FirstChildElement("Lines");
    for (TiXmlElement* line = lines ? lines->FirstChildElement("Line") : nullptr; line;
         line = line->NextSiblingElement("Line"))
    {
        auto* from = dynamic_cast<ug_base*>(FindModule(intAttribute(line, "From", -1)));
        auto* to = dynamic_cast<ug_base*>(FindModule(intAttribute(line, "To", -1)));
        if (!from || !to)
            continue; // a module that was not built, already reported
        const int fromPin = intAttribute(line, "FromPin", 0);
        const int toPin = intAttribute(line, "ToPin", 0);
        UPlug* fromPlug = from->GetPlug(fromPin);
        UPlug* toPlug = to->GetPlug(toPin);
        if (!fromPlug || !toPlug)
        {
            // Names the source pin when that one is missing, even if both are, and otherwise the
            // target pin.
            ShowBuildMessage(L"DSP description: line to a pin that does not exist: " +
                             std::to_wstring(fromPlug ? toPin : fromPin));
            continue;
        }
        from->Connect(fromPlug, toPlug);
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

namespace
{
// Elapsed counts as nanoseconds. The counter never runs backwards over a module's call, and the
// signed conversion is one instruction where the unsigned one needs a branch.
float elapsedNanoseconds(uint64_t from, uint64_t to, float nanosecondsPerCycle)
{
    return static_cast<float>(static_cast<int64_t>(to - from)) * nanosecondsPerCycle;
}
} // namespace

void AudioMasterBase::ProcessModules(int32_t offset, int32_t frames)
{
    ProcessModules(offset, frames, wb::platform::readCycleCounter());
}

void AudioMasterBase::ProcessModules(int32_t offset, int32_t frames, uint64_t start)
{
    // One counter read per module: the end of one module's time is the start of the next one's.
    // The end is read again after every module: one woken by an earlier module runs in this sub-block.
    const float nanosecondsPerCycle = cycleRate.NanosecondsPerCycle();
    for (size_t i = 0; i < runList.size(); ++i)
    {
        // Copied, not referenced: a module may wake another during its call, and the append can
        // move the list's storage.
        const RunListEntry entry = runList[i];
        if (entry.asleep())
            continue;
        // The list may have grown past groupEnds since the groups were found, hence the bounds
        // check. If the head of a group sleeps, the loop has already stepped over it, and the
        // other members run one by one because their own entries are 0.
        if (i < groupEnds.size() && groupEnds[i] != 0)
        {
            // The answer is the index after the group, less one for the loop's increment: a group
            // from 4 to 9 leaves 8 here and the walk goes on at 9. The counter value in `start` is
            // carried forward by reference.
            i = ProcessGroup(i, offset, frames, start) - 1;
            continue;
        }
        EventProcessor* module = entry.module();
        // WakeModule compares against this to tell whether the loop has passed a module. It is
        // still set when the loop ends, so the caller has to clear it between sub-blocks.
        currentModule = module;
        module->ProcessBlock(offset, frames);
        const uint64_t end = wb::platform::readCycleCounter();
        module->AddCpuTime(elapsedNanoseconds(start, end, nanosecondsPerCycle));
        start = end;
    }
}

namespace
{
// True when every event due in the module's next `frames` samples only concerns the module itself
// and the modules its pins reach: pin values, MIDI, deferred calls, the start mark. Voice events
// suspend or check whole voices, other members included.
bool dueEventsStayLocal(ug_base* module, int32_t frames)
{
    const int64_t end = module->clock + frames;
    // The queue is walked from its earliest event to later ones, so the first event at or past the
    // end stops the search.
    for (EngineEvent* e = module->events.tail(); e && e->time < end; e = module->events.later(e))
    {
        const int32_t type = e->eventType;
        if (!isPinEventType(type) && type != UET_EVENT_MIDI && type != UET_DEFERRED_CALL && type != UET_GRAPH_START)
            return false;
    }
    return true;
}
} // namespace

// Gathers awake members that share a lane routine into a batch and renders it in one call. A
// member with no routine, or with an event due that cannot be set aside, runs through its own
// ProcessBlock instead.
size_t AudioMasterBase::ProcessGroup(size_t head, int32_t offset, int32_t frames, uint64_t& start)
{
    const float nanosecondsPerCycle = cycleRate.NanosecondsPerCycle();
    const auto end = static_cast<size_t>(groupEnds[head]);
    // Members that may interleave keep their lanes when an event is due: they are set aside and
    // run with the span cut at their events once the others are done.
    const bool splits = head < groupSplits.size() && groupSplits[head] != 0;
    spanMembers.clear();
    // Bounds the array on the stack, not the group: 150 members with the same routine run as 64,
    // 64 and 22.
    constexpr size_t maxBatch = 64;
    ug_base* batch[maxBatch];
    size_t batchSize = 0;
    ug_base::LaneRoutine lanes = nullptr;

    auto runBatch = [&]()
    {
        // Lets the flush be called at any point, and keeps the share below from dividing by zero.
        if (batchSize == 0)
            return;
        currentModule = batch[0];
        lanes(batch, static_cast<int32_t>(batchSize), offset, frames);
        const uint64_t now = wb::platform::readCycleCounter();
        const float share = elapsedNanoseconds(start, now, nanosecondsPerCycle) / static_cast<float>(batchSize);
        for (size_t k = 0; k < batchSize; ++k)
        {
            // The lane routine's callers advance the clocks; for modules run through ProcessBlock
            // nothing is added here.
            batch[k]->clock += frames;
            batch[k]->AddCpuTime(share);
        }
        start = now;
        batchSize = 0;
    };
    auto runSetAside = [&]()
    {
        if (spanMembers.empty())
            return;
        ProcessGroupAtEvents(offset, frames, start);
        spanMembers.clear();
    };

    for (size_t i = head; i < end; ++i)
    {
        const RunListEntry entry = runList[i];
        if (entry.asleep())
            continue;
        // Only modules form groups: no dependent load through asModule.
        auto* module = static_cast<ug_base*>(entry.module());
        const ug_base::LaneRoutine routine = module->CurrentLaneRoutine();
        // An event due in the span, or another routine, takes the module's own path.
        const bool eventDue = !module->events.empty() && module->events.tail()->time < module->clock + frames;
        if (eventDue && splits)
        {
            if (dueEventsStayLocal(module, frames))
            {
                spanMembers.push_back({module, nullptr, 0, 0});
                continue;
            }
            // An event that may reach other members finds those listed before it done.
            runBatch();
            runSetAside();
        }
        if (!routine || eventDue)
        {
            currentModule = module;
            module->ProcessBlock(offset, frames);
            const uint64_t now = wb::platform::readCycleCounter();
            module->AddCpuTime(elapsedNanoseconds(start, now, nanosecondsPerCycle));
            start = now;
            continue;
        }
        if (routine != lanes || batchSize == maxBatch)
        {
            // The flush uses the old routine, so it has to come before `lanes` is replaced.
            runBatch();
            lanes = routine;
        }
        batch[batchSize++] = module;
    }
    // The last batch is still waiting when the loop ends, and the members set aside follow it.
    runBatch();
    runSetAside();
    return end;
}

void AudioMasterBase::ProcessGroupAtEvents(int32_t offset, int32_t frames, uint64_t& start)
{
    const float nanosecondsPerCycle = cycleRate.NanosecondsPerCycle();
    constexpr size_t maxBatch = 64;
    ug_base* batch[maxBatch];
    const size_t count = spanMembers.size();
    SpanMember* const members = spanMembers.data();

    // Example with 32 frames: A has an event at 10, B at 10 and 20, C at 20. From 0, A and B
    // render together to 10 and C alone to 20. At 10, A goes on alone to 32 and B to 20. At 20, B
    // and C render together to 32, and the sweep ends.
    for (int32_t at = 0;;)
    {
        // The members that reached `at` handle what is due there, in list order, each on its own
        // queue, and find their next cut: their next event or the span's end.
        for (size_t i = 0; i < count; ++i)
        {
            SpanMember& m = members[i];
            if (m.at != at)
                continue;
            ug_base* module = m.module;
            if (!module->events.empty() && module->events.tail()->time <= module->clock)
            {
                currentModule = module;
                module->HandleDueEvents();
                const uint64_t now = wb::platform::readCycleCounter();
                module->AddCpuTime(elapsedNanoseconds(start, now, nanosecondsPerCycle));
                start = now;
            }
            // Read after the events are handled, since they may have changed which routine
            // applies.
            m.lanes = module->CurrentLaneRoutine();
            m.next = frames;
            if (!module->events.empty())
            {
                // The clock has advanced with the member, so this is the distance from `at`.
                // HandleDueEvents has to leave nothing due at the present clock, or the cut would
                // equal `at` and the sweep would not advance. An event exactly at the span's end
                // makes no cut.
                const int64_t ahead = module->events.tail()->time - module->clock;
                if (ahead < frames - at)
                    m.next = at + static_cast<int32_t>(ahead);
            }
        }

        // Those in one lane routine with the same next cut render side by side; the others alone.
        for (size_t i = 0; i < count; ++i)
        {
            // A copy, because the gathering below starts with this same member and changes its
            // `at`.
            const SpanMember first = members[i];
            if (first.at != at)
                continue;
            size_t size = 0;
            for (size_t k = i; k < count && size < maxBatch; ++k)
            {
                SpanMember& m = members[k];
                if (m.at == at && m.next == first.next && m.lanes == first.lanes)
                {
                    batch[size++] = m.module;
                    // Moving `at` on keeps the member out of later batches in this pass. Members
                    // left over when the batch is full still stand at the cut, and a later turn of
                    // the outer loop picks them up.
                    m.at = m.next;
                    if (!first.lanes)
                        break;
                }
            }
            const int32_t n = first.next - at;
            currentModule = batch[0];
            if (first.lanes)
                first.lanes(batch, static_cast<int32_t>(size), offset + at, n);
            else
                ug_base::RunEach(batch, 1, offset + at, n);
            const uint64_t now = wb::platform::readCycleCounter();
            const float share = elapsedNanoseconds(start, now, nanosecondsPerCycle) / static_cast<float>(size);
            for (size_t k = 0; k < size; ++k)
            {
                batch[k]->clock += n;
                batch[k]->AddCpuTime(share);
            }
            start = now;
        }

        // The sweep jumps to the nearest position a member has reached; once that is the span's
        // end, all are done.
        int32_t nextAt = frames;
        for (size_t i = 0; i < count; ++i)
            nextAt = members[i].at < nextAt ? members[i].at : nextAt;
        if (nextAt == frames)
            return;
        at = nextAt;
    }
}

void AudioMasterBase::ProcessModulesUntimed(int32_t offset, int32_t frames)
{
    // Groups are ignored and no counter is read, but currentModule is still set, as WakeModule
    // depends on it.
    for (size_t i = 0; i < runList.size(); ++i)
    {
        const RunListEntry entry = runList[i];
        if (entry.asleep())
            continue;
        currentModule = entry.module();
        currentModule->ProcessBlock(offset, frames);
    }
}

void AudioMasterBase::ArrangeGroups()
{
    // Clustering may reorder the list, so it comes before the group ends, which are positions in
    // it. With grouping off groupEnds is empty, and ProcessModules then runs modules singly.
    if (grouping)
        clusterRunList(runList);
    groupEnds = grouping ? findLaneGroups(runList) : std::vector<int32_t>{};
    groupSplits.assign(groupEnds.size(), 0);
    size_t largest = 0;
    for (size_t head = 0; head < groupEnds.size(); ++head)
    {
        if (groupEnds[head] == 0)
            continue;
        const auto end = static_cast<size_t>(groupEnds[head]);
        groupSplits[head] = groupMembersIndependent(runList, head, end) ? 1 : 0;
        largest = std::max(largest, end - head);
    }
    // Space for the largest group is taken now, so that setting members aside during processing
    // does not allocate.
    spanMembers.reserve(largest);
}

void AudioMasterBase::AccountCpu()
{
    cycleRate.Refine();
    for (const RunListEntry& entry : runList)
        if (ug_base* module = entry.module()->asModule)
            module->ForwardCpuTime();
    // Containers run inline do no processing of their own but receive their members' time, so they
    // forward after the run list has. Summers and then monitors come last, to work on the
    // forwarded times.
    for (ug_base* module : lateList)
        module->ForwardCpuTime();
    for (ug_base* summer : cpuSummers)
        summer->UpdateCpu(accountingPeriod);
    for (ModuleMonitor* monitor : monitorList)
        monitor->SendCpuReport();
}

void AudioMasterBase::SortExecutionList(std::vector<RunListEntry>& list, std::vector<ug_base*>& late)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const RunListEntry& a, const RunListEntry& b)
                     { return compareExecutionOrder(a.module(), b.module()); });
    // Numbered before the tail is cut off; entries are removed only from the back, so the indexes
    // of the rest stay right.
    for (size_t i = 0; i < list.size(); ++i)
        list[i].module()->runIndex = static_cast<int32_t>(i);
    // At least one entry stays, even if it is flagged to run last. From A, B, X, Y with X and Y
    // flagged, the late list receives Y and then X, and their index of -1 marks them as out of the
    // run list.
    while (list.size() > 1 && (list.back().module()->flags & UGF_RUN_LAST))
    {
        EventProcessor* module = list.back().module();
        module->runIndex = -1;
        if (auto* m = dynamic_cast<ug_base*>(module))
            late.push_back(m);
        list.pop_back();
    }
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void AudioMasterBase::WriteSnapshotModules(std::ostream& out, int32_t n)
{
    auto identity = [](const ug_base* module)
    {
        // The address serves as an identifier that ties a connection to the record of its target
        // module; widening to 64 bits keeps the field size the same on any platform.
        const auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(module));
        return id;
    };
    // Writes the raw bytes in the machine's own order, so the types and sequence of these calls
    // are the format, and a reader has to match them.
    auto put = [&out](const auto& value) { out.write(reinterpret_cast<const char*>(&value), sizeof(value)); };

    for (const RunListEntry& entry : runList)
    {
        auto* module = dynamic_cast<ug_base*>(entry.module());
        if (!module)
            continue;
        auto* container = dynamic_cast<ug_container*>(module);
        if (container && dynamic_cast<ug_oversampler*>(container->audioMaster))
            continue;

        // Counted in a pass of its own because the number is written ahead of the outputs.
        int32_t outputs = 0;
        for (const UPlug* plug : module->plugs)
            if (plug->direction == DR_OUT && plug->datatype == DT_FSAMPLE)
                ++outputs;
        if (outputs > 0)
        {
            put(identity(module));
            put(module->handle);
            put(module->voiceNumber);
            put(outputs);
            for (const UPlug* plug : module->plugs)
            {
                if (plug->direction != DR_OUT || plug->datatype != DT_FSAMPLE)
                    continue;
                const auto connections = static_cast<int32_t>(plug->connections.size());
                put(connections);
                // An unconnected output is just its count of 0. One with 3 connections is the
                // count, 3 identifiers and then n samples.
                if (connections == 0)
                    continue;
                for (const UPlug* to : plug->connections)
                    put(identity(to->owner));
                const float* samples = plug->GetSamplePtr();
                // A missing buffer is written as n zeros, so the length of the record can still be
                // worked out from its counts.
                for (int32_t i = 0; i < n; ++i)
                    put(samples ? samples[i] : 0.0f);
            }
        }
        // A module that is itself an audio master has its inner modules follow, even if it had no
        // outputs to record.
        if (auto* nested = dynamic_cast<AudioMasterBase*>(module))
            nested->WriteSnapshotModules(out, n);
    }
}
