#pragma once
// Base of every module that runs in the audio engine: its pins, its time-ordered event queue, its
// clock and flags, the routine that renders its audio, its clone chain (one copy per voice) and
// its links to its container and to the engine master. Everything here runs on the audio thread,
// or on the build thread before the engine starts.

#include "core/PinDatatype.h"
#include "engine/EventProcessor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FeedbackTrace;
class UPlug;
class ug_container;
class Module_Info;
class InterfaceObjectArray;
class ListedPinCache;
class IDspPatchManager;
class WbAudioMaster;
class LookupTable;
class ULookup;
class ULookup_Integer;
class TiXmlElement;

// Prototype module -> its copy, filled while a container copies a voice.
using CloneMap = std::map<ug_base*, ug_base*>;

class ug_base : public EventProcessor
{
public:
    // Renders a span of the current block; modules switch it as their state changes.
    using ProcessRoutine = void (ug_base::*)(int32_t bufferOffset, int32_t sampleFrames);
    // A deferred call queued with ScheduleCall.
    using DeferredCall = void (*)(ug_base* module, EngineEvent* e);
    // Renders `count` modules of one class, all in the same process routine and with no event due
    // in the span, side by side: for each module exactly what its process routine would compute.
    using LaneRoutine = void (*)(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames);
    struct LaneRoutineEntry
    {
        ProcessRoutine single;
        LaneRoutine lanes;
    };

    ug_base();
    ~ug_base() override;

    // Virtual operations, in the order every module class and plug-in host relies on. Set-up,
    // cloning and graph passes run on the build thread; the rest on the audio thread.
    void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override;
    void HandleEvent(EngineEvent* e) override;
    // (EventProcessor::Wake)
    virtual ug_base* Create() = 0; // a new, empty instance of the same class
    virtual ug_base* Clone();
    virtual ug_base* CloneInto(IWbAudioMaster* master, CloneMap& cloneMap);
    virtual void InsertHelperModules() {}
    virtual void SetupFromXml(IWbAudioMaster* master, TiXmlElement* element);
    virtual void Resume();
    virtual void UpdateCpu(int32_t /*period*/) {}
    virtual void OnPlugStateChange(int64_t /*time*/, UPlug* /*plug*/, int32_t /*state*/) {}
    virtual bool AssignPlugBuffer(void* holderMemory, UPlug* plug);
    virtual int32_t CalcLatency();
    virtual void ListPins(InterfaceObjectArray& /*pins*/) {}
    virtual int32_t Open();
    virtual void Close();
    virtual void HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length);
    virtual bool StartsPolyphony();
    virtual std::unique_ptr<FeedbackTrace> FindFeedbackLoop();
    virtual void PropagatePolyphonicUpstream();
    virtual void SetVoiceNumber(int32_t n);
    virtual void PropagateVoiceNumberDownstream(int32_t n);
    virtual void PropagateVoiceNumberUpstream(int32_t n);
    virtual void SetupVoices() {}
    virtual void CreateAudioBuffers();
    virtual void AssignPlugVariable(int32_t /*pinId*/, UPlug* /*plug*/) {}
    virtual void ReconnectCopy(ug_base* prototype, CloneMap& cloneMap);
    virtual IDspPatchManager* GetPatchManager();
    virtual void ForEachContainer(const std::function<void(ug_container*)>& /*fn*/) {}
    virtual void RelinkFeedbackPlug(int32_t /*voice*/) {}
    virtual void InvalidateBufferOffset() {}
    virtual void FinishBuild() {}
    // Classes whose instances all list the same pins answer them listed once, so that each new
    // module does not list them afresh; null: listed per module. [any thread]
    virtual const ListedPinCache* CachedPins() const { return nullptr; }

    // Event queue. [audio thread]
    void AddEvent(EngineEvent* e, int32_t datatype = -1); // takes ownership
    void AddPinEvent(int64_t time, int32_t pinIndex, int32_t datatype, const void* data, int32_t size);
    void ScheduleCall(int64_t time, DeferredCall routine);
    void PurgePinEvents(int32_t pinIndex, int32_t datatype);
    void SetPinValueFromEvent(const EngineEvent* e);

    // Clock and engine. [audio thread]
    int32_t GetBlockPosition();
    float GetSampleRate();
    WbAudioMaster* GetTopAudioMaster();
    void ResetSleepCountdown();
    void ForwardCpuTime();

    // Processing. [audio thread]
    void SetProcessRoutine(ProcessRoutine routine)
    {
        processRoutine = routine;
        laneRoutine = LaneRoutineFor(routine);
    }
    template <class Module> void SetProcessRoutine(void (Module::*routine)(int32_t, int32_t))
    {
        SetProcessRoutine(static_cast<ProcessRoutine>(routine));
    }
    // [constructor] The process routines this class can run side by side.
    void SetLaneRoutines(const LaneRoutineEntry* table, int32_t count)
    {
        laneRoutines = table;
        laneRoutineCount = count;
        laneRoutine = LaneRoutineFor(processRoutine);
    }
    // Stores the values of the pin events due at the clock, then handles every event due at the
    // clock in queue order: what ProcessBlock does at each instant of its span. [audio thread]
    void HandleDueEvents();
    void DoNothing(int32_t bufferOffset, int32_t sampleFrames);
    // A lane routine for classes that gain nothing from lanes but still like one call for the
    // group: each module's own routine, one after the other. [audio thread]
    static void RunEach(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames)
    {
        for (int32_t i = 0; i < count; ++i)
            (modules[i]->*(modules[i]->processRoutine))(bufferOffset, sampleFrames);
    }
    // The routine that renders copies of this class side by side in the current process routine,
    // or null. [audio thread]
    LaneRoutine CurrentLaneRoutine() const { return laneRoutine; }
    LaneRoutine LaneRoutineFor(ProcessRoutine routine) const
    {
        for (int32_t i = 0; i < laneRoutineCount; ++i)
            if (laneRoutines[i].single == routine)
                return laneRoutines[i].lanes;
        return nullptr;
    }
    void SleepIfIdle(int32_t bufferOffset, int32_t sampleFrames);
    static void SendPendingOutputs(ug_base* module, EngineEvent* e);
    void SendPlugValue(int64_t time, UPlug* plug);

    // Messages. [audio thread]
    void ShowMessage(const std::wstring& text, int32_t code = 0);
    std::wstring GetModuleName(bool withHandle = false);

    // Pins. [build thread]
    void AddPlug(UPlug* plug);
    UPlug* GetPlug(int32_t index) const
    {
        return index >= 0 && index < static_cast<int32_t>(plugs.size()) ? plugs[index] : nullptr;
    }
    UPlug* GetPlugByName(std::wstring_view name);
    void CreatePlugBuffers();

    // Set-up. [build thread]
    void SetupDynamic();
    void CreatePlugsFromInfo();
    void ConnectParameterPins();
    void ApplyPinDefaults();

    // Copies per voice. [build thread]
    void CopyToClone(ug_base* clone);
    void ReconnectOutputsByMap(ug_base* prototype, CloneMap& cloneMap);

    // Graph passes. [build thread]
    std::unique_ptr<FeedbackTrace> AssignExecutionOrder(int32_t& counter);
    void SetPolyphonic(bool on);
    bool IsPolyphonic() const { return (flags & UGF_POLYPHONIC) != 0; }
    bool IsSuspended() const { return (flags & UGF_SUSPENDED) != 0; }
    void MarkUpstream(uint32_t flag);
    void InsertMidiCvRedirect();
    void InsertVoiceMutes();

    // Connections. [build thread]
    void Connect(UPlug* from, UPlug* to);
    void ConnectAcrossOversamplers(UPlug* from, UPlug* to);

    // Shared lookup tables. [any engine thread]
    void CreateSharedLookup(const std::wstring& id, ULookup** table, int32_t sampleRate, int32_t size, bool create,
                            bool processWide = false);
    void CreateSharedLookupInteger(const std::wstring& id, ULookup_Integer** table, int32_t sampleRate, int32_t size,
                                   bool create, bool processWide = false);
    int32_t AllocateSharedMemory(const std::wstring& id, void** data, int32_t sampleRate, int32_t sizeBytes,
                                 int32_t& needsFilling, bool processWide);
    float* GetSincInterpolationTable();

    int32_t voiceNumber = -1; // -1 not set, 0 shared by several voices
    int32_t ownLatency = 0;
    int32_t sleepCountdown = 0;
    int32_t latency = -1;         // accumulated latency at the outputs; -1 until CalcLatency ran
    int32_t laneRoutineCount = 0; // entries of laneRoutines
    // True for a class whose only effect on other modules goes through its pins: the engine may
    // run it anywhere after its sources and before the modules it feeds. [set by the constructor]
    bool pinsOnly = false;
    std::vector<UPlug*> plugs;
    ug_container* parentContainer = nullptr;
    ug_container* patchManagerContainer = nullptr;
    ProcessRoutine processRoutine = &ug_base::DoNothing;
    ug_base* cloneHead = this;
    ug_base* nextClone = nullptr;
    ug_base* cpuParent = nullptr;
    Module_Info* moduleType = nullptr;
    // The process routines a class can run side by side, one table per class (the engine groups
    // modules that share the table). [set by the constructor]
    const LaneRoutineEntry* laneRoutines = nullptr;
};

// Appends one pin description to a module's pin list; every built-in module's ListPins calls it
// once per pin, in pin order. `boundVariable` holds the pin's value, `bufferMember` receives the
// audio buffer pointer when the module opens.
void AddInterfaceObject(InterfaceObjectArray& pins, void* boundVariable, std::wstring_view name, PinDirection direction,
                        PinDatatype datatype, std::wstring_view defaultText, std::wstring_view metadata, int32_t flags,
                        std::wstring_view notes, void* bufferMember);
