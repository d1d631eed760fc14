#pragma once
// Turns MIDI 1.0 from an MPE controller (one note per member channel) into MIDI 2.0 per-note
// messages on one channel: each note gets a slot whose number is the note id it plays under, and
// the channel-wide bend, pressure and timbre of its member channel become per-note controls.
// Messages on the master channel go through a plain Midi1To2Converter. Audio thread only.

#include "engine/Midi1To2Converter.h"

#include <cstdint>

namespace gmpi::midi_2_0
{
// Note slots shared by the notes of all member channels.
class NoteMapper
{
public:
    struct Slot
    {
        int32_t key = 0; // input channel × 128 + input note
        int16_t lastPitchNote = 0;
        uint8_t noteId = 0;
        bool active = false;
    };

    NoteMapper();
    // The slot of a key that is already known; null when none.
    Slot* FindKey(int32_t key);
    // A slot for a new note: its own, the one numbered like the note when free, else the next free
    // one from the cursor (taking over the slot at the cursor when all are in use).
    Slot* AllocateSlot(int32_t key, int32_t note);

    Slot slots[128];
    int32_t cursor = 0;
};

class MpeConverter : public NoteMapper
{
public:
    explicit MpeConverter(Midi1To2Converter::Callback callback);

    // [audio thread] Converts one message; the callback runs zero or more times before this returns.
    void processMidi(gmpi::midi::message_view message, int64_t timestamp);

    float bend[16];
    float pressure[16] = {};
    float timbre[16] = {};
    int32_t lowerMasterChannel = 0;
    int32_t upperMasterChannel = -1;

private:
    void send(const uint8_t* bytes, int64_t timestamp);

    Midi1To2Converter::Callback callback_;
    Midi1To2Converter masterConverter;
};
} // namespace gmpi::midi_2_0
