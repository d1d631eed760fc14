/*
 * Sorts each message onto one of two outputs. OnMidiData hands the bytes to the converter, whose
 * callback RouteMidi2 asks Passes for a verdict and sends the converted packet on, stamped with
 * the current clock. Passes only reads the settings and keeps no record of earlier notes, so each
 * packet is judged by itself.
 */
#include "modules/midi/ug_midi_filter.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UmpPacket.h"
#include "modules/common/MidiSend.h"

#include <algorithm>
#include <cmath>

using namespace gmpi::midi_2_0;

namespace
{
// Positions in the order of ListPins, where seven setting pins stand between the two outputs.
constexpr int32_t pinMidiOut = 1;
constexpr int32_t pinMidiExcluded = 9;
} // namespace

ug_midi_filter::ug_midi_filter() : converter([this](gmpi::midi::message_view packet, int64_t) { RouteMidi2(packet); })
{
}

void ug_midi_filter::ListPins(InterfaceObjectArray& pins)
{
    // No "Channel" pin: the base listens to all channels.
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"", L"", 0, L"MIDI Input Plug", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug", nullptr);
    AddInterfaceObject(pins, &channelLo, L"Channel Lo", DR_IN, DT_ENUM, L"1", L"range 1,16", 1, L"MIDI Channel Low",
                       nullptr);
    AddInterfaceObject(pins, &channelHi, L"Channel Hi", DR_IN, DT_ENUM, L"16", L"range 1,16", 1, L"MIDI Channel Hi",
                       nullptr);
    AddInterfaceObject(pins, &noteLo, L"Note Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", 1, L"Note Low", nullptr);
    AddInterfaceObject(pins, &noteHi, L"Note Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", 1, L"Note Hi", nullptr);
    AddInterfaceObject(pins, &velocityLo, L"Velocity Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", 1, L"Velocity Low",
                       nullptr);
    AddInterfaceObject(pins, &velocityHi, L"Velocity Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", 1, L"Velocity Hi",
                       nullptr);
    AddInterfaceObject(pins, &programChange, L"Program Change", DR_IN, DT_ENUM, L"1", L"Off,On", 0, L"Program Change",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Excluded", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug", nullptr);
}

void ug_midi_filter::OnMidiData(int32_t size, const uint8_t* bytes)
{
    converter.processMidi(gmpi::midi::message_view(bytes, size), -1);
}

bool ug_midi_filter::Passes(gmpi::midi::message_view packet) const
{
    const Header header = decodeHeader(packet);
    if (header.messageType != channelVoiceMessageType)
        return false; // System Exclusive data and every other packet
    // The pins count channels from 1 and the packet from 0: settings of 1 and 16 accept 0 to 15.
    // With the low bound above the high one, no channel passes.
    if (header.channel < channelLo - 1 || header.channel > channelHi - 1)
        return false;
    // A note number only in note messages; the cases for other messages leave it unused.
    const int32_t note = packet[2];
    const bool noteInRange = note >= noteLo && note <= noteHi;
    switch (header.status)
    {
    case NoteOff:
        // Judged by note alone: a release velocity says nothing about the note on, and testing it
        // could hold back the end of a note that was let through.
        return noteInRange;
    case NoteOn:
    {
        // Scales 16 bits to the 7-bit range of the pins, by 127/65535 with rounding: 32768 gives
        // 64. The result is at least 1, so a note on of velocity 0 still passes a low bound of 1.
        const auto velocity16 = static_cast<float>(dataWord(packet.begin()) >> 16);
        const int32_t vel7 = std::max(static_cast<int32_t>(velocity16 * 0.0019378958f + 0.5f), 1);
        return noteInRange && vel7 >= velocityLo && vel7 <= velocityHi;
    }
    case PolyAfterTouch:
        return noteInRange && programChange != 0;
    case ProgramChange:
        return programChange != 0;
    // Controllers, pitch bend and channel pressure, among others, depend on the channel range
    // alone.
    default:
        return true;
    }
}

void ug_midi_filter::RouteMidi2(gmpi::midi::message_view packet)
{
    UPlug* to = GetPlug(Passes(packet) ? pinMidiOut : pinMidiExcluded);
    sendMidi(to, clock, packet.begin(), packet.size());
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Filter", 492, 292, &ug_midi_filter::CreateInstance, 0x100);
} // namespace
