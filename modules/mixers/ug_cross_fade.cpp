/*
 * Cross-fades two inputs into one output, using the position, fade law and sleep countdown of its
 * base class with pins of its own. OnPlugStateChange picks the process routine: gains worked out
 * per sample while the mix runs, fixed gains while only an input runs, and otherwise fixed gains
 * until the countdown puts the module to sleep. The base's Open must have fetched the curves
 * before any gain is read.
 */
#include "modules/mixers/ug_cross_fade.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>

namespace
{
enum Plug : int32_t
{
    plugInputA = 0,
    plugInputB = 1,
    plugMix = 2,
    plugOut = 3,
    plugFadeLaw = 4,
};

// Slots in the inherited samples array, not pin numbers: "Input B" is pin 1 but slot 3. They must
// agree with the addresses given in ListPins.
enum Samples : int32_t
{
    inputA = 0,
    mix = 1,
    out = 2,
    inputB = 3,
};
} // namespace

void ug_cross_fade::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input A", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &samples[0]);
    AddInterfaceObject(pins, nullptr, L"Input B", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &samples[3]);
    AddInterfaceObject(pins, nullptr, L"Mix", DR_IN, DT_FSAMPLE, L"0", L"5,-5,5,-5", 1,
                       L"Varies the mix from +5V - Input A, to -5V - Input B", &samples[1]);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &samples[2]);
    AddInterfaceObject(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1",
                       L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0x40000,
                       L"Chooses different cross fade laws", nullptr);
}

void ug_cross_fade::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    const int32_t index = plug->index;
    // Comes before the gains, because GainAt reads the chosen curve.
    if (index == plugFadeLaw)
        ChooseCurve();
    if ((index == plugMix || index == plugFadeLaw) && state < ST_RUN)
    {
        // At +5 V c is 0, so gain1 is 0 and gain2 is 1: only "Input A" is heard. At +2.5 V under
        // law 0 they are 0.25 and 0.75.
        const float c = Position(samples[mix][GetBlockPosition()]);
        gain1 = GainAt(c);
        gain2 = GainAt(1.0f - c);
    }

    UPlug* output = plugs[plugOut];
    if (plugs[plugMix]->streamingState == ST_RUN)
    {
        if (fadeLaw == 0)
            SetProcessRoutine(&ug_cross_fade::ProcessModulatedLinear);
        else
            SetProcessRoutine(&ug_cross_fade::ProcessModulated);
        output->TransmitState(time, ST_RUN);
        return;
    }
    const uint8_t s = std::max(plugs[plugInputA]->streamingState, plugs[plugInputB]->streamingState);
    if (s == ST_RUN)
    {
        SetProcessRoutine(&ug_cross_fade::ProcessFixed);
        output->TransmitState(time, ST_RUN);
        return;
    }
    // Both inputs and the mix are static, so the output is constant; the routine keeps writing it
    // until the countdown ends.
    SetProcessRoutine(&ug_cross_fade::ProcessFixedAndCountDown);
    ResetSleepCountdown();
    output->TransmitState(time, ST_ONE_OFF);
}

void ug_cross_fade::ProcessFixed(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* a = samples[inputA] + bufferOffset;
    const float* b = samples[inputB] + bufferOffset;
    float* o = samples[out] + bufferOffset;
    // The pairing is crossed on purpose of the formula above: gain1 belongs to c and so to "Input
    // B", gain2 to 1 - c and "Input A".
    for (int32_t i = 0; i < sampleFrames; ++i)
        o[i] = a[i] * gain2 + b[i] * gain1;
}

// ProcessFixed is not virtual, so the base's version of this routine would run the pan arithmetic;
// only the countdown is shared.
void ug_cross_fade::ProcessFixedAndCountDown(int32_t bufferOffset, int32_t sampleFrames)
{
    ProcessFixed(bufferOffset, sampleFrames);
    CountDownToSleep(sampleFrames);
}

template <bool EqualIntensity> void ug_cross_fade::Modulate(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* a = samples[inputA] + bufferOffset;
    const float* b = samples[inputB] + bufferOffset;
    const float* m = samples[mix] + bufferOffset;
    float* o = samples[out] + bufferOffset;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        const float c = Position(m[i]);
        // The law is settled at compile time, which keeps the test out of the sample loop.
        if constexpr (EqualIntensity)
            o[i] = (1.0f - c) * a[i] + c * b[i];
        else
            o[i] = a[i] * readUnitCurve(curve, 1.0f - c) + b[i] * readUnitCurve(curve, c);
    }
}

void ug_cross_fade::ProcessModulated(int32_t bufferOffset, int32_t sampleFrames)
{
    Modulate<false>(bufferOffset, sampleFrames);
}

void ug_cross_fade::ProcessModulatedLinear(int32_t bufferOffset, int32_t sampleFrames)
{
    Modulate<true>(bufferOffset, sampleFrames);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"X-Mix", 442, 303, &ug_cross_fade::CreateInstance, 0x100);
} // namespace
