#pragma once
// "WB Patch Automator": drives a container's patch parameters from MIDI and from the host's time
// information (tempo, time signature, bar start, transport, song position). In the top container
// of an engine it also paces the reading of the editor's messages, about sixty times a second in
// whole blocks. Its pins come from its static record; the pin list is the MIDI device's.

#include "engine/HostTimeInfo.h"
#include "engine/IPatchAutomator.h"
#include "engine/VoiceControlState.h"
#include "modules/midi/ug_midi_device.h"

#include <cstdint>
#include <limits>

class ug_patch_automator : public ug_midi_device, public IPatchAutomator, public HostTimeReceiver
{
public:
    static constexpr int32_t queueTimerEvent = 18;
    // Automation ids of host time.
    static constexpr int32_t tempoId = 0x08000000;
    static constexpr int32_t transportId = 0x09000000;
    static constexpr int32_t songPositionId = 0x0A000000;
    static constexpr int32_t barStartId = 0x1C000000;
    static constexpr int32_t numeratorId = 0x1D000000;
    static constexpr int32_t denominatorId = 0x1E000000;

    ug_patch_automator();
    ~ug_patch_automator() override;
    static ug_base* CreateInstance() { return new ug_patch_automator(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
    int32_t Open() override;                                              // [audio thread]
    void HandleEvent(EngineEvent* e) override;                            // [audio thread]
    void AssignPlugVariable(int32_t pinId, UPlug* plug) override;         // [build thread]
    void OnMidiData(int32_t size, const uint8_t* bytes) override;         // [audio thread]

    // [audio thread] The host's time, before each host block.
    void SetHostTime(const HostTimeInfo& info) override { OnHostTime(info); }
    void OnHostTime(const HostTimeInfo& info);
    void SetMidiChannel(int16_t channel) override { midiChannel = channel; } // [engine thread]
    void SetHostTimeNeeded() override { hostTimeNeeded = true; }             // [engine thread]

    // The sub-process function while the transport plays: song position once per quarter note.
    void TickSongPosition(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

    bool sendAllOnPatchChange = false;
    UPlug* midiOut = nullptr;
    UPlug* hiddenOut = nullptr;
    bool hostTimeNeeded = false;
    int32_t timerInterval = 0;
    double quarterNotesPerSample = 0.0;
    int32_t lastWholeQuarter = -99;
    double songPosition = 0.0;
    double tempo = 0.0;
    double barStart = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t transportFlags = 0;
    VoiceControlState voiceControlState;

private:
    void ReportSongPosition(double position, double value);
    void SendMapped(int64_t time, int32_t automationId, const void* data, int32_t size);
    IDspPatchManager* Manager();
};
