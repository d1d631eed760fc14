/*
 * Audio runs through three process routines: Choose compares gain with targetGain and hands the
 * block to Fade or PlainCopy. StartFade changes the target and selects Choose again.
 * OnPlugStateChange records silence per input, which GetSilentChannels reports to the host as
 * bits. MIDI events bypass all this and go straight into the queue. Open sizes the per-channel
 * lists that the other methods use as their bounds.
 */
#include "modules/io/ug_vst_out.h"

#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t pinMidiIn = 0;
constexpr int32_t firstAudioPin = 1;
} // namespace

ug_vst_out::ug_vst_out()
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
}

void ug_vst_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio", DR_IN, DT_FSAMPLE, L"", L"", 0x248, L"", nullptr);
}

int32_t ug_vst_out::GetChannelCount()
{
    return std::max(static_cast<int32_t>(plugs.size()) - firstAudioPin, 0);
}

bool ug_vst_out::HasMidiConnection()
{
    const UPlug* midiIn = GetPlug(pinMidiIn);
    return midiIn && !midiIn->connections.empty();
}

int32_t ug_vst_out::Open()
{
    ug_base::Open();
    SetProcessRoutine(&ug_vst_out::Choose);
    const auto inputs = static_cast<size_t>(GetChannelCount());
    hostChannels.assign(inputs, nullptr);
    // silent, changed and hostChannels share one length, so a bounds check against one of them
    // covers the others.
    silent.assign(inputs, 0);
    changed.assign(inputs, 0);
    return 0;
}

void ug_vst_out::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_EVENT_MIDI)
    {
        ug_midi_device::HandleEvent(e);
        return;
    }
    if (e->parm2 > 0)
        midiQueue.push(e->time, static_cast<const uint8_t*>(e->Data()), e->parm2); // full: dropped
}

void ug_vst_out::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    // The MIDI pin gives -1 here and is turned away by the range check.
    const int32_t k = plug->index - firstAudioPin;
    if (k < 0 || k >= static_cast<int32_t>(silent.size()))
        return;
    const float sample = plug->GetSampleAtBlockPos();
    // An input held at a constant 0.5 is not silent: it must have stopped running and rest at zero
    // or not a number.
    silent[static_cast<size_t>(k)] = state != ST_RUN && (sample == 0.0f || std::isnan(sample));
    // Set for a change to silence too, so the next query still withholds the channel's bit and the
    // one after reports it, if nothing changes in between.
    changed[static_cast<size_t>(k)] = 1;
}

void ug_vst_out::SetIoBuffers(float** channels, int32_t count)
{
    hostChannelCount = count;
    for (size_t k = 0; k < hostChannels.size(); ++k)
        hostChannels[k] = channels && static_cast<int32_t>(k) < count ? channels[k] : nullptr;
}

void ug_vst_out::StartFade(bool fadeOut)
{
    // At 48000 Hz this is 1/2400 per sample. The gain is not reset, so a fade reversed halfway
    // continues from where it stands.
    step = 20.0f / GetSampleRate(); // a whole fade takes 50 ms
    if (fadeOut)
    {
        step = -step;
        targetGain = 0.0f;
    }
    else
    {
        targetGain = 1.0f;
    }
    // Choose rather than Fade, so a fade-in requested at full gain goes directly to PlainCopy.
    SetProcessRoutine(&ug_vst_out::Choose);
}

int32_t ug_vst_out::GetSilentChannels(int32_t first, int32_t count)
{
    // Host-side indexes: only channels this module has are looked at.
    int32_t bits = 0;
    const auto inputs = static_cast<int32_t>(silent.size());
    // Bit i stands for channel first + i, and the result holds 32 bits. With first at 0 and
    // channels 0 and 2 silent, the result is 5.
    for (int32_t i = 0; i < std::min(count, 32); ++i)
    {
        // Added in 64 bits so a large first can't overflow.
        const int64_t channel = int64_t{first} + i;
        if (channel < 0 || channel >= inputs)
            continue;
        const auto c = static_cast<size_t>(channel);
        if (silent[c] && !changed[c])
            bits |= int32_t(uint32_t{1} << i);
        // Cleared after the test above, so a change holds the bit back for one query.
        changed[c] = 0;
    }
    return bits;
}

void ug_vst_out::Choose(int32_t bufferOffset, int32_t sampleFrames)
{
    if (targetGain != gain)
    {
        // Replaces itself for later blocks, then runs the chosen routine on this one so that no
        // block goes unwritten.
        SetProcessRoutine(&ug_vst_out::Fade);
        Fade(bufferOffset, sampleFrames);
    }
    else
    {
        SetProcessRoutine(&ug_vst_out::PlainCopy);
        PlainCopy(bufferOffset, sampleFrames);
    }
}

void ug_vst_out::PlainCopy(int32_t bufferOffset, int32_t sampleFrames)
{
    // Entries from the host's channel count upward are null, which ends the loop.
    for (size_t k = 0; k < hostChannels.size() && hostChannels[k]; ++k)
    {
        float*& out = hostChannels[k];
        if (const float* in = GetPlug(firstAudioPin + static_cast<int32_t>(k))->GetSamplePtr())
            std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out);
        else
            std::fill(out, out + sampleFrames, 0.0f);
        out += sampleFrames;
    }
}

void ug_vst_out::Fade(int32_t bufferOffset, int32_t sampleFrames)
{
    // Steps exactly as the channel loops do, so the stored gain matches the value at which they
    // finish.
    float reached = gain;
    for (int32_t s = 0; s < sampleFrames; ++s)
        reached = std::clamp(reached + step, 0.0f, 1.0f);
    for (size_t k = 0; k < hostChannels.size(); ++k)
    {
        float*& out = hostChannels[k];
        if (!out)
            continue;
        const float* in = GetPlug(firstAudioPin + static_cast<int32_t>(k))->GetSamplePtr();
        float g = gain;
        for (int32_t s = 0; s < sampleFrames; ++s)
        {
            out[s] = in ? g * in[bufferOffset + s] : 0.0f;
            g = std::clamp(g + step, 0.0f, 1.0f);
        }
        out += sampleFrames;
    }
    // The gain moves with time even where the host gave no channel, so a fade always ends.
    gain = reached;
    // Written as a negated comparison so a gain that is not a number also ends the fade.
    if (step < 0.0f && !(gain > 0.0f))
    {
        gain = 0.0f;
        audioMaster->RequestEngineRestart(); // again each span until the engine stops
    }
    else if (step >= 0.0f && gain >= 1.0f)
    {
        gain = 1.0f;
        // Gain now equals the target, so Choose settles on PlainCopy with the next block.
        SetProcessRoutine(&ug_vst_out::Choose);
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VST Output", 495, 32829, &ug_vst_out::CreateInstance, 0);
} // namespace
