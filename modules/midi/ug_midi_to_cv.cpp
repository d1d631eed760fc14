#include "modules/midi/ug_midi_to_cv.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"

namespace
{
constexpr int32_t perVoiceHostControl = 0x600100; // private, host-connected, polyphonic
constexpr int32_t hostControl = 0x200100;         // private, host-connected
} // namespace

ug_midi_to_cv::ug_midi_to_cv()
{
    flags |= UGF_CLONED | UGF_CLONED_MIDI | UGF_LEGACY_VOICE_MUTE | UGF_POLYPHONIC_SOURCE | UGF_POLYPHONIC;
    // Silent until the voltages are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_midi_to_cv::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, &bendRange, L"Bend Range", DR_IN, DT_ENUM, L"2", L"range 0,12", 0,
                       L"Maximum MIDI bender range in semitones", nullptr);
    AddInterfaceObject(pins, nullptr, L"Gate", DR_OUT, DT_FSAMPLE, L"0", L"", 0,
                       L"Use this to control an envelope (ADSR)", nullptr);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_OUT, DT_FSAMPLE, L"0", L"", 0,
                       L"Use this to control an Oscillator or Filter Pitch", &pitchOut);
    AddInterfaceObject(pins, nullptr, L"Velocity", DR_OUT, DT_FSAMPLE, L"0", L"", 0,
                       L"Provides MIDI velocity level (How fast you hit the key)", nullptr);
    AddInterfaceObject(pins, nullptr, L"Aftertouch", DR_OUT, DT_FSAMPLE, L"0", L"", 0,
                       L"Provides MIDI Aftertouch level", nullptr);
    AddInterfaceObject(pins, &monoMode, L"Mono Mode", DR_IN, DT_ENUM, L"0", L"On=1,Off=0", 2,
                       L"Limit sound to one voice. Enables the Retrigger option", nullptr);
    AddInterfaceObject(pins, &retrigger, L"Retrigger", DR_IN, DT_ENUM, L"1", L"On=1,Off=0", 2,
                       L"Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used "
                       L"with Mono Mode.",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Portamento Time", DR_IN, DT_FSAMPLE, L"0", L"", 514,
                       L"Time for pitch to slide to a new note (When you play legato)", &portamentoTime);
    AddInterfaceObject(pins, &monoNotePriority, L"Mono Note Priority", DR_IN, DT_ENUM, L"3", L"Off,Low,High,Last", 2,
                       L"", nullptr);
    // The module does not keep the polyphony settings; the container reads them from the pins.
    AddInterfaceObject(pins, nullptr, L"Polyphony", DR_IN, DT_INT, L"6", L"", 8448, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Polyphony Reserve", DR_IN, DT_INT, L"3", L"", 8448, L"", nullptr);
    AddInterfaceObject(pins, &polyphonyMode, L"Polyphony Mode", DR_IN, DT_ENUM, L"-1",
                       L"Overriden =-1,Soft Steal, Hard Steal, Overlap", 8192, L"", nullptr);
    AddInterfaceObject(pins, &voiceActive, L"Voice/Active", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"",
                       nullptr);
    AddInterfaceObject(pins, &portamentoRate, L"Portamento Rate", DR_IN, DT_ENUM, L"0", L"Constant Time,Constant Rate",
                       0, L"", nullptr);
    AddInterfaceObject(pins, &autoGlide, L"Auto Glide", DR_IN, DT_ENUM, L"0", L"Off,On", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"0", L"", 256, L"", nullptr);
    AddInterfaceObject(pins, &voiceGate, L"Voice/Gate", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"", nullptr);
    AddInterfaceObject(pins, &voiceTrigger, L"Voice/Trigger", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"",
                       nullptr);
    AddInterfaceObject(pins, &voiceVelocityKeyOn, L"Voice/VelocityKeyOn", DR_IN, DT_FLOAT, L"", L"",
                       perVoiceHostControl, L"", nullptr);
    AddInterfaceObject(pins, &voicePitch, L"Voice/Pitch", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"", nullptr);
    AddInterfaceObject(pins, &voiceAftertouch, L"Voice/Aftertouch", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"",
                       nullptr);
    AddInterfaceObject(pins, &voiceVirtualVoiceId, L"Voice/VirtualVoiceId", DR_IN, DT_INT, L"", L"",
                       perVoiceHostControl, L"", nullptr);
    AddInterfaceObject(pins, &bender, L"Bender", DR_IN, DT_FLOAT, L"", L"", hostControl, L"", nullptr);
    AddInterfaceObject(pins, &voicePortamentoEnable, L"Voice/PortamentoEnable", DR_IN, DT_FLOAT, L"", L"",
                       perVoiceHostControl, L"", nullptr);
    AddInterfaceObject(pins, &holdPedal, L"HoldPedal", DR_IN, DT_FLOAT, L"", L"", hostControl, L"", nullptr);
    AddInterfaceObject(pins, &sostenutoPedal, L"SostenutoPedal", DR_IN, DT_FLOAT, L"", L"", perVoiceHostControl, L"",
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Midi to CV", 409, 144, &ug_midi_to_cv::CreateInstance, 0x160);
} // namespace
