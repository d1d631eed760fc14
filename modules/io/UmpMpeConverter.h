#pragma once
// The MPE converter of "VST Input": reads MIDI 2.0 channel-voice packets from an MPE controller
// (zones set by MPE configuration messages or by the host's MPE mode) and turns the notes of
// member channels into per-note packets on channel 0; master-channel and other packets pass
// unchanged. Everything else (MIDI 1.0 bytes, other packet types) is dropped. Audio thread only.

#include "engine/MpeConverter.h"

#include <cstdint>

class UmpMpeConverter : public gmpi::midi_2_0::MpeNoteRules
{
public:
    explicit UmpMpeConverter(Midi1To2Converter::Callback callback);

    // [audio thread] Converts one packet; the callback runs zero or more times before this returns.
    void processMidi(gmpi::midi::message_view message, int64_t timestamp);
    // [audio thread] 1: no zones; 2: a lower zone of 15 member channels. Other modes change nothing.
    void SetMpeMode(int32_t mode);

    int32_t lowerMasterChannel = -1;
    int32_t upperMasterChannel = -1;
    int32_t lowerMemberCount = 0;
    int32_t upperMemberCount = 0;

private:
    bool IsMemberChannel(int32_t channel) const;
    void Configure(int32_t channel, int32_t members);
};
