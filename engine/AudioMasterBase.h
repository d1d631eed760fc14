#pragma once
// What every audio master has, the engine master and the oversampler's inner master alike: the run
// list in execution order with its asleep tags, sleep and wake with clock catch-up, the handle
// map, the recursive build from the DSP description, the module loop and the CPU accounting.

#include "engine/IWbAudioMaster.h"
#include "platform/CycleCounter.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TiXmlElement;
class UPlug;
class ug_base;
class ug_container;

// The preset text of each container, carried across a rebuild: {container handle, preset XML}.
using ContainerPresets = std::vector<std::pair<int32_t, std::string>>;

// One entry of the run list: the module, tagged in its lowest address bit while it sleeps, so that
// sleeping and waking never reorder or reallocate the list.
class RunListEntry
{
public:
    explicit RunListEntry(EventProcessor* module) : bits_(reinterpret_cast<uintptr_t>(module)) {}
    EventProcessor* module() const { return reinterpret_cast<EventProcessor*>(bits_ & ~asleepBit); }
    bool asleep() const { return (bits_ & asleepBit) != 0; }
    void setAsleep(bool on) { bits_ = on ? bits_ | asleepBit : bits_ & ~asleepBit; }

private:
    static constexpr uintptr_t asleepBit = 1;
    uintptr_t bits_;
};

// True when a runs before b: containers run inline (flag 0x200) last, then by sort order, then by
// voice number.
bool compareExecutionOrder(const EventProcessor* a, const EventProcessor* b);

class AudioMasterBase : public IWbAudioMaster
{
public:
    AudioMasterBase(float rate, IWbShellDsp* owner);
    ~AudioMasterBase() override;

    // IWbAudioMaster.
    float GetSampleRate() override { return sampleRate; }                                 // [any engine thread]
    int32_t GetBlockSize() override { return blockSize; }                                 // [any engine thread]
    int64_t GetSampleClock() override { return sampleClock; }                             // [audio thread]
    int32_t GetClockOffsetInBlock() override;                                             // [audio thread]
    int64_t GetSubBlockEnd() override { return subBlockEnd; }                             // [audio thread]
    int64_t GetBlockStartClock() override { return blockStartClock; }                     // [audio thread]
    int32_t GetLatencyLimit() override { return latencyLimit; }                           // [any engine thread]
    bool GetSilenceOptimisation() override { return silenceOptimisation; }                // [any engine thread]
    bool IsSnapshotMode() override { return snapshotTimestamp >= 0; }                     // [any engine thread]
    void WakeModule(EventProcessor* module) override;                                     // [audio thread]
    void SleepModule(EventProcessor* module) override;                                    // [audio thread]
    void WakeIfAsleep(EventProcessor* module) override;                                   // [audio thread]
    void RegisterModule(dsp_msg_target* object, int32_t moduleHandle) override;           // [build thread]
    void UnregisterHandle(int32_t moduleHandle) override;                                 // [build thread]
    void RegisterDynamicModule(ug_base* module) override;                                 // [build thread]
    dsp_msg_target* FindModule(int32_t moduleHandle) override;                            // [any engine thread]
    IWbShellDsp* GetShell() override { return shell; }                                    // [any engine thread]
    void RegisterPatchAutomator(ug_base* module) override;                                // [build thread]
    int64_t ConvertTimeToContainer(ug_container*, int64_t time) override { return time; } // [audio thread]
    int32_t QueryOuterEngine(int32_t, int32_t, void*) override { return -1; }             // [audio thread]
    void RegisterModuleMonitor(ModuleMonitor* monitor) override;                          // [build thread]
    void RegisterCpuSummer(ug_base* module) override;                                     // [audio thread] at open

    // [build thread] Builds the modules and lines of a container element into `container`, whose
    // parameters are served by `parameterContainer`'s patch manager; `documentParent` receives the
    // modules' CPU time. Unknown types and unresolvable lines are skipped with a message.
    void BuildFromXml(ug_container* container, ug_container* parameterContainer, TiXmlElement* element,
                      ug_base* documentParent, const ContainerPresets& presets);

    // [audio thread] Runs every awake module of the run list over the span (offset in the internal
    // block, sample count), timing each with the cycle counter; the members of a group that can
    // render side by side run in one call and share its time.
    void ProcessModules(int32_t offset, int32_t frames);
    // [audio thread] The same from a counter value the caller has just read.
    void ProcessModules(int32_t offset, int32_t frames, uint64_t start);
    void ProcessModulesUntimed(int32_t offset, int32_t frames); // [audio thread]
    void AccountCpu();                                          // [audio thread]
    // [audio thread] Runs the awake members of the group from `head`; answers the index after it.
    size_t ProcessGroup(size_t head, int32_t offset, int32_t frames, uint64_t& start);
    // [audio thread] Runs the members ProcessGroup set aside in spanMembers, each with an event due in
    // the span and free to interleave with the others: the span is cut at the members' own event
    // times; at each cut the members that reached it handle their events as their own ProcessBlock
    // would, then those in one lane routine up to the same next cut render side by side.
    void ProcessGroupAtEvents(int32_t offset, int32_t frames, uint64_t& start);
    // [audio thread] Stable: modules that compare equal keep their order, so renders repeat.
    static void SortExecutionList(std::vector<RunListEntry>& runList, std::vector<ug_base*>& lateList);
    // [audio thread, before the run] Finds the groups of modules that render side by side; with
    // grouping on, first arranges the run list so that such modules stand together.
    void ArrangeGroups();
    // [build thread] Grouping is on unless a test turns it off to compare renders.
    void SetGrouping(bool on) { grouping = on; }
    // [audio thread] The module records of a snapshot file, n samples per connected output.
    void WriteSnapshotModules(std::ostream& out, int32_t n);

    // [build thread] A message for the user ("mbox"), when the queue has room.
    void ShowBuildMessage(const std::wstring& text);

    std::vector<RunListEntry> runList;
    std::vector<int32_t> groupEnds;   // per run index: one past the last member of the group it heads, else 0
    std::vector<uint8_t> groupSplits; // per group head: 1 when the members may interleave within a span
    // A member of the group being run: its lane routine, where it has rendered to and its next cut.
    struct SpanMember
    {
        ug_base* module;
        void (*lanes)(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames);
        int32_t at;
        int32_t next;
    };
    std::vector<SpanMember> spanMembers; // room for the largest group, kept from ArrangeGroups
    bool grouping = true;
    wb::platform::CycleRate cycleRate;
    std::vector<ug_base*> lateList; // containers run inline, kept for CPU accounting only
    std::unique_ptr<ug_container> topContainer;
    EventProcessor* currentModule = nullptr; // the module being processed; null between sub-blocks
    std::list<ModuleMonitor*> monitorList;
    std::vector<ug_base*> cpuSummers;
    int32_t accountingPeriod = 1; // internal blocks between CPU accountings
    int64_t snapshotTimestamp = -1;
    int64_t sampleClock = 0;
    int64_t blockStartClock = 0;
    int64_t subBlockEnd = 0;
    int64_t nextAccountingClock = 0;
    IWbShellDsp* shell;
    int32_t blockSize = 0;
    float sampleRate;
    // Every registered handle is in one of two places: those the engine hands out to modules it
    // makes itself (-20 counting down, so dense) by position, handle -20 - i at i (null: none), as
    // a build makes them by the hundred thousand; the rest in the map.
    std::map<int32_t, dsp_msg_target*> handleMap;
    std::vector<dsp_msg_target*> dynamicHandles;
    int32_t nextDynamicHandle = -20;
    int32_t latencyLimit = 0;
    std::vector<ug_base*> patchAutomators;
    bool silenceOptimisation = true;
    std::vector<ug_base*> feedbackDelays;
};
