/*
 * Messages pass from the base's HandleEvent to OnMidiData, through the converter to OnMidi2, and
 * from there as target values to SetOutput. SmootherLoop then writes the ramps to the output pins.
 * It runs from Open and again from each SetOutput, and gives way to the idle routine once no ramp
 * is active.
 */
#include "modules/midi/ug_midi_controllers.h"

#include "core/MidiControllerNames.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UmpPacket.h"
#include "modules/common/MidiChannelList.h"

using namespace gmpi::midi_2_0;

namespace
{
// "MIDI In", "Channel" and four "Type" pins take 0 to 5, so ramps[i] belongs to pin 6 + i.
constexpr int32_t firstOutputPin = 6;
constexpr float top24ToUnit = 5.9604652e-08f;     // 1/(2^24 - 1)
constexpr float top24ToTwoUnits = 1.1920930e-07f; // 2/(2^24 - 1)
} // namespace

ug_midi_controllers::ug_midi_controllers()
    : converter([this](gmpi::midi::message_view packet, int64_t) { OnMidi2(packet); })
{
    for (OutputRamp& ramp : ramps)
        ramp.curve = OutputRamp::linear;
}

void ug_midi_controllers::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &midiChannel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3, L"MIDI Channel",
                       nullptr);
    const wchar_t* const typeDefaults[4] = {L"1", L"2", L"3", L"4"};
    for (int i = 0; i < 4; ++i)
        AddInterfaceObject(pins, &type[i], L"Type", DR_IN, DT_ENUM, typeDefaults[i], midiControllerNameText, 1,
                           L"Choose which MIDI controller you want converted to a Voltage output", nullptr);
    AddInterfaceObject(pins, nullptr, L"Aftertouch", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Bender", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    for (int i = 0; i < 4; ++i)
        AddInterfaceObject(pins, nullptr, L"Controller", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

int32_t ug_midi_controllers::Open()
{
    ug_midi_device::Open();
    // A sixtieth of a second in whole samples, 735 at 44100 Hz.
    const int32_t length = static_cast<int32_t>(GetSampleRate()) / 60;
    for (int32_t i = 0; i < outputCount; ++i)
    {
        OutputRamp& ramp = ramps[i];
        ramp.Bind(GetPlug(firstOutputPin + i));
        ramp.rampLength = length;
        ramp.value = 0.0f;
        ramp.target = 1.0f; // so that the move to 0 below is not taken for a repeat
        ramp.SetTarget(clock, 0.0f, 0);
    }
    // Has to follow the base's Open, which installs the idle routine and would otherwise replace
    // this one.
    SetProcessRoutine(&ug_midi_controllers::SmootherLoop);
    return 0;
}

void ug_midi_controllers::Resume()
{
    ug_midi_device::Resume();
    // Holds are counted in samples of one block, so those still running are restarted with the
    // block size in force now.
    const int32_t block = audioMaster->GetBlockSize();
    for (OutputRamp& ramp : ramps)
        if (ramp.hold > 0)
            ramp.hold = block;
}

void ug_midi_controllers::OnMidiData(int32_t size, const uint8_t* bytes)
{
    converter.processMidi(gmpi::midi::message_view(bytes, size), -1);
}

void ug_midi_controllers::OnMidi2(gmpi::midi::message_view packet)
{
    const Header header = decodeHeader(packet);
    if (header.messageType != channelVoiceMessageType)
        return;
    // A float holds 24-bit integers exactly, so the low 8 bits of the data word are dropped. A
    // centred bend of 0x80000000 becomes 8388608, which the scaling below brings to about 0; full
    // scale gives 1.
    const auto x24 = static_cast<float>(dataWord(packet.begin()) >> 8);
    switch (header.status)
    {
    case ControlChange:
    {
        const float x = x24 * top24ToUnit;
        // No early exit: outputs set to the same controller all move. A type of -1 matches
        // nothing, as the packet byte is never negative.
        for (int32_t i = 0; i < 4; ++i)
            if (type[i] == packet[2])
                SetOutput(2 + i, x);
        break;
    }
    case ChannelPressure:
        SetOutput(0, x24 * top24ToUnit);
        break;
    case PitchBend:
        SetOutput(1, x24 * top24ToTwoUnits - 1.0f);
        break;
    default:
        break; // registered and assignable controllers (data entry after an RPN) included
    }
}

void ug_midi_controllers::SetOutput(int32_t output, float value)
{
    // The module may have gone idle since the last message, and the ramp moves only while this
    // routine runs.
    SetProcessRoutine(&ug_midi_controllers::SmootherLoop);
    OutputRamp& ramp = ramps[output];
    ramp.SetTarget(clock, value, ramp.rampLength);
    ramp.hold = audioMaster->GetBlockSize();
}

void ug_midi_controllers::SmootherLoop(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t block = audioMaster->GetBlockSize();
    bool active = false;
    // Process stands left of the || so that each ramp is run; the other way round, the first
    // active ramp would stop the rest from being processed.
    for (OutputRamp& ramp : ramps)
        active = ramp.Process(bufferOffset, sampleFrames, block) || active;
    if (!active)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Controllers", 431, 292, &ug_midi_controllers::CreateInstance, 0x100);
} // namespace
