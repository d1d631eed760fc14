#pragma once
// The voices of a container and the voice allocator: which voice plays which note, stealing,
// mono note priority, glide, sustain and sostenuto, suspension of quiet voices, and the plugs
// through which per-voice host controls (Voice/Pitch, Voice/Gate, Voice/Active ...) reach the
// modules of each voice. Voice 0 holds the modules that every voice shares.

#include "engine/Voice.h"
#include "engine/hasMidiTuning.h"

#include <array>
#include <cstdint>
#include <vector>

class UPlug;
class ug_container;

class VoiceList : public std::vector<Voice*>, public hasMidiTuning
{
public:
    // Host controls the allocator sends.
    enum HostControlId : int32_t
    {
        hcVoiceTrigger = 5,
        hcVoiceGate = 6,
        hcVoicePitch = 7,
        hcVoiceVelocityKeyOn = 8,
        hcVoiceVelocityKeyOff = 9,
        hcVoiceAftertouch = 10,
        hcVoiceVirtualVoiceId = 11,
        hcVoiceActive = 12,
        hcVoiceAllocationMode = 14,
        hcBender = 15,
        hcHoldPedal = 16,
        hcChannelPressure = 17,
        hcVoiceVolume = 29,
        hcVoicePan = 30,
        hcVoiceBender = 31,
        hcVoiceBrightness = 34,
        hcPortamento = 40,
        hcVoiceGlideStartPitch = 41,
        hcBenderRange = 42,
        hcSostenutoPedal = 62,
        hostControlSlots = 63,
    };

    struct PendingNote
    {
        int32_t key;
        int32_t voiceIndex; // -1: the allocator chooses
        bool allowSteal;
    };

    explicit VoiceList(ug_container* owner);
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;
    ~VoiceList() override; // deletes the voices and their modules

    int32_t VoiceCount() const { return static_cast<int32_t>(size()); }

    // Structure. [build thread]
    // Voice 1 takes voice 0's polyphonic modules, voices 2 and up copy voice 1; only in a container
    // with cloned voices. Runs once per container.
    void CreateVoices();
    void OpenVoices(IWbAudioMaster* master, bool containerLacksPolyphonicFlag); // [audio thread]
    void CloseVoices();                                                         // [audio thread]
    void SetPolyphony(int32_t voices);     // [audio thread] 1 to 128; a drop while open releases every voice
    void SetReserveVoices(int32_t voices); // [any engine thread] 0 to 32
    // [build thread] Per-voice host-control plugs; other ids are ignored.
    void RegisterHostControlPin(int32_t hostControl, UPlug* plug);

    // The allocation mode word in force.
    int32_t AllocationMode() const { return allocationModeOverride != -1 ? allocationModeOverride : allocationMode; }
    static bool IsMonoMode(int32_t mode);
    static bool IsRetriggerMode(int32_t mode);
    static int32_t NotePriority(int32_t mode) { return (mode >> 8) & 3; }

    // Notes. [audio thread]
    void NoteOn(int64_t time, int32_t key, int32_t voiceIndex = -1);
    void NoteOff(int64_t time, int32_t key);
    void StartPendingNotes(int64_t time);
    bool StartNote(int64_t time, int32_t key, int32_t voiceIndex, bool allowSteal);
    Voice* AllocateVoice(int64_t time, int32_t key, int32_t mode, bool allowSteal);
    void StartVoice(int64_t time, Voice* voice, int32_t key, bool trigger, bool glide);
    Voice* FindVoiceForKey(int32_t key);
    void ReleaseKey(int64_t time, int32_t key); // key with bit 0x8000 (-1): every voice
    void ReleaseKeyNow(int64_t time, int32_t key);
    void SetSostenuto(bool on, int64_t time);
    void SetVoiceActive(int64_t time, Voice* voice, float level);
    void SetVoiceActiveAndId(int64_t time, Voice* voice, float level, int32_t id);
    void OnVoiceHostControl(int32_t hostControl, int32_t value); // [audio thread] from parameters
    void OnVoiceHostControl(int32_t hostControl, float value);   // [audio thread] from parameters
    virtual void SuspendVoice(int64_t time, int32_t voiceIndex);

    // What a polyphonic gate parameter asks of the voice allocator. [audio thread]
    // velocity -1: keep the key's last velocity.
    virtual void KeyDown(ug_container* container, int64_t time, int32_t key, int32_t velocity);
    virtual void KeyUp(ug_container* container, int64_t time, int32_t key);
    virtual Voice* FindVoiceForKey(ug_container* container, int32_t key);
    // [audio thread] Host controls 14 (int) and 40 (float), whose values the allocator keeps itself.
    virtual void SetAllocatorHostControl(ug_container* container, int32_t hostControl, const void* data, int32_t size);

    // Sending. [audio thread]
    // One host-control value to the voice's plugs (polyphonic controls) or to every plug of the id.
    virtual void SendHostControl(int32_t hostControl, int64_t time, int32_t voice, int32_t size, const void* bytes);
    void SendToVoicePlugs(const std::vector<UPlug*>& plugs, int64_t time, int32_t voice, int32_t size,
                          const void* bytes);
    void SendFloat(int32_t hostControl, int64_t time, int32_t voice, float value)
    {
        SendHostControl(hostControl, time, voice, sizeof(value), &value);
    }

    int32_t allocationMode = -1;
    int32_t allocationModeOverride = -1;
    float portamento = 0.0f;
    int32_t polyphony = 8;
    int32_t voiceReserve = 3;
    int32_t lastKey = -1;
    uint8_t keyHeld[keyCount] = {};
    int32_t heldCount = 0;
    std::vector<PendingNote> pendingNotes;
    uint8_t keyQueued[keyCount] = {};
    int8_t noteStack[16];
    int32_t noteStackTop = -1;
    int32_t roundRobin = 0;
    std::vector<UPlug*> activePlugs;
    std::vector<UPlug*> voiceIdPlugs;
    std::array<std::vector<UPlug*>, hostControlSlots> hostControlPlugs;
    float velocity[keyCount];
    float triggerCount = 0.0f;
    float glidePitch = -1000.0f; // volts; below -999 no note has set it yet
    float glideRate = 0.0f;      // volts per sample
    float glideTarget = 0.0f;
    int64_t glideStartTime = 0;

protected:
    ug_container* const owner;

private:
    void PushNoteStack(int32_t key);
    float SampleRate() const;
    void SendLevel(int64_t time, Voice* voice, float level);
};
