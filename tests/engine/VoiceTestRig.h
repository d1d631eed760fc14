#pragma once
// A container whose host-control fan-out only records what the voice allocator sends, with its
// voices made the way the engine makes them (polyphony + reserve voices after voice 0).

#include "engine/ug_container.h"
#include "support/engine/FakeAudioMaster.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace wbtest
{
struct HostControlSend
{
    int32_t id;
    int64_t time;
    int32_t voice;
    float value;      // float controls
    int32_t intValue; // Voice/VirtualVoiceId
};

class RecordingContainer : public ug_container
{
public:
    void SendHostControl(int32_t hostControl, int64_t time, int32_t voice, int32_t size, const void* bytes) override
    {
        HostControlSend send{hostControl, time, voice, 0.0f, 0};
        if (size == 4)
        {
            std::memcpy(&send.value, bytes, 4);
            std::memcpy(&send.intValue, bytes, 4);
        }
        sends.push_back(send);
    }

    // Every send of one host control, in order.
    std::vector<HostControlSend> Sent(int32_t id) const
    {
        std::vector<HostControlSend> result;
        for (const auto& s : sends)
            if (s.id == id)
                result.push_back(s);
        return result;
    }
    // The Voice/Active values sent to one voice.
    std::vector<float> ActiveValues(int32_t voice) const
    {
        std::vector<float> values;
        for (const auto& s : Sent(hcVoiceActive))
            if (s.voice == voice)
                values.push_back(s.value);
        return values;
    }
    // The voice that plays the key, -1 when none does.
    int32_t VoiceOf(int32_t key)
    {
        Voice* v = FindVoiceForKey(key);
        return v ? v->index : -1;
    }

    std::vector<HostControlSend> sends;
};

// A polyphonic container with cloned voices over a test master.
struct VoiceRig
{
    explicit VoiceRig(int32_t voices = 6, int32_t reserve = 3, int32_t mode = 0, float sampleRate = 44100.0f)
        : master(64, sampleRate)
    {
        container.audioMaster = &master;
        container.polyphonic = true;
        container.clonedVoices = true;
        container.SetPolyphony(voices);
        container.SetReserveVoices(reserve);
        container.allocationMode = mode;
        container.CreateVoices();
    }
    Voice& voice(int32_t i) { return *container[static_cast<size_t>(i)]; }

    FakeAudioMaster master;
    RecordingContainer container;
};
} // namespace wbtest
