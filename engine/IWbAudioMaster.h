#pragma once
// The engine as every DSP module sees it. The engine master implements it for the whole engine;
// an oversampler implements it for the modules it runs at a higher rate.

#include <cstdint>
#include <string>

class EventProcessor;
class dsp_msg_target;
class ug_base;
class ug_container;
class IWbShellDsp;
class ISpecialIoModule;
class LookupTable;
class ModuleMonitor;

class IWbAudioMaster
{
public:
    virtual float GetSampleRate() = 0;           // [audio thread]
    virtual int32_t GetBlockSize() = 0;          // [audio thread] internal block size in samples
    virtual int64_t GetSampleClock() = 0;        // [audio thread]
    virtual int32_t GetClockOffsetInBlock() = 0; // [audio thread]
    virtual int64_t GetSubBlockEnd() = 0;        // [audio thread]
    virtual int64_t GetBlockStartClock() = 0;    // [audio thread]
    virtual int32_t GetLatencyLimit() = 0;       // [audio thread] most latency compensation may add
    virtual bool GetSilenceOptimisation() = 0;   // [audio thread]
    virtual bool IsSnapshotMode() = 0;           // [audio thread]

    // [audio thread] Puts the module (back) in the run list and brings its clock forward.
    virtual void WakeModule(EventProcessor* module) = 0;
    // [audio thread] Keeps the module in the run list but skips it until woken.
    virtual void SleepModule(EventProcessor* module) = 0;
    // [audio thread] WakeModule for a module whose sleeping byte is set.
    virtual void WakeIfAsleep(EventProcessor* module) = 0;

    // [build thread] Enters the object under the handle (a taken handle keeps its first object) and
    // sets the object's handle in every case.
    virtual void RegisterModule(dsp_msg_target* object, int32_t moduleHandle) = 0;
    virtual void UnregisterHandle(int32_t moduleHandle) = 0;      // [build thread]
    virtual void RegisterDynamicModule(ug_base* module) = 0;      // [build thread] a new handle
    virtual dsp_msg_target* FindModule(int32_t moduleHandle) = 0; // [any engine thread] null when none
    virtual IWbShellDsp* GetShell() = 0;                          // [any engine thread]

    // [any engine thread] Finds or makes the shared table (id, key, owner); see ug_base::CreateSharedLookup.
    // `out` is null when there is no table of that id and size to hand out.
    virtual void AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                                      bool integerTable, bool create, bool processWide) = 0;

    virtual void ServiceQueFromGui() = 0;                                              // [audio thread]
    virtual void RegisterPatchAutomator(ug_base* module) = 0;                          // [build thread]
    virtual int64_t ConvertTimeToContainer(ug_container* container, int64_t time) = 0; // [audio thread]
    virtual int32_t QueryOuterEngine(int32_t what, int32_t value, void* data) = 0;     // [audio thread]
    virtual void RequestEngineRestart() = 0;                                           // [audio thread]
    virtual void RegisterModuleMonitor(ModuleMonitor* monitor) = 0;                    // [build thread]
    virtual void RegisterCpuSummer(ug_base* module) = 0;                               // [audio thread] at open
    virtual void SetModuleLatency(int32_t moduleHandle, int32_t samples) = 0;          // [audio thread]
    // [build thread] A module that carries the driver's audio or MIDI; `io` is its I/O interface
    // (for a hosted plug-in, the plug-in's own).
    virtual void RegisterSpecialIoModule(ug_base* module, ISpecialIoModule* io) = 0;

    virtual ~IWbAudioMaster() = default;
};
