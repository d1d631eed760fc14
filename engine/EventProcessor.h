#pragma once
// The event queue and sample clock shared by every engine module and by the engine master.

#include "engine/EventList.h"
#include "engine/ModuleMonitor.h"
#include "engine/dsp_msg_target.h"

#include <cstdint>
#include <memory>

class IWbAudioMaster;
class ug_base;

// Module flags word bits.
enum ModuleFlags : uint32_t
{
    UGF_TIED_PINS = 0x1,
    UGF_VOICE_MON_IGNORE = 0x2,
    UGF_POLYPHONIC = 0x4,
    UGF_VOICE_SPLITTER = 0x8,
    UGF_VISITED = 0x10,
    UGF_POLYPHONIC_SOURCE = 0x20,
    UGF_POLYPHONIC_AGREGATOR = 0x40,
    UGF_SUSPENDED = 0x80,
    UGF_OPEN = 0x100,
    UGF_RUN_LAST = 0x200,
    UGF_LEGACY_VOICE_MUTE = 0x400,
    UGF_SIMD_OVERWRITES_BUFFER_END = 0x800,
    UGF_MIDI_CV_REDIRECT = 0x1000,
    UGF_PATCH_AUTOMATOR = 0x2000,
    UGF_PARAMETER_SETTER = 0x40000,
    UGF_REACHES_SINK = 0x80000,
    UGF_CLONED_MIDI = 0x100000,
    UGF_VOICE_MUTE = 0x200000,
    UGF_DEFAULT_SETTER = 0x400000,
    UGF_DELAYED_PARAMETER_PATH = 0x800000,
    UGF_CLONED = 0x4000000,
    UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI = 0x8000000,
};

class EventProcessor : public dsp_msg_target
{
public:
    EventProcessor() = default;
    ~EventProcessor() override;

    void OnUiMsg(int32_t, gmpi::hosting::my_input_stream&, int32_t) override {}
    virtual void ProcessBlock(int32_t /*bufferOffset*/, int32_t /*sampleFrames*/) {} // [audio thread]
    virtual void HandleEvent(EngineEvent* /*e*/) {}                                  // [audio thread]
    // [audio thread] Asks the engine master to run the module again.
    virtual void Wake();

    // [audio thread] Moves the clock to `time`, first re-timing every queued event due earlier.
    void SetClock(int64_t time);
    // [audio thread] One processing measurement, from the engine master (inline: it runs once
    // per module and block).
    void AddCpuTime(float ticks)
    {
        cpuPeak = cpuPeak < ticks ? ticks : cpuPeak;
        cpuSum += ticks;
    }

    // What the engine's module loop reads and writes for every module and span comes first, next to
    // the table pointer: the clock, the lane routine, the CPU figures and the head of the event
    // queue share the object's first cache line or two.
    int64_t clock = 0;
    // The routine that renders this module side by side with others of its class in its current
    // process routine, or null (kept by ug_base::SetProcessRoutine).
    void (*laneRoutine)(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames) = nullptr;
    float cpuPeak = 0.0f;
    float cpuSum = 0.0f;
    EventList events;
    int32_t handle = -1;
    uint32_t flags = 0;
    uint8_t sleeping = 0;
    IWbAudioMaster* audioMaster = nullptr;
    int32_t sortOrder = -1; // -1 not ordered, -2 being ordered, else execution position
    int32_t runIndex = -1;  // place in the master's run list, kept by the master
    std::unique_ptr<ModuleMonitor> probe;
    // This processor as a module, when it is one (set by ug_base): the engine's loops reach the
    // module without a cast.
    ug_base* asModule = nullptr;
};
