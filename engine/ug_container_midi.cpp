// A polyphonic container's MIDI: tuning messages, then MIDI 2.0 channel-voice messages that play
// the voices and set per-voice and channel-wide host controls.

#include "engine/UmpPacket.h"
#include "engine/ug_container.h"

using namespace gmpi::midi_2_0;

namespace
{
constexpr float twoToMinus24 = 1.0f / 16777216.0f;
constexpr float twoToMinus23 = 1.0f / 8388608.0f;

// The size test comes first, so byte 3 can be read. Byte 2, the device ID, is not checked, so
// tuning for any device matches.
bool isTuningMessage(const uint8_t* bytes, int32_t size)
{
    return size > 4 && bytes[0] == 0xF0 && (bytes[1] == 0x7E || bytes[1] == 0x7F) && bytes[3] == 0x08;
}
} // namespace

void ug_container::ReceiveMidi(hasMidiTuning* sender, int64_t time, const uint8_t* bytes, int32_t size)
{
    if (!polyphonic || !bytes || size <= 0)
        return;
    if (isTuningMessage(bytes, size))
    {
        if (sender)
            sender->ApplyTuningSysex(time, bytes, size);
        ApplyTuningSysex(time, bytes, size);
        return;
    }
    // The sender is held only while the converter runs. ProcessMidi2 drops whatever reaches it
    // while midiSender is null, so notes that come with a null sender are ignored.
    midiSender = sender;
    midiConverter.processMidi(gmpi::midi::message_view(bytes, size), time);
    midiSender = nullptr;
}

// Voices are addressed by index, not by key, so the key is looked up first; if no voice has it,
// the value is dropped.
void ug_container::SendToKeyVoice(int32_t hostControl, int64_t time, int32_t key, float value)
{
    if (Voice* voice = FindVoiceForKey(key))
        SendFloat(hostControl, time, voice->index, value);
}

void ug_container::ProcessMidi2(int64_t time, gmpi::midi::message_view message)
{
    if (!midiSender)
        return;
    const Header header = decodeHeader(message);
    if (header.messageType != channelVoiceMessageType)
        return;

    // The mask keeps the key or controller number within 0 to 127 before it subscripts velocity
    // and tuningTable.
    const uint8_t index = message[2] & 0x7F;
    const uint8_t second = message[3];
    const uint32_t data = dataWord(message.begin());
    // Dropping the low 8 bits leaves what a float holds exactly: 0x80000000 becomes 8388608, and
    // norm24 exactly 0.5.
    const float top24 = static_cast<float>(data >> 8);
    const float norm24 = top24 * twoToMinus24;

    // Both tables count 16384 steps per semitone and are written before the sender is told. Pitch
    // 60.0 arrives as 0x3C000000 from the controller, divided by 1024, or as 0x7800 with a
    // note-on, times 32; both give 983040.
    auto retune = [&](int32_t key, int32_t value)
    {
        midiSender->tuningTable[key] = value;
        tuningTable[key] = value;
        midiSender->OnKeyTuningChanged(time, key, 0);
    };

    switch (header.status)
    {
    case RegisteredPerNoteController:
        switch (second)
        {
        case 3: // pitch, semitones in 8.24 fixed point
            retune(index, static_cast<int32_t>(data / 1024));
            break;
        case 7:
            SendToKeyVoice(hcVoiceVolume, time, index, norm24);
            break;
        case 10:
            SendToKeyVoice(hcVoicePan, time, index, norm24);
            break;
        case 74:
            SendToKeyVoice(hcVoiceBrightness, time, index, norm24);
            break;
        default:
            break;
        }
        break;
    case RegisteredController:
        // The top 14 bits count 128ths of a semitone: for two semitones, data 0x04000000 shifts
        // down to 256 and gives 2.0.
        if (index == 0 && second == 0) // pitch-bend sensitivity
            SendFloat(hcBenderRange, time, 0, static_cast<float>(data >> 18) / 128.0f);
        break;
    case PerNotePitchBend:
        SendToKeyVoice(hcVoiceBender, time, index, norm24);
        break;
    case gmpi::midi_2_0::NoteOff:
        NoteOff(time, index);
        if (Voice* voice = FindVoiceForKey(index))
        {
            SendFloat(hcVoiceGate, time, voice->index, 0.0f);
            SendFloat(hcVoiceVelocityKeyOff, time, voice->index, static_cast<float>(data >> 16) * 10.0f / 65535.0f);
        }
        break;
    case gmpi::midi_2_0::NoteOn:
        // Velocity and any pitch attribute are stored before NoteOn runs, so they are in place
        // when the key starts.
        velocity[index] = static_cast<float>(data >> 16) / 65535.0f;
        if (second == 3) // attribute: pitch 7.9
            retune(index, static_cast<int32_t>(data & 0xFFFF) * 32);
        NoteOn(time, index, -1);
        break;
    case PolyAfterTouch:
        SendToKeyVoice(hcVoiceAftertouch, time, index, top24 * 10.0f * twoToMinus24);
        break;
    case ControlChange:
        switch (index)
        {
        // Both pedals write the same state, so the latest message wins; 0x80000000 sends 5.0 and
        // just counts as down.
        case 64:
        case 69:
            SendFloat(hcHoldPedal, time, 0, norm24 * 10.0f);
            sustain = norm24 >= 0.5f;
            break;
        case 66:
            SetSostenuto(norm24 >= 0.5f, time);
            break;
        case 120: // all sound off
            for (int32_t key = 0; key < keyCount; ++key)
            {
                if (Voice* voice = FindVoiceForKey(key))
                    SendFloat(hcVoiceGate, time, voice->index, 0.0f);
                ReleaseKeyNow(time, key);
            }
            break;
        case 123: // all notes off
            for (int32_t key = 0; key < keyCount; ++key)
                if (Voice* voice = FindVoiceForKey(key))
                {
                    SendFloat(hcVoiceGate, time, voice->index, 0.0f);
                    // This message carries no release velocity, so the middle of the 0 to 10 range
                    // is sent.
                    SendFloat(hcVoiceVelocityKeyOff, time, voice->index, 5.0f);
                }
            break;
        default:
            break;
        }
        break;
    case ChannelPressure:
        SendFloat(hcChannelPressure, time, 0, norm24);
        break;
    case PitchBend:
        // Maps to -1 up to just under 1: data 0 gives -1, and the centre 0x80000000 gives exactly
        // 0.
        SendFloat(hcBender, time, 0, top24 * twoToMinus23 - 1.0f);
        break;
    default:
        break;
    }
}
