#pragma once
// Turns MIDI from an MPE controller (one note per member channel) into MIDI 2.0 per-note
// messages on one channel: each note gets a slot whose number is the note id it plays under, and
// the channel-wide bend, pressure and timbre of its member channel become per-note controls.
// MpeNoteRules holds what every MPE converter shares (slots, the expression of each member
// channel, the packets of a note); MpeConverter reads MIDI 1.0 and sends master-channel messages
// through a plain Midi1To2Converter. Audio thread only.

#include "engine/Midi1To2Converter.h"
#include "engine/UmpPacket.h"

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

// The per-note packets of MPE member channels, all on group 0, channel 0, under the slot's note id.
class MpeNoteRules : public NoteMapper
{
public:
    // How a new note's pitch travels.
    enum class PitchForm
    {
        controller, // registered per-note controller 3, semitones in 8.24, before the note on
        attribute,  // the note on's pitch attribute (type 3), semitones in 7.9
    };
    // Which slots of a channel follow its timbre and pressure.
    enum class Reach
    {
        activeSlots,
        everySlot,
    };

    explicit MpeNoteRules(Midi1To2Converter::Callback callback);

    // [audio thread] Each sends its packets through the callback with the timestamp.
    void NoteOff(int32_t channel, int32_t note, uint16_t velocity16, int64_t timestamp);
    void NoteOn(int32_t channel, int32_t note, uint16_t velocity16, PitchForm form, int64_t timestamp);
    void SetTimbre(int32_t channel, float value, Reach reach, int64_t timestamp);
    void SetPressure(int32_t channel, float value, Reach reach, int64_t timestamp);
    void SetBend(int32_t channel, float value, int64_t timestamp); // active slots only

    float bend[16];
    float pressure[16] = {};
    float timbre[16] = {};

protected:
    void Send(const Packet& packet, int64_t timestamp);
    void Pass(gmpi::midi::message_view message, int64_t timestamp);

private:
    template <class Make> void ForSlotsOf(int32_t channel, Reach reach, int64_t timestamp, Make make);

    Midi1To2Converter::Callback callback_;
};

class MpeConverter : public MpeNoteRules
{
public:
    explicit MpeConverter(Midi1To2Converter::Callback callback);

    // [audio thread] Converts one message; the callback runs zero or more times before this returns.
    void processMidi(gmpi::midi::message_view message, int64_t timestamp);

    int32_t lowerMasterChannel = 0;
    int32_t upperMasterChannel = -1;

private:
    Midi1To2Converter masterConverter;
};
} // namespace gmpi::midi_2_0
