/*
 * Splits one input into two outputs with gains from a pan position and a volume curve. Open
 * fetches the curves, then each pin change may refresh the fixed gains and selects a process
 * routine: per-sample gains while pan or volume runs, fixed gains while only the input runs, and a
 * countdown to sleep when the result is static or silent. The states sent to the outputs are
 * chosen in the same pass, so they match the routine.
 */
#include "modules/mixers/ug_pan.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>

namespace
{
enum Plug : int32_t
{
    plugInput = 0,
    plugPan = 1,
    plugLeft = 2,
    plugRight = 3,
    plugVolume = 4,
    plugFadeLaw = 5,
};

// Here the slots follow the order of the first five pins; ListPins binds them by the same numbers.
enum Samples : int32_t
{
    input = 0,
    pan = 1,
    left = 2,
    right = 3,
    volume = 4,
};

bool isZeroOrNan(float x)
{
    return x == 0.0f || std::isnan(x);
}
} // namespace

ug_pan::ug_pan()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_pan::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"Audio signal input", &samples[0]);
    AddInterfaceObject(pins, nullptr, L"Pan", DR_IN, DT_FSAMPLE, L"0", L"5,-5,5,-5", 1, L"-5V = Left, +5V = Right",
                       &samples[1]);
    AddInterfaceObject(pins, nullptr, L"Left Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &samples[2]);
    AddInterfaceObject(pins, nullptr, L"Right Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &samples[3]);
    AddInterfaceObject(pins, nullptr, L"Volume", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Controls the Volume of the input signal. 10 V = original volume, 0 V = silence", &samples[4]);
    AddInterfaceObject(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1",
                       L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0x40000,
                       L"Chooses different cross fade laws", nullptr);
}

int32_t ug_pan::Open()
{
    // ChooseCurve copies from these, so they come first. Fetching all of them now means that a
    // later change of law only copies a ready curve and never takes the shared-table lock.
    rootCurve = obtainGainCurve(*this, GainCurveId::equalPower);
    sineCurve = obtainGainCurve(*this, GainCurveId::sinEqualPower);
    volumeCurve = obtainGainCurve(*this, GainCurveId::decibel);
    ChooseCurve();
    return ug_base::Open();
}

void ug_pan::ChooseCurve()
{
    // Law 0 also lands on the root curve, but GainAt and the linear routine do not read it.
    curve = fadeLaw == 1 ? sineCurve : rootCurve;
}

bool ug_pan::StartsPolyphony()
{
    auto reached = [this](int32_t index)
    {
        UPlug* plug = GetPlug(index);
        return plug && (plug->flags & PF_POLYPHONIC_REACHED);
    };
    // The input alone is not enough: "Pan" (1) or "Volume" (4) must be reached as well. A missing
    // plug counts as not reached.
    return reached(0) && (reached(1) || reached(4));
}

// Takes the controls at the current block position. With pan at 0 V, c is 0.5 and the sine law
// gives 0.707 on both sides; a volume of 8 V reads about 0.408, so both gains are about 0.289.
void ug_pan::ComputeFixedGains()
{
    const int32_t at = GetBlockPosition();
    const float c = Position(samples[pan][at]);
    const float level = readVolumeCurve(volumeCurve, samples[volume][at]);
    gain1 = GainAt(c) * level;
    gain2 = GainAt(1.0f - c) * level;
}

void ug_pan::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    const int32_t index = plug->index;
    // The curve has to be switched before ComputeFixedGains reads it.
    if (index == plugFadeLaw)
        ChooseCurve();
    if ((index == plugPan || index == plugVolume || index == plugFadeLaw) && state < ST_RUN)
        ComputeFixedGains();

    const int32_t at = GetBlockPosition();
    const UPlug* inputPlug = plugs[plugInput];
    const UPlug* panPlug = plugs[plugPan];
    const UPlug* volumePlug = plugs[plugVolume];
    // Any change here changes the outputs at least once, a new fade law included.
    uint8_t s =
        std::max<uint8_t>({ST_ONE_OFF, inputPlug->streamingState, panPlug->streamingState, volumePlug->streamingState});
    if (inputPlug->streamingState != ST_RUN && isZeroOrNan(samples[input][at]))
        s = ST_ONE_OFF;
    // A static volume of 0 reads the volume curve's first entry, which is 0, and NaN reads the
    // same entry. The outputs are then silent even while the input or pan runs, so they are
    // reported as static.
    if (volumePlug->streamingState != ST_RUN && isZeroOrNan(samples[volume][at]))
        s = ST_ONE_OFF;

    uint8_t leftState = s;
    uint8_t rightState = s;
    bool holdFixed = s < ST_RUN; // a silent or static result: fixed gains, then sleep
    // Law 0 needs no curve lookup for the pan, hence its own routine. If a static zero has already
    // lowered s, the holdFixed branch below replaces this choice.
    if (panPlug->streamingState == ST_RUN || volumePlug->streamingState == ST_RUN)
    {
        if (fadeLaw == 0)
            SetProcessRoutine(&ug_pan::ProcessModulatedLinear);
        else
            SetProcessRoutine(&ug_pan::ProcessModulated);
    }
    else if (inputPlug->streamingState == ST_RUN)
    {
        SetProcessRoutine(&ug_pan::ProcessFixed);
        // A side panned fully away stays at 0 although the input runs, so only that output is
        // reported as static. At +5 V c is 0 and gain1 is 0.
        if (gain1 == 0.0f)
            leftState = ST_ONE_OFF;
        if (gain2 == 0.0f)
            rightState = ST_ONE_OFF;
    }
    else
    {
        holdFixed = true;
    }
    if (holdFixed)
    {
        SetProcessRoutine(&ug_pan::ProcessFixedAndCountDown);
        // Restarted on every change that ends here, so the new constant result is written for a
        // full countdown before sleep.
        ResetSleepCountdown();
    }

    plugs[plugLeft]->TransmitState(time, leftState);
    plugs[plugRight]->TransmitState(time, rightState);
}

void ug_pan::ProcessFixed(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = samples[input] + bufferOffset;
    float* l = samples[left] + bufferOffset;
    float* r = samples[right] + bufferOffset;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        l[i] = in[i] * gain1;
        r[i] = in[i] * gain2;
    }
}

void ug_pan::ProcessFixedAndCountDown(int32_t bufferOffset, int32_t sampleFrames)
{
    // Writes before counting, so the span in which the countdown runs out is still filled.
    ProcessFixed(bufferOffset, sampleFrames);
    CountDownToSleep(sampleFrames);
}

void ug_pan::CountDownToSleep(int32_t sampleFrames)
{
    // The last span may take the count below 0, which is why the test is not for equality.
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

template <bool EqualIntensity> void ug_pan::Modulate(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = samples[input] + bufferOffset;
    const float* p = samples[pan] + bufferOffset;
    const float* v = samples[volume] + bufferOffset;
    float* l = samples[left] + bufferOffset;
    float* r = samples[right] + bufferOffset;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        const float c = Position(p[i]);
        const float level = readVolumeCurve(volumeCurve, v[i]);
        if constexpr (EqualIntensity)
        {
            // The gain is multiplied by the level first, the same order as in ComputeFixedGains,
            // so a control that comes to rest gives the same result through either routine.
            l[i] = in[i] * (c * level);
            r[i] = in[i] * ((1.0f - c) * level);
        }
        else
        {
            l[i] = in[i] * (readUnitCurve(curve, c) * level);
            r[i] = in[i] * (readUnitCurve(curve, 1.0f - c) * level);
        }
    }
}

void ug_pan::ProcessModulated(int32_t bufferOffset, int32_t sampleFrames)
{
    Modulate<false>(bufferOffset, sampleFrames);
}

void ug_pan::ProcessModulatedLinear(int32_t bufferOffset, int32_t sampleFrames)
{
    Modulate<true>(bufferOffset, sampleFrames);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Pan", 437, 303, &ug_pan::CreateInstance, 0x100);
} // namespace
