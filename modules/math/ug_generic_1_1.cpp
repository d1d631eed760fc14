#include "modules/math/ug_generic_1_1.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/LogicLevel.h"
#include "modules/common/SleepCountdown.h"
#include "platform/FloatToInt.h"

#include <bit>
#include <cstdint>

namespace
{
// Bits 20 to 30 of a float's pattern: a wider mask than the exponent's, so a value with a zero
// exponent but any of the top three fraction bits set counts as normal.
constexpr uint32_t denormalTestMask = 0x7FF00000u;
constexpr uint32_t lowFractionMask = 0x000FFFFFu;

// Lets samples stored slightly below a whole volt (0.2 is 1.99999 V) land on it.
constexpr float wholeVoltNudge = 6e-7f;
} // namespace

void ug_generic_1_1::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
}

int32_t ug_generic_1_1::Open()
{
    SetProcessRoutine(&ug_generic_1_1::ComputeSpan);
    return ug_base::Open();
}

void ug_generic_1_1::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t state)
{
    plugs[1]->TransmitState(time, static_cast<uint8_t>(state));
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_generic_1_1::ComputeSpan);
        return;
    }
    ResetSleepCountdown();
    SetProcessRoutine(&ug_generic_1_1::ComputeAndCountDown);
}

void ug_generic_1_1::ComputeAndCountDown(int32_t start, int32_t count)
{
    Compute(start, count);
    countDownToSleep(*this, count);
}

void ug_denormal_detect::Compute(int32_t start, int32_t count)
{
    const float* in = input + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(in[i]);
        out[i] = (bits & denormalTestMask) == 0 && (bits & lowFractionMask) != 0 ? 5.0f : 0.0f;
    }
}

void ug_denormal_stop::Compute(int32_t start, int32_t count)
{
    const float* in = input + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = (std::bit_cast<uint32_t>(in[i]) & denormalTestMask) != 0 ? in[i] : 0.0f;
}

void ug_rectifier::Compute(int32_t start, int32_t count)
{
    const float* in = input + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(in[i]) & 0x7FFFFFFFu);
}

// Floor and Ceil work in volts: a = sample * 10, truncated toward zero as the x86 conversion
// does (NaN and values out of range give -2147483648). Ceil is always Floor plus one volt, also
// for whole volts (2 V gives 3 V).
namespace
{
template <bool Ceiling> void wholeVolts(const float* in, float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const float a = in[i] * 10.0f + wholeVoltNudge;
        const float t = static_cast<float>(wb::platform::truncateToInt(a)) * 0.1f;
        if constexpr (Ceiling)
            out[i] = a >= 0.0f ? t + 0.1f : t;
        else
            out[i] = a >= 0.0f ? t : t - 0.1f;
    }
}
} // namespace

void ug_math_floor::Compute(int32_t start, int32_t count)
{
    wholeVolts<false>(input + start, output + start, count);
}

void ug_math_ceil::Compute(int32_t start, int32_t count)
{
    wholeVolts<true>(input + start, output + start, count);
}

// ---------------------------------------------------------------------------------------------
// NOT Gate

int32_t ug_logic_not::Open()
{
    // The first block sends the initial 5 V downstream.
    ScheduleCall(clock, [](ug_base* m, EngineEvent*) { m->plugs[1]->TransmitState(m->clock, ST_ONE_OFF); });
    return ug_generic_1_1::Open();
}

void ug_logic_not::Toggle(int64_t time)
{
    inputHigh = !inputHigh;
    outputValue = inputHigh ? logicLowLevel : logicHighLevel;
    SetProcessRoutine(&ug_logic_not::ComputeSpan);
    ResetSleepCountdown();
    plugs[1]->TransmitState(time, ST_ONE_OFF);
}

void ug_logic_not::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    inputState = static_cast<uint8_t>(state);
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_logic_not::ComputeSpan);
        ResetSleepCountdown();
        return;
    }
    if (logicInputAfter(inputHigh, plug->GetSampleAtBlockPos()) != inputHigh)
        Toggle(time);
}

void ug_logic_not::Compute(int32_t start, int32_t count)
{
    const int64_t spanStart = clock;
    const float* in = input + start;
    float* out = output + start;
    int32_t i = 0;
    while (i < count)
    {
        while (i < count && logicInputAfter(inputHigh, in[i]) == inputHigh)
            out[i++] = outputValue;
        if (i == count)
            break;

        // The input crosses at sample i: toggle there and go on from that same sample.
        clock = spanStart + i;
        if (logicInputAfter(inputHigh, plugs[0]->GetSampleAtBlockPos()) != inputHigh)
            Toggle(clock);
        if (inputState < ST_RUN)
        {
            countDownToSleep(*this, count - i);
        }
        out[i++] = outputValue;
    }
    clock = spanStart; // the block loop advances the clock over the span
}

namespace
{
[[maybe_unused]] const RegisterOutcome denormalDetectorRegistered =
    registerModuleLegacy(L"Denormal Detector", 505, 144, &ug_denormal_detect::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome denormalCleanerRegistered =
    registerModuleLegacy(L"Denormal Cleaner", 504, 144, &ug_denormal_stop::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome ceilRegistered =
    registerModuleLegacy(L"Ceil", 512, 312, &ug_math_ceil::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome floorRegistered =
    registerModuleLegacy(L"Floor", 511, 312, &ug_math_floor::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome rectifierRegistered =
    registerModuleLegacy(L"Rectifier", 451, 303, &ug_rectifier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome notGateRegistered =
    registerModuleLegacy(L"NOT Gate", 456, 325, &ug_logic_not::CreateInstance, 0x100);
} // namespace
