/*
 * Carries audio and MIDI along two separate paths. For audio, Open sizes the pointer list,
 * SetIoBuffers fills it and CopyAudio consumes it, moving the pointers on as it copies. For MIDI,
 * SendMidi passes a message to the MPE converter, whose callback sends the result out of pin 0.
 * SetIoBuffers fills only the entries that Open made, so Open has to come first.
 */
#include "modules/io/ug_vst_in.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/MidiSend.h"

#include <algorithm>

namespace
{
constexpr int32_t pinMidiOut = 0;
constexpr int32_t firstAudioPin = 1;
} // namespace

// The callback ignores the converter's time argument and stamps its output with midiTime. It
// captures this, so the converter is tied to this object's address.
ug_vst_in::ug_vst_in()
    : mpeConverter([this](gmpi::midi::message_view m, int64_t)
                   { sendMidi(GetPlug(pinMidiOut), midiTime, m.begin(), m.size()); })
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_vst_in::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio", DR_OUT, DT_FSAMPLE, L"", L"", 0x8, L"", nullptr);
}

int32_t ug_vst_in::Open()
{
    ug_base::Open();
    const int32_t outputs = GetChannelCount();
    hostChannels.assign(static_cast<size_t>(outputs), nullptr);
    for (int32_t k = 0; k < outputs; ++k)
        GetPlug(firstAudioPin + k)->TransmitState(clock, ST_RUN);
    if (outputs > 0)
        SetProcessRoutine(&ug_vst_in::CopyAudio);
    else
        SetProcessRoutine(&ug_base::SleepIfIdle);
    return 0;
}

int32_t ug_vst_in::GetChannelCount()
{
    // Three pins give two audio channels; an empty pin list would give -1, hence the lower bound
    // of 0.
    return std::max(static_cast<int32_t>(plugs.size()) - firstAudioPin, 0);
}

bool ug_vst_in::HasMidiConnection()
{
    const UPlug* midiOut = GetPlug(pinMidiOut);
    return midiOut && !midiOut->connections.empty();
}

void ug_vst_in::SetIoBuffers(float** channels, int32_t count)
{
    // Outputs past the host's channels repeat channel 0; with no channel at all they stay silent.
    for (size_t k = 0; k < hostChannels.size(); ++k)
    {
        const auto index = static_cast<int32_t>(k) < count ? static_cast<int32_t>(k) : 0;
        // Entries that repeat channel 0 hold their own copies of its pointer, so CopyAudio can
        // advance one without disturbing another.
        hostChannels[k] = channels && count > 0 ? channels[index] : nullptr;
    }
}

void ug_vst_in::SendMidi(int64_t time, gmpi::midi::message_view message)
{
    // Must be set before processMidi, because the converter's callback reads it.
    midiTime = time;
    mpeConverter.processMidi(message, time);
}

void ug_vst_in::SetChannelStreaming(int32_t channel, bool silent)
{
    // The index comes from the host, so it is checked before it is turned into a pin number.
    if (channel < 0 || channel >= GetChannelCount())
        return;
    UPlug* output = GetPlug(firstAudioPin + channel);
    const uint8_t wanted = silent ? ST_ONE_OFF : ST_RUN;
    // Sends a state only when it differs from the current one, so a host repeating the same value
    // causes no further state changes.
    if (output->streamingState != wanted)
        output->TransmitState(clock, wanted);
}

void ug_vst_in::CopyAudio(int32_t bufferOffset, int32_t sampleFrames)
{
    for (size_t k = 0; k < hostChannels.size(); ++k)
    {
        float* out = GetPlug(firstAudioPin + static_cast<int32_t>(k))->GetSamplePtr();
        if (!out)
            continue;
        out += bufferOffset;
        // A reference, so a buffer processed in several pieces is read on from the last position.
        float*& in = hostChannels[k];
        if (in)
        {
            std::copy(in, in + sampleFrames, out);
            in += sampleFrames;
        }
        else
        {
            std::fill(out, out + sampleFrames, 0.0f); // no host channel: silence
        }
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VST Input", 494, 32829, &ug_vst_in::CreateInstance, 0);
} // namespace
