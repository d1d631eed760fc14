#pragma once
// "KeyBoard": sends the notes played on its panel keyboard as MIDI. The editor hands each key
// press over as an "sdk" message; the module sends them in arrival order on its channel.

#include "engine/ug_base.h"

#include <array>
#include <cstdint>
#include <vector>

class ug_midi_keyboard : public ug_base
{
public:
    static constexpr int32_t queueLimit = 256; // key presses kept between two blocks

    ug_midi_keyboard();
    static ug_base* CreateInstance() { return new ug_midi_keyboard(); }                               // [any thread]
    ug_base* Create() override { return CreateInstance(); }                                           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                                               // [any thread]
    void HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override; // [audio]

    // [audio thread] The sub-process: sends every queued message, then sleeps when idle.
    void SendQueued(int32_t bufferOffset, int32_t sampleFrames);

private:
    int16_t channel = 0;
    std::vector<std::array<uint8_t, 3>> queue; // capacity reserved once: no allocation while running
};
