/*
 * Watches the gate for changes of side and sends one packet for each. OnPlugStateChange picks the
 * mode: while the gate streams, ScanGate searches each span for edges, and otherwise a single
 * CheckGate tests the new level before the module goes idle. Both ways end in CheckGate, which
 * alone changes gateOn and sends. Pitch and velocity are sampled only at a rising edge, so moving
 * them under a held gate sends nothing.
 */
#include "modules/midi/ug_cv_midi.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UmpPacket.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/MidiChannelList.h"
#include "modules/common/MidiSend.h"

#include <cmath>

namespace
{
// Positions in the order of ListPins; adding or moving a pin there means changing these too.
constexpr int32_t pinGate = 0;
constexpr int32_t pinMidiOut = 4;
} // namespace

ug_cv_midi::ug_cv_midi()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_cv_midi::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Gate", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"Triggers the Note on message", &gate);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 1, L"Sets the note pitch", &pitch);
    AddInterfaceObject(pins, nullptr, L"Velocity", DR_IN, DT_FSAMPLE, L"5", L"", 1, L"Sets the note velocity",
                       &velocity);
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
}

void ug_cv_midi::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    Wake();
    if (plug->index != pinGate)
        return;
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_cv_midi::ScanGate);
        return;
    }
    // The level has settled and no scan will follow, so this one test catches a change that came
    // with the event.
    CheckGate();
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

uint8_t ug_cv_midi::NoteOfPitch(float pitchValue, int16_t scale)
{
    const float volts = pitchValue * 10.0f;
    // The volt-per-octave scale adds half a note so that truncation rounds: 5 V gives 69.5 and
    // note 69. The kHz scale truncates without it: 1 V gives 83.2 and note 83. There 0 V yields
    // minus infinity and a negative voltage NaN, which both end as note 0 below.
    const float n = scale == 1 ? std::log(volts * 2.2727273f) * 17.31234f + 69.0f : (volts - 5.0f) * 12.0f + 69.5f;
    // Limited before conversion: no pitch, a negative kilohertz or a huge one is still a note.
    if (!(n > 0.0f))
        return 0;
    if (n >= 127.0f)
        return 127;
    return static_cast<uint8_t>(n);
}

uint16_t ug_cv_midi::Velocity16(float velocityValue)
{
    constexpr float lowest = 1.0f / 127.0f;
    float v = velocityValue;
    if (!(v >= lowest)) // NaN counts as the lowest
        v = lowest;
    if (v > 1.0f)
        v = 1.0f;
    // Truncates: 0.5 gives 32767.
    return static_cast<uint16_t>(v * 65535.0f);
}

void ug_cv_midi::CheckGate()
{
    const int32_t at = GetBlockPosition();
    const bool on = gate[at] > 0.0f;
    if (on == gateOn)
        return;
    gateOn = on;
    const uint8_t ch = channel > 0 ? static_cast<uint8_t>(channel & 0x0F) : 0;

    gmpi::midi_2_0::Packet packet{};
    if (!on)
    {
        // Ends the note that was started, not the one "Pitch" gives now; otherwise a pitch moved
        // under the gate would leave the old note sounding.
        packet = {0x40, static_cast<uint8_t>(0x80 + ch), lastNote, 0, 0x7F, 0xFF, 0, 0};
    }
    else
    {
        const uint8_t note = NoteOfPitch(pitch[at], freqScale);
        lastNote = note;
        const uint16_t v16 = Velocity16(velocity[at]);
        packet = {0x40,
                  static_cast<uint8_t>(0x90 + ch),
                  note,
                  0,
                  static_cast<uint8_t>(v16 >> 8),
                  static_cast<uint8_t>(v16 & 0xFF),
                  0,
                  0};
    }
    sendMidi(GetPlug(pinMidiOut), clock, packet.data(), static_cast<int32_t>(packet.size()));
}

void ug_cv_midi::ScanGate(int32_t bufferOffset, int32_t sampleFrames)
{
    const int64_t spanStart = clock;
    const float* g = gate + bufferOffset;
    int32_t i = 0;
    while (i < sampleFrames)
    {
        // These tests must match the one in CheckGate, NaN included. If a scan stopped at a sample
        // where CheckGate saw no change, gateOn would stay as it was and the outer loop would
        // never advance.
        if (gateOn)
            while (i < sampleFrames && g[i] > 0.0f)
                ++i;
        else
            while (i < sampleFrames && !(g[i] > 0.0f))
                ++i;
        if (i >= sampleFrames)
            break;
        clock = spanStart + i; // the edge is handled at its own sample
        CheckGate();
    }
    // The clock was moved only to place the edges, so the caller gets it back at the start of the
    // span.
    clock = spanStart;
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Trigger to MIDI", 484, 292, &ug_cv_midi::CreateInstance, 0x100);
} // namespace
