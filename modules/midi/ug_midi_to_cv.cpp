/*
 * Renders gate, pitch, velocity and aftertouch for a voice from control values that arrive as pin
 * changes. OnPlugStateChange turns these into NoteOn, NoteOff, SetPitch and SetBend, which set
 * ramp targets and select ProcessOutputs; that routine advances the ramps and hands over to
 * SleepIfIdle once nothing moves. Pitch is the sum of a glide part and a bend part, each with a
 * current value, a target and a step per sample, where a step of zero means at rest. A note's gate
 * edges are scheduled a few samples ahead and made by RaiseGate and LowerGate.
 */
#include "modules/midi/ug_midi_to_cv.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "modules/common/MidiChannelList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int32_t perVoiceHostControl = 0x600100; // private, host-connected, polyphonic
constexpr int32_t hostControl = 0x200100;         // private, host-connected

// The numbers are positions in the order of the AddInterfaceObject calls in ListPins, so a pin
// inserted there shifts the ones after it. The gaps are pins that this code does not look up by
// number.
enum Pin : int32_t
{
    pinMidiIn = 0,
    pinChannel = 1,
    pinBendRange = 2,
    pinGate = 3,
    pinPitch = 4,
    pinVelocity = 5,
    pinAftertouch = 6,
    pinMonoMode = 7,
    pinMonoNotePriority = 10,
    pinPolyphonyMode = 13,
    pinVoiceActive = 14,
    pinVoiceGate = 18,
    pinVoiceTrigger = 19,
    pinVoicePitch = 21,
    pinVoiceAftertouch = 22,
    pinBender = 24,
    pinHoldPedal = 26,
    pinSostenutoPedal = 27,
};

constexpr float bendPerSemitone = 0.008333334f; // 1/120: a semitone in octaves of 10 V
constexpr int32_t gateDelay = 3;                // samples from a note to its rising gate

// Samples a ramp still takes to its target, rounded; NaN or a ramp already there gives 0, and
// very slow ramps are capped rather than converted out of range.
int32_t samplesToGo(float target, float current, float increment)
{
    // A move from 0 to 1 in steps of 0.25 gives 4.5, cut to 4. A step of zero with nothing left to
    // go is 0/0, which is NaN.
    const double n = static_cast<double>(target - current) / static_cast<double>(increment) + 0.5;
    // The test is negated because a comparison with NaN is false, so NaN ends up here too.
    if (!(n > 0.0))
        return 0;
    if (n >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

// A step count from a time in samples: NaN and negatives are 0, huge values are capped.
int32_t stepCount(double samples)
{
    constexpr double cap = 1 << 30;
    if (!(samples > 0.0))
        return 0;
    return samples >= cap ? static_cast<int32_t>(cap) : static_cast<int32_t>(samples);
}
} // namespace

ug_midi_to_cv::ug_midi_to_cv()
{
    flags |= UGF_CLONED | UGF_CLONED_MIDI | UGF_LEGACY_VOICE_MUTE | UGF_POLYPHONIC_SOURCE | UGF_POLYPHONIC;
    SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
    gateRamp.curve = OutputRamp::step;
    gateRamp.rampLength = 4;
    velocityRamp.curve = OutputRamp::smooth;
    velocityRamp.rampLength = 8;
    aftertouchRamp.curve = OutputRamp::linear;
    aftertouchRamp.rampLength = 4;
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

void ug_midi_to_cv::InsertHelperModules()
{
    InsertMidiCvRedirect();
}

int32_t ug_midi_to_cv::Open()
{
    ug_base::Open();
    // Only the voice prototype keeps the MIDI wire; the container plays every voice.
    if (!IsVoicePrototype())
        if (UPlug* midiIn = GetPlug(pinMidiIn))
            midiIn->DisconnectAll();
    if (UPlug* pitch = GetPlug(pinPitch))
        pitch->TransmitState(clock, ST_ONE_OFF);

    const std::pair<OutputRamp*, int32_t> ramps[] = {
        {&gateRamp, pinGate}, {&velocityRamp, pinVelocity}, {&aftertouchRamp, pinAftertouch}};
    for (auto [ramp, pin] : ramps)
    {
        ramp->Bind(GetPlug(pin));
        ramp->value = 0.0f;
        ramp->target = 1.0f; // so that the move to 0 below is not taken for a repeat
        ramp->SetTarget(clock, 0.0f, 0);
    }
    return 0;
}

void ug_midi_to_cv::Resume()
{
    ug_base::Resume();
    const int32_t block = audioMaster->GetBlockSize();
    for (OutputRamp* ramp : {&gateRamp, &velocityRamp, &aftertouchRamp})
        if (ramp->hold > 0)
            ramp->hold = block;
    // The next note counts as the first of a new voice: its gate starts from low and its velocity
    // jumps.
    voiceFresh = true;
}

// Packs the mono settings into one word that NoteModeBits can decode. Priority 3 with retrigger
// gives 3 * 256 + 4 + 1 = 773, whose low three bits are 5. While the polyphony mode is -1, the
// mono settings are passed over.
int32_t ug_midi_to_cv::RequestedAllocationMode() const
{
    if (polyphonyMode == -1)
        return -1; // the container's own mode decides
    if (monoMode)
        return monoNotePriority * 256 + 4 + (retrigger ? 1 : 0);
    return polyphonyMode;
}

// Decides whether a new note glides and whether it retriggers, from the module's own settings or,
// with a polyphony mode of -1, from the container's. If there is no container either, the word
// stays -1; with all its bits set, both answers are yes.
ug_midi_to_cv::ModeBits ug_midi_to_cv::NoteModeBits()
{
    int32_t word = polyphonyMode;
    if (polyphonyMode == -1)
        word = parentContainer ? parentContainer->AllocationMode() : -1;
    else if (monoMode)
        word = RequestedAllocationMode();
    // Two layouts are told apart here. Any bit of 0x3800 selects the flag layout, in which 0x0800
    // alone means neither glide nor retrigger.
    if (word & 0x3800)
        return {(word & 0x1000) != 0, (word & 0x2000) != 0};
    // In the small layout 4 is glide, 1 is retrigger and 5 is both; the other values give neither.
    // The 773 from RequestedAllocationMode therefore glides and retriggers.
    const int32_t m = word & 7;
    return {m == 4 || m == 5, m == 1 || m == 5};
}

void ug_midi_to_cv::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t /*state*/)
{
    const int32_t pin = plug->index;
    // Any change of the active state, in either direction, makes the voice fresh again.
    if (pin == pinVoiceActive)
        voiceFresh = true;
    if (pin == pinBendRange)
        SetBend(bender);
    if (pin == pinVoiceTrigger && voiceGate > 0.0f)
    {
        // The factor 0.1 turns volts into internal units: a voice pitch of 5 V becomes 0.5.
        NoteOn(voiceVelocityKeyOn * 0.1f, voicePitch * 0.1f);
        // NoteOn has already used the pitch, so the next pitch notice is taken as part of this
        // note and skipped once. Acting on it would restart the glide.
        pitchHandled = true;
    }
    if (pin == pinVoicePitch)
    {
        if (!pitchHandled)
            SetPitch(voicePitch * 0.1f);
        pitchHandled = false;
    }
    // With a pedal held the note off is put off; the pedal branch below makes up for it on
    // release.
    if (pin == pinVoiceGate && voiceGate <= 0.0f && !pedalHold)
        NoteOff();
    if (pin == pinHoldPedal || pin == pinSostenutoPedal || pin == pinVoiceActive)
    {
        // Either pedal holds from 5 upwards, but only on a voice whose active value is exactly 1.
        const bool hold = (holdPedal >= 5.0f || sostenutoPedal >= 5.0f) && voiceActive == 1.0f;
        if (hold != pedalHold)
        {
            pedalHold = hold;
            // On release, the gate falls only if the key went up in the meantime and the gate
            // output is not already at 0. A key still down keeps its note.
            if (!hold && voiceGate == 0.0f && gateRamp.value != 0.0f)
                NoteOff();
        }
    }
    if (pin == pinVoiceAftertouch)
    {
        aftertouchRamp.SetTarget(clock, voiceAftertouch * 0.1f, aftertouchRamp.rampLength);
        SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs); // a sleeping module would not render the move
    }
    if (pin == pinBender)
        SetBend(bender);
    // The allocation mode is one setting of the shared container, so the prototype alone writes it
    // and the other voices leave it be.
    if (IsVoicePrototype())
    {
        if ((pin == pinPolyphonyMode || pin == pinMonoMode || pin == pinMonoNotePriority) && parentContainer)
            parentContainer->allocationModeOverride = RequestedAllocationMode();
        if (pin == pinChannel && channel != lastChannel)
            lastChannel = channel;
    }
}

// Leaves the increment at zero, which AnnouncePitch takes as a jump, when the portamento time is
// missing, zero or negative. Both pitch values must be set before the call: the distance and
// direction come from glideTarget and glideCurrent.
void ug_midi_to_cv::StartGlide()
{
    glideIncrement = 0.0f;
    const float t = portamentoTime ? portamentoTime[GetBlockPosition()] : 0.0f;
    if (!(t > 0.0f))
        return;
    // The time doubles with each volt: an input of 0.8666667 (8.67 V) gives 2^0 = 1 s, and 0.5 (5
    // V) gives about 0.079 s.
    const float h = std::pow(2.0f, t * 10.0f - 8.666667f); // seconds
    if (!(h > 1e-5f))
        return;
    const float k = 1.0f / (GetSampleRate() * h);
    // Constant time covers the whole distance in h seconds. Constant rate covers 0.1, one octave,
    // in h seconds, so two octaves take twice as long. With no distance to go, the constant-rate
    // step is still not zero, but samplesToGo returns 0 and the ramp ends on its first sample.
    if (portamentoRate == 0)
        glideIncrement = (glideTarget - glideCurrent) * k;
    else
        glideIncrement = glideTarget > glideCurrent ? 0.1f * k : -0.1f * k;
}

void ug_midi_to_cv::AnnouncePitch()
{
    UPlug* pitch = GetPlug(pinPitch);
    if (glideIncrement == 0.0f)
    {
        // Without a glide the current value must be moved here, since ProcessOutputs changes it
        // only while the increment is not zero. A bend still under way keeps the output marked as
        // running.
        glideCurrent = glideTarget;
        if (pitch)
            pitch->TransmitState(clock, bendIncrement != 0.0f ? ST_RUN : ST_ONE_OFF);
    }
    else if (pitch)
    {
        pitch->TransmitState(clock, ST_RUN);
    }
    // Gives the new pitch a full countdown of constant output before the module may sleep.
    ResetSleepCountdown();
}

// A retriggered note at clock 1000 sets the gate target to 0 at 1000 and to 1 at 1003, so that a
// low gate lies between the two notes.
void ug_midi_to_cv::ScheduleGateRise()
{
    ScheduleCall(clock + gateDelay, &ug_midi_to_cv::RaiseGate);
}

void ug_midi_to_cv::RaiseGate(ug_base* module, EngineEvent* /*e*/)
{
    auto& m = static_cast<ug_midi_to_cv&>(*module);
    m.gateRamp.SetTarget(m.clock, 1.0f, m.gateRamp.rampLength);
    // LowerGate compares its own clock with this time to keep the gate from falling in the sample
    // in which it rose.
    m.gateOnTime = m.clock;
    m.SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
}

void ug_midi_to_cv::LowerGate(ug_base* module, EngineEvent* /*e*/)
{
    auto& m = static_cast<ug_midi_to_cv&>(*module);
    // A note on and a note off at clock 1000 both come due at 1003. If the rise has just run, the
    // fall moves to 1004.
    if (m.clock == m.gateOnTime)
    {
        m.ScheduleCall(m.clock + 1, &ug_midi_to_cv::LowerGate); // high for one sample at least
        return;
    }
    m.gateRamp.SetTarget(m.clock, 0.0f, m.gateRamp.rampLength);
    m.SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
}

// Starts a note with velocity and pitch in internal units. The gate does not rise here but
// gateDelay samples later, and the bend takes its present value at once, ending any bend ramp.
// Bend range 2 with the bender at 0.5 gives 2 * 0.5 / 120, one semitone.
void ug_midi_to_cv::NoteOn(float velocity, float pitch)
{
    SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
    bendIncrement = 0.0f;
    bendTarget = bendCurrent = static_cast<float>(bendRange) * bender * bendPerSemitone;

    const ModeBits mode = NoteModeBits();
    // Auto glide lets a note glide only while the gate is still up, that is, when it is played
    // legato.
    const bool glide = mode.glide && !(autoGlide && gateRamp.value <= 0.0f);
    if (mode.retrigger || voiceFresh)
    {
        gateRamp.SetTarget(clock, 0.0f, gateRamp.rampLength);
        velocityRamp.SetTarget(clock, velocity, 0);
    }
    else
    {
        // In a legato note the velocity slides over a time that grows with the distance: a change
        // of 0.5 takes 1.5 * 60 = 90 samples.
        velocityRamp.SetTarget(clock, velocity, stepCount((std::fabs(velocity - velocityRamp.value) + 1.0f) * 60.0f));
    }
    voiceFresh = false;
    // Stays set until NoteOff, not just until the gate has risen; SetPitch reads it as the mark of
    // a sounding note.
    gatePending = true;
    ScheduleGateRise();

    glideTarget = pitch;
    glideIncrement = 0.0f;
    if (glide)
        StartGlide();
    AnnouncePitch();
}

// The fall is delayed by as much as the rise, which keeps the length of the note: played from 1000
// to 1500, its gate is up from 1003 to 1503.
void ug_midi_to_cv::NoteOff()
{
    SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
    ScheduleCall(clock + gateDelay, &ug_midi_to_cv::LowerGate);
    gatePending = false;
}

void ug_midi_to_cv::SetPitch(float pitch)
{
    glideTarget = pitch;
    glideIncrement = 0.0f;
    // A fresh voice with portamento off jumps to the pitch and stays fresh, so its first note
    // still starts as a new one. Otherwise the pitch glides, provided StartGlide finds a
    // portamento time.
    if (voicePortamentoEnable >= 0.5f || !voiceFresh)
    {
        StartGlide();
        if (voicePortamentoEnable > 7.0f && gatePending)
        {
            gateRamp.SetTarget(clock, 0.0f, gateRamp.rampLength); // retrigger on a glide
            ScheduleGateRise();
        }
        voiceFresh = false;
    }
    AnnouncePitch();
    SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
}

void ug_midi_to_cv::SetBend(float bend)
{
    Wake();
    bender = bend;
    // Must be read before the increment is overwritten: a bend already moving has announced
    // itself, and only a start from rest sends the running state.
    const bool wasResting = bendIncrement == 0.0f;
    bendTarget = static_cast<float>(bendRange) * bend * bendPerSemitone;
    // The ramp starts from the value reached so far, so a new bend in mid-ramp causes no step. At
    // 48000 Hz it takes 800 samples.
    bendIncrement = (bendTarget - bendCurrent) * 59.999996f / GetSampleRate(); // over 1/60 s
    if (wasResting && bendIncrement != 0.0f)
    {
        SetProcessRoutine(&ug_midi_to_cv::ProcessOutputs);
        ResetSleepCountdown();
        if (UPlug* pitch = GetPlug(pinPitch))
            pitch->TransmitState(clock, ST_RUN);
    }
}

void ug_midi_to_cv::ProcessOutputs(int32_t bufferOffset, int32_t sampleFrames)
{
    float* out = pitchOut + bufferOffset;
    // Taken before the loop, so a block in which a ramp ends still counts as moving; the sleep
    // countdown starts with the next one.
    const bool ramping = glideIncrement != 0.0f || bendIncrement != 0.0f;
    if (ramping)
    {
        // The steps left are worked out anew on each call from the remaining distance, so no
        // counter has to be carried between calls or corrected when a target changes.
        int32_t glideLeft = samplesToGo(glideTarget, glideCurrent, glideIncrement);
        int32_t bendLeft = samplesToGo(bendTarget, bendCurrent, bendIncrement);
        const int64_t start = audioMaster->GetBlockStartClock() + bufferOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
        {
            bool ended = false;
            if (glideIncrement != 0.0f)
            {
                glideCurrent += glideIncrement;
                if (--glideLeft <= 0)
                {
                    // Lands exactly on the target, where repeated float additions would leave a
                    // small error.
                    glideCurrent = glideTarget;
                    glideIncrement = 0.0f;
                    ended = true;
                }
            }
            if (bendIncrement != 0.0f)
            {
                bendCurrent += bendIncrement;
                if (--bendLeft <= 0)
                {
                    bendCurrent = bendTarget;
                    bendIncrement = 0.0f;
                    ended = true;
                }
            }
            out[i] = glideCurrent + bendCurrent;
            // The output is reported as settled only when both ramps are done, stamped one sample
            // after the last one that moved.
            if (ended && glideIncrement == 0.0f && bendIncrement == 0.0f)
                if (UPlug* pitch = GetPlug(pinPitch))
                    pitch->TransmitState(start + i + 1, ST_ONE_OFF);
        }
    }
    else
    {
        std::fill(out, out + sampleFrames, glideCurrent + bendCurrent);
        sleepCountdown -= sampleFrames;
    }

    const int32_t block = audioMaster->GetBlockSize();
    bool rampsActive = gateRamp.Process(bufferOffset, sampleFrames, block);
    // Process stands to the left of the || on purpose: the other way round, an active gate ramp
    // would keep this output from being rendered.
    rampsActive = velocityRamp.Process(bufferOffset, sampleFrames, block) || rampsActive;
    rampsActive = aftertouchRamp.Process(bufferOffset, sampleFrames, block) || rampsActive;

    // From here the module may sleep, which is why the methods that start a movement select
    // ProcessOutputs again.
    if (!ramping && sleepCountdown <= 0 && !rampsActive)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Midi to CV", 409, 144, &ug_midi_to_cv::CreateInstance, 0x160);
} // namespace
