#pragma once
// One voice of a container: the modules that play it and the note state the voice allocator
// keeps for it. Voice 0 holds the container's shared modules; voices 1 and up are copies.

#include <cstdint>
#include <limits>
#include <vector>

class ug_base;
class ug_container;
class IWbAudioMaster;

class Voice
{
public:
    static constexpr int64_t never = std::numeric_limits<int64_t>::max();

    enum State : int32_t
    {
        suspended = 0,
        active = 1,
        stolen = 2, // fading out for another note
    };

    Voice(ug_container* owner, int32_t voiceIndex) : index(voiceIndex), container(owner) {}
    explicit Voice(int32_t voiceIndex) : index(voiceIndex) {}
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    virtual ~Voice(); // deletes the voice's modules

    // [build thread] The voice owns the module from now on; the module's flags tell the container
    // what it holds (polyphony, cloned voices, legacy voice mutes, its patch automator).
    void AddModule(ug_base* module);
    void RemoveModule(ug_base* module); // [build thread] the caller owns it again
    // [build thread] Copies every module of the source voice into this one and wires the copies
    // among themselves as the originals are.
    void CloneModulesFrom(Voice* source);
    void ApplyPinDefaults();   // [build thread]
    ug_base* FindIoMod();      // [build thread] the first module with tied pins
    void FinishPolyphony();    // [build thread] voice 0 only
    void InsertVoiceMonitor(); // [build thread]

    // [audio thread] A suspended voice's modules run again; the voice is free for any key.
    void Activate();
    // [audio thread] Suspends the voice when it has been silent and released for a block.
    virtual void CheckSuspend(int64_t time);

    int32_t index;
    std::vector<ug_base*> modules;
    int64_t offTime = -1; // release time; `never` while the key is held; 0 after a suspend
    int64_t onTime = 0;
    int16_t key = -1;
    int32_t state = active;
    float peak = 0.0f;
    int64_t silentSince = never; // sample time since which the voice's output is static
    float activeLevel = 0.0f;    // last value sent on Voice/Active; -5 while suspended
    bool sostenutoLatched = false;
    bool needsClose = false;
    IWbAudioMaster* master = nullptr;
    ug_container* container = nullptr;
};
