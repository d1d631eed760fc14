/*
 * Turns key messages from the editor into three-byte MIDI messages on one output. HandleUiMsg
 * checks a message, adds the channel to its first byte and queues it, then selects SendQueued,
 * which sends the queue at the next processing and empties it. The channel is applied on queueing,
 * so a later channel change leaves waiting messages as they were.
 */
#include "modules/midi/ug_midi_keyboard.h"

#include "core/NumberUtils.h"
#include "core/my_input_stream.h"
#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"
#include "modules/common/MidiSend.h"

#include <algorithm>

namespace
{
constexpr int32_t pinMidiOut = 1;
} // namespace

ug_midi_keyboard::ug_midi_keyboard()
{
    queue.reserve(queueLimit);
    SetProcessRoutine(&ug_midi_keyboard::SendQueued);
}

void ug_midi_keyboard::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

void ug_midi_keyboard::HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    ug_base::HandleUiMsg(msgId, stream, length);
    if (msgId != fourCharCode("sdk"))
        return;

    // Payload: int32 (not used), int32 byte count, the bytes. The count is checked against the
    // payload, and a message of fewer than three bytes (no whole note) is dropped.
    int32_t header[2] = {0, 0};
    if (length < static_cast<int32_t>(sizeof(header)))
    {
        stream.skip(length);
        return;
    }
    stream.read(header, sizeof(header));
    // With a length of 11, the 8-byte header leaves 3 bytes available, just enough for a count of
    // 3.
    const int32_t available = length - static_cast<int32_t>(sizeof(header));
    const int32_t count = header[1];
    if (count < 3 || count > available)
    {
        stream.skip(available);
        return;
    }
    uint8_t bytes[3];
    stream.read(bytes, 3);
    stream.skip(available - 3);

    // A full queue drops the new message and keeps the older ones, so push_back stays within the
    // reserved capacity.
    if (static_cast<int32_t>(queue.size()) >= queueLimit)
        return;
    // A negative channel counts as 0, and the mask keeps the rest within 0 to 15.
    const auto ch = static_cast<uint8_t>(std::max<int16_t>(channel, 0) & 0x0F);
    queue.push_back({static_cast<uint8_t>(bytes[0] + ch), bytes[1], bytes[2]});
    SetProcessRoutine(&ug_midi_keyboard::SendQueued);
}

void ug_midi_keyboard::SendQueued(int32_t bufferOffset, int32_t sampleFrames)
{
    UPlug* out = GetPlug(pinMidiOut);
    for (const auto& message : queue)
        sendMidi(out, clock, message.data(), 3);
    // Clearing a vector keeps its capacity.
    queue.clear();
    SleepIfIdle(bufferOffset, sampleFrames);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"KeyBoard", 464, 144, &ug_midi_keyboard::CreateInstance, 0x180);
} // namespace
