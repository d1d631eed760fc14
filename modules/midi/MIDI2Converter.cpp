/*
 * Sorts each incoming message by whether it is already a packet and which format outputMode_ asks
 * for. A message in the wanted format goes straight to Send; otherwise it passes through toMidi1_
 * or toMidi2_, whose callbacks lead back to Send.
 */
#include "modules/midi/MIDI2Converter.h"

#include "moduledb/ModuleRegistration.h"

MIDI2Converter::MIDI2Converter()
    : toMidi1_([this](gmpi::midi::message_view m, int64_t t) { Send(m, t); }),
      toMidi2_([this](gmpi::midi::message_view m, int64_t t) { Send(m, t); })
{
    initializePin(midiIn_);
    initializePin(midiOut_);
    initializePin(outputMode_);
}

void* MIDI2Converter::CreateInstance()
{
    // The cast comes first because void* drops the type: the receiver must convert back to this
    // same interface.
    return static_cast<gmpi::IMpPlugin2*>(new MIDI2Converter());
}

void MIDI2Converter::Send(gmpi::midi::message_view message, int64_t /*timestamp*/)
{
    midiOut_.send(message.begin(), message.size());
}

void MIDI2Converter::onMidiMessage(int32_t /*pin*/, const uint8_t* bytes, int32_t size)
{
    const gmpi::midi::message_view message(bytes, size);
    const bool ump = Midi1To2Converter::isUmp(message);
    // Any value other than midi2 is handled as MIDI 1.0.
    if (outputMode_.getValue() == midi2)
    {
        if (ump)
            Send(message, -1);
        else
            toMidi2_.processMidi(message, -1);
    }
    else
    {
        if (ump)
            toMidi1_.processMidi(message, -1);
        else
            Send(message, -1);
    }
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB MIDI2 Converter", &MIDI2Converter::CreateInstance);
} // namespace
