#include "modules/midi/MPEToMIDI2.h"

#include "engine/UmpPacket.h"
#include "moduledb/ModuleRegistration.h"

#include <algorithm>

using namespace gmpi::midi_2_0;

MPEToMIDI2::MPEToMIDI2() : notes_([this](gmpi::midi::message_view m, int64_t) { midiOut_.send(m.begin(), m.size()); })
{
    initializePin(midiIn_);
    initializePin(midiOut_);
    initializePin(mpeMode_);
}

void* MPEToMIDI2::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new MPEToMIDI2());
}

void MPEToMIDI2::onMidiMessage(int32_t /*pin*/, const uint8_t* bytes, int32_t size)
{
    const gmpi::midi::message_view message(bytes, size);
    if (!bytes || size <= 0)
        return;
    if (mpeMode_.getValue() == 0 || Midi1To2Converter::isUmp(message))
    {
        midiOut_.send(bytes, size);
        return;
    }
    const int32_t channel = bytes[0] & 0x0F;
    if (channel == lowerMasterChannel || channel == upperMasterChannel)
    {
        midiOut_.send(bytes, size); // stays MIDI 1.0
        return;
    }
    uint8_t status = bytes[0] >> 4;
    if (status < 0x8 || status == 0xF || size < midi1MessageSize(bytes[0]))
        return; // not a channel message, or cut short
    const uint8_t b1 = bytes[1] & 0x7F;
    const uint8_t b2 = size > 2 ? bytes[2] & 0x7F : 0;
    if (status == 0x9 && b2 == 0)
        status = 0x8;

    using Reach = MpeNoteRules::Reach;
    switch (status)
    {
    case 0x8:
        notes_.NoteOff(channel, b1, velocity16(b2), -1);
        break;
    case 0x9:
        notes_.NoteOn(channel, b1, velocity16(b2), MpeNoteRules::PitchForm::attribute, -1);
        break;
    case 0xB:
        if (b1 == 74)
            notes_.SetTimbre(channel, static_cast<float>(b2) * (1.0f / 127.0f), Reach::everySlot, -1);
        break;
    case 0xD:
        notes_.SetPressure(channel, static_cast<float>(b1) * (1.0f / 127.0f), Reach::everySlot, -1);
        break;
    case 0xE:
        notes_.SetBend(channel, std::max(static_cast<float>((b2 - 64) * 128 + b1) * (1.0f / 16382.0f) + 0.5f, 0.0f),
                       -1);
        break;
    default:
        break; // poly pressure, program change and the other controllers: not part of MPE
    }
}

void MPEToMIDI2::onSetPins()
{
    if (!mpeMode_.isUpdated())
        return;
    // Pitch-bend sensitivity for each input channel in turn, all on channel 0: the semitones in
    // the top seven bits of the data word.
    const bool on = mpeMode_.getValue() != 0;
    for (int32_t i = 0; i < 16; ++i)
    {
        const bool member = on && i != lowerMasterChannel && i != upperMasterChannel;
        const uint32_t semitones = member ? 48 : 2;
        const Packet packet = makeChannelVoice(RegisteredController, 0, 0, 0, 0, semitones << 25);
        midiOut_.send(packet.data(), static_cast<int32_t>(packet.size()));
    }
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB MPE to MIDI2", &MPEToMIDI2::CreateInstance);
} // namespace
