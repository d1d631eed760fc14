/*
 * Works in two steps: onSetPins turns changed voice pins into levels and ramp targets, and
 * ProcessSpan renders them. Gate and pitch are written there sample by sample, while the smart
 * pins for trigger, velocity and aftertouch fill their own spans. The pitch written is the sum of
 * two independent ramps, glide_ for the note and bendCurrent_ for the bend. open has to come
 * first, since it sets the bend rates and installs ProcessSpan. Inside onSetPins a voice start is
 * handled before pitch, gate and velocity, because those steps read the state it resets.
 */
#include "modules/midi/MidiToCv2.h"

#include "moduledb/ModuleRegistration.h"

#include <cmath>

namespace
{
constexpr int32_t constantTimeGlide = 0x40000; // in "VoiceAllocationMode"
constexpr double glideLimit = 2147483647.0;    // samples
// Marks a bend that was never set; it must stay equal to the initial value of bendCurrent_ in the
// class, as the two are compared exactly.
constexpr double unsetBend = std::numeric_limits<double>::max();
} // namespace

MidiToCv2::MidiToCv2()
{
    // Pin ids follow this order, as the type's description lists the pins.
    initializePin(midiIn_);
    initializePin(channel_);
    initializePin(trigger_);
    initializePin(gate_);
    initializePin(pitch_);
    initializePin(velocity_);
    initializePin(aftertouch_);
    initializePin(voiceActive_);
    initializePin(voiceGate_);
    initializePin(voiceTrigger_);
    initializePin(voiceVelocity_);
    initializePin(voicePitch_);
    initializePin(voiceId_);
    initializePin(bender_);
    initializePin(holdPedal_);
    initializePin(sostenutoPedal_);
    initializePin(glideStartPitch_);
    initializePin(allocationMode_);
    initializePin(portamento_);
    initializePin(benderRange_);
    initializePin(voiceAftertouch_);
    initializePin(channelPressure_);
    initializePin(voiceBender_);
}

void* MidiToCv2::CreateInstance()
{
    // Cast to the interface before it becomes void*, because the address of that base can differ
    // from the address of the whole object.
    return static_cast<gmpi::IMpPlugin2*>(new MidiToCv2());
}

double MidiToCv2::GlideSamples(float portamento, float sampleRate, double distance)
{
    // Portamento 5 gives 10^(5 * 0.4 - 3) = 0.1 seconds per unit of distance, so a distance of 2
    // at 48000 Hz takes 9600 samples; 0 gives a millisecond and 10 gives ten seconds.
    const double samples = std::pow(10.0, static_cast<double>(portamento) * 0.4 - 3.0) * sampleRate * distance;
    if (!(samples > 1.0))
        return 1.0; // also NaN
    return samples < glideLimit ? samples : glideLimit;
}

int32_t MidiToCv2::open()
{
    const int32_t result = MpBase2::open();
    const float rate = getSampleRate();
    velocity_.setCurveType(1);   // cubic
    aftertouch_.setCurveType(2); // adaptive linear
    trigger_.setTransitionTime(rate * 0.0005);
    // The bend rates are fractions of the distance covered per sample, so a ramp lasts 1/rate
    // samples whatever its size: 66.67 / rate means 15 ms, 1000 / rate means 1 ms.
    bendRate_ = 66.66666666666667 / rate;
    fastestBendRate_ = 1000.0 / rate;
    slowestBendRate_ = 20.0 / rate;
    setSubProcess(&MidiToCv2::ProcessSpan);
    return result;
}

bool MidiToCv2::Held() const
{
    return holdPedal_.getValue() >= 5.0f || sostenutoPedal_.getValue() >= 5.0f;
}

// Callers store the new level in gateOut_ first; this only signals the change, and ProcessSpan
// writes the samples.
void MidiToCv2::ReportGate()
{
    gate_.setStreaming(false); // a one-off change: the new level from here on
}

void MidiToCv2::onSetPins()
{
    const float active = voiceActive_.getValue();
    const float voiceGate = voiceGate_.getValue();

    if (voiceTrigger_.isUpdated() && active == 1.0f)
        trigger_.pulse(1.0f);

    bool started = false;
    if (voiceActive_.isUpdated() && active > 0.0f)
    {
        if (active >= 1.0f)
        {
            started = true;
            velocity_.setValueInstant(voiceVelocity_.getValue() * 0.1f);
            aftertouch_.setValueInstant(pressureSeen_ && !aftertouchSeen_ ? channelPressure_.getValue()
                                                                          : voiceAftertouch_.getValue() * 0.1f);
            // Makes the next nonzero gate count as rising even if the gate of the previous note
            // never fell.
            lastGate_ = 0.0f;
        }
        else if (gateOut_ != 0.0f) // a voice being taken away
        {
            gateOut_ = 0.0f;
            ReportGate();
        }
    }

    // A gate that is still out while the voice's own gate is 0 was kept up by a pedal; it falls
    // once neither pedal holds it or the voice is no longer fully active.
    if (holdPedal_.isUpdated() || sostenutoPedal_.isUpdated())
        if (gateOut_ != 0.0f && voiceGate == 0.0f && (!Held() || active < 1.0f))
        {
            gateOut_ = 0.0f;
            ReportGate();
        }

    bool pitchWork = false;
    if (voiceBender_.isUpdated() || bender_.isUpdated() || benderRange_.isUpdated())
    {
        // A bender of 1 with a range of 2 gives 0.0167, the same shift as 0.167 on voicePitch_,
        // which is scaled by 0.1 below.
        const float target =
            bender_.getValue() * benderRange_.getValue() * 0.008333334f + voiceBender_.getValue() * 0.05f;
        const double t = target;
        if (bendCurrent_ == unsetBend || std::fabs(t - bendCurrent_) < 9.999999974752427e-07)
        {
            // Settled at once; the target follows, so a voice that starts later starts bent.
            bendCurrent_ = bendTarget_ = t;
            bendIncrement_ = 0.0;
        }
        else if (t != bendTarget_)
        {
            // Reached only when the target changes, so a repeated value leaves a running ramp at
            // its pace.
            bendTarget_ = t;
            if (std::fabs(t - bendCurrent_) <= 0.45)
            {
                // Each small move shortens the ramp by about 5 percent, from roughly 14 ms for the
                // first down to 1 ms; larger moves take the 1 ms rate at once.
                bendRate_ = std::min(bendRate_ * 1.05, fastestBendRate_);
                bendIncrement_ = (t - bendCurrent_) * bendRate_;
            }
            else
            {
                bendIncrement_ = (t - bendCurrent_) * fastestBendRate_;
            }
        }
        pitchWork = true;
    }

    const bool constantTime = (allocationMode_.getValue() & constantTimeGlide) != 0;
    if ((portamento_.isUpdated() || allocationMode_.isUpdated()) && constantTime)
        glide_.setRampTime(GlideSamples(portamento_.getValue(), getSampleRate(), 1.0));

    if (started)
    {
        glide_.setValue(glideStartPitch_.getValue() * 0.1f);
        // A new voice starts at the full bend instead of ramping to it; a bend never set becomes 0
        // here, the initial bendTarget_.
        bendCurrent_ = static_cast<float>(bendTarget_);
        bendIncrement_ = 0.0;
    }

    if (voicePitch_.isUpdated() || started)
    {
        // Without the constant-time bit the length grows with the interval, measured from the
        // glide's start pitch; with it, the length set above for a distance of 1 serves every
        // interval.
        if (!constantTime)
            glide_.setRampTime(GlideSamples(portamento_.getValue(), getSampleRate(),
                                            std::fabs(static_cast<double>(glideStartPitch_.getValue()) -
                                                      static_cast<double>(voicePitch_.getValue()))));
        glide_.setTarget(voicePitch_.getValue() * 0.1f);
        pitchWork = true;
    }

    if (first_)
        glide_.jumpToTarget();
    if (first_ || pitchWork)
    {
        const bool moving = glide_.getCurrent() != glide_.getTarget() || bendIncrement_ != 0.0;
        pitch_.setStreaming(moving);
    }

    bool rising = false;
    if (voiceGate_.isUpdated())
    {
        if (voiceGate != 0.0f)
            gateOut_ = 1.0f;
        else if (!(Held() && active >= 1.0f))
            gateOut_ = 0.0f;
        ReportGate();
        rising = lastGate_ == 0.0f && voiceGate != 0.0f;
        lastGate_ = voiceGate;
    }

    // A voice start has already set the velocity instantly, so it is left out here; otherwise the
    // change takes 1.5 ms on a rising gate and 8 ms under a running note.
    if (voiceVelocity_.isUpdated() && (!voiceActive_.isUpdated() || active <= 0.0f))
    {
        velocity_.setTransitionTime(getSampleRate() * (rising ? 0.0015f : 0.008f));
        velocity_.setValue(voiceVelocity_.getValue() * 0.1f);
    }

    if (voiceAftertouch_.isUpdated())
    {
        // Per-voice aftertouch wins for good once it has been above zero. Until then channel
        // pressure drives the output, and a zero aftertouch must not pull it down. This block runs
        // before the pressure block, so aftertouch also wins when both arrive together.
        aftertouchSeen_ = aftertouchSeen_ || voiceAftertouch_.getValue() > 0.0f;
        if (aftertouchSeen_ || !pressureSeen_)
            aftertouch_.setValue(voiceAftertouch_.getValue() * 0.1f);
    }

    if (channelPressure_.isUpdated())
    {
        pressureSeen_ = pressureSeen_ || channelPressure_.getValue() > 0.0f;
        if (pressureSeen_ && !aftertouchSeen_)
            aftertouch_.setValue(channelPressure_.getValue());
    }

    first_ = false;
}

void MidiToCv2::ProcessSpan(int sampleFrames)
{
    const int32_t at = getBlockPosition();
    if (pitch_.isStreaming() && glide_.getCurrent() == glide_.getTarget() && bendIncrement_ == 0.0)
        pitch_.setStreaming(false, at);

    float* gate = gate_.getBuffer();
    float* pitch = pitch_.getBuffer();
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        if (gate)
            gate[at + i] = gateOut_;
        if (bendIncrement_ != 0.0)
        {
            bendCurrent_ += bendIncrement_;
            // The test depends on the direction of the ramp; landing exactly on the target removes
            // the overshoot of the last step and lets the streaming check above see a finished
            // bend.
            if (bendIncrement_ > 0.0 ? bendCurrent_ >= bendTarget_ : bendCurrent_ <= bendTarget_)
            {
                bendCurrent_ = bendTarget_;
                bendIncrement_ = 0.0;
            }
        }
        const float bend = bendCurrent_ == unsetBend ? 0.0f : static_cast<float>(bendCurrent_);
        if (pitch)
            pitch[at + i] = glide_.next() + bend;
    }
    velocity_.subProcess(at, sampleFrames);
    trigger_.subProcess(at, sampleFrames);
    aftertouch_.subProcess(at, sampleFrames);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB MIDI to CV 2", &MidiToCv2::CreateInstance);
} // namespace
