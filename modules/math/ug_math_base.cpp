/*
 * Combines two sample streams into one by a per-class formula, with a separate loop for each mix
 * of streaming and static inputs. OnPlugStateChange works out whether the output streams, installs
 * the matching process routine and passes the state downstream; that routine then serves the spans
 * until another is installed. A static output is computed once by ComputeHeld, kept in heldValue
 * and repeated by FillHeld while the sleep countdown runs. Samples are volts divided by ten, so
 * 1.0 stands for 10 V, hence the factors 10 and 0.1 in the formulas.
 */
#include "modules/math/ug_math_base.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"
#include "platform/FloatToInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A static input equal to 0 (or NaN) makes a product static.
bool isZeroOrNan(float value)
{
    // NaN needs its own test because it compares unequal to everything; negative zero passes the
    // first one.
    return value == 0.0f || std::isnan(value);
}

// The quantiser's floor: truncation to a 32-bit integer, one less for a negative quotient that is
// not whole. A quotient outside the 32-bit range, or NaN, is used unchanged.
float quantiserFloor(float q)
{
    // The range test is negated so that NaN, which fails both comparisons, returns here too. The
    // upper bound is exclusive because 2147483648 does not fit a signed 32-bit integer.
    if (!(q >= -2147483648.0f && q < 2147483648.0f))
        return q;
    int32_t t = wb::platform::truncateToInt(q);
    // Truncation moves a negative value up: -2.1 becomes -2 and must drop to -3, while -2.0 equals
    // its integer and stays. The decrement cannot overflow, as floats near the lower limit are
    // whole.
    if (q < 0.0f && static_cast<float>(t) != q)
        --t;
    return static_cast<float>(t);
}

// A step not above 1e-9 (NaN too) is 1e-9.
float quantiserStep(float step)
{
    // The result is above zero, so callers divide by it or take its reciprocal without a check.
    return step > 1e-9f ? step : 1e-9f;
}
} // namespace

ug_math_base::ug_math_base()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
}

bool ug_math_base::StartsPolyphony()
{
    // Both inputs must be reached, whatever their linearity.
    return (plugs[0]->flags & PF_POLYPHONIC_REACHED) && (plugs[1]->flags & PF_POLYPHONIC_REACHED);
}

void ug_math_base::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    const int32_t s1 = plugs[0]->streamingState;
    const int32_t s2 = plugs[1]->streamingState;
    int32_t d = std::max(s1, s2);
    // A static zero fixes the product of finite samples at zero even while the other input
    // streams, so the output can be held. A difference has no such shortcut, so classes opt in
    // through zeroMakesStatic.
    if (zeroMakesStatic)
        for (UPlug* input : {plugs[0], plugs[1]})
            if (input->streamingState < ST_RUN && isZeroOrNan(input->GetSampleAtBlockPos()))
                d = ST_ONE_OFF;
    ChooseProcess(d, s1, s2);
    plugs[2]->TransmitState(time, static_cast<uint8_t>(d));
}

void ug_math_base::ChooseProcess(int32_t outputState, int32_t state1, int32_t state2)
{
    // The formulas are virtual, so these base-class pointers reach the derived class's versions.
    if (outputState == ST_RUN)
    {
        if (state1 < ST_RUN)
            SetProcessRoutine(&ug_math_base::ProcessStaticInput1);
        else if (state2 < ST_RUN)
            SetProcessRoutine(&ug_math_base::ProcessStaticInput2);
        else
            SetProcessRoutine(&ug_math_base::ProcessBoth);
        return;
    }
    // Also taken when a static zero silences an input that still streams. ComputeHeld is installed
    // afresh, not FillHeld, because heldValue may still belong to earlier input values.
    SetProcessRoutine(&ug_math_base::ComputeHeld);
    ResetSleepCountdown();
}

void ug_math_base::ComputeHeld(int32_t start, int32_t count)
{
    // One sample is enough, and with a count of 1 this variant serves whichever input is static,
    // since it reads both at `start`.
    ProcessStaticInput2(start, 1);
    heldValue = output[start];
    SetProcessRoutine(&ug_math_base::FillHeld);
    // The computed sample is not counted towards sleep: a span of 64 fills and counts 63, and a
    // span of 1 leaves the countdown to FillHeld.
    const int32_t rest = count - 1;
    if (rest <= 0)
        return;
    std::fill(output + start + 1, output + start + count, heldValue);
    countDownToSleep(*this, rest);
}

void ug_math_base::FillHeld(int32_t start, int32_t count)
{
    std::fill(output + start, output + start + count, heldValue);
    countDownToSleep(*this, count);
}

void ug_math_base::CopyInput(int32_t which, int32_t start, int32_t count)
{
    // Any value but 0 selects input 2, so -1 would not be caught here; ug_multiplier installs
    // PassThrough only when passThroughInput is 0 or 1.
    const float* in = (which == 0 ? input1 : input2) + start;
    std::memcpy(output + start, in, sizeof(float) * static_cast<size_t>(count));
}

// ---------------------------------------------------------------------------------------------
// Formulas (a = input 1, b = input 2; single precision throughout)

void ug_math_sub::ProcessBoth(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] - b[i];
}

void ug_math_sub::ProcessStaticInput2(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    // Reading the static input once relies on its value staying the same for the whole span.
    const float b = input2[start];
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] - b;
}

void ug_math_sub::ProcessStaticInput1(int32_t start, int32_t count)
{
    const float a = input1[start];
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a - b[i];
}

void ug_math_div::ProcessBoth(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float* b = input2 + start;
    float* out = output + start;
    // The 0.1 keeps the quotient in volts: 8 V by 2 V is 0.8 * 0.1 / 0.2 = 0.4, or 4 V.
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] * 0.1f / b[i];
}

void ug_math_div::ProcessStaticInput2(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    // One division per span, then a multiplication per sample. Rounding can differ in the last
    // bits from ProcessBoth, which divides each time.
    const float k = 0.1f / input2[start];
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = k * a[i];
}

void ug_math_div::ProcessStaticInput1(int32_t start, int32_t count)
{
    const float k = input1[start] * 0.1f;
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = k / b[i];
}

void ug_math_mult::ProcessBoth(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float* b = input2 + start;
    float* out = output + start;
    // 2 V times 3 V is 0.2 * 10 * 0.3 = 0.6, or 6 V.
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] * 10.0f * b[i];
}

void ug_math_mult::ProcessStaticInput2(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float k = input2[start] * 10.0f;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = k * a[i];
}

void ug_math_mult::ProcessStaticInput1(int32_t start, int32_t count)
{
    const float k = input1[start] * 10.0f;
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = k * b[i];
}

void ug_multiplier::ProcessBoth(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float* b = input2 + start;
    float* out = output + start;
    // With no factor of 10, a sample of 1.0 leaves the other input unchanged, which is why
    // PassThrough can replace the formula.
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] * b[i];
}

void ug_multiplier::ProcessStaticInput2(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float b = input2[start];
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = b * a[i];
}

void ug_multiplier::ProcessStaticInput1(int32_t start, int32_t count)
{
    const float a = input1[start];
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a * b[i];
}

// Replaces the base's handling instead of extending it, because plain copying is a further outcome
// that ChooseProcess does not know.
void ug_multiplier::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    // Cleared first, so that an index from an earlier event does not outlive the static 10 V that
    // set it.
    passThroughInput = -1;
    const int32_t s1 = plugs[0]->streamingState;
    const int32_t s2 = plugs[1]->streamingState;
    int32_t d = std::max(s1, s2);

    // One input streams and the other is static: 0 V silences, 10 V passes the stream through.
    const int32_t streaming = s1 == ST_RUN && s2 < ST_RUN ? 0 : (s1 < ST_RUN && s2 == ST_RUN ? 1 : -1);
    if (streaming >= 0)
    {
        // With `streaming` 0 or 1, the static input is 1 - streaming. The test against 1.0 is
        // exact: 9.99 V takes the ordinary formula.
        const float other = plugs[1 - streaming]->GetSampleAtBlockPos();
        if (isZeroOrNan(other))
            d = ST_ONE_OFF;
        else if (other == 1.0f)
            passThroughInput = streaming;
    }

    // When copying, d is still ST_RUN, as the copied input streams.
    if (passThroughInput >= 0)
        SetProcessRoutine(&ug_multiplier::PassThrough);
    else
        ChooseProcess(d, s1, s2);
    plugs[2]->TransmitState(time, static_cast<uint8_t>(d));
}

void ug_quantiser::ProcessBoth(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // Half a step added before the floor rounds to the nearest multiple: 2.6 V with a 1 V step
        // gives (0.05 + 0.26) / 0.1 = 3.1, so 3 steps or 0.3. For -2.6 V the quotient -2.1 floors
        // to -3, giving -0.3.
        const float s = quantiserStep(b[i]);
        out[i] = quantiserFloor((s * 0.5f + a[i]) / s) * s;
    }
}

void ug_quantiser::ProcessStaticInput2(int32_t start, int32_t count)
{
    const float* a = input1 + start;
    const float s = quantiserStep(input2[start]);
    const float reciprocal = 1.0f / s;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = quantiserFloor(reciprocal * (s * 0.5f + a[i])) * s;
}

void ug_quantiser::ProcessStaticInput1(int32_t start, int32_t count)
{
    const float a = input1[start];
    const float* b = input2 + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
    {
        const float s = quantiserStep(b[i]);
        out[i] = quantiserFloor((s * 0.5f + a) / s) * s;
    }
}

void ug_quantiser::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    const int32_t s1 = plugs[0]->streamingState;
    const int32_t s2 = plugs[1]->streamingState;
    // Must come before the base's choice, which would run the formula with a step of 1e-9. The
    // negated comparison makes a NaN step count as unusable too.
    if (s1 == ST_RUN && s2 < ST_RUN && !(plugs[1]->GetSampleAtBlockPos() > 0.0f))
    {
        // No usable step: the signal passes unchanged.
        SetProcessRoutine(&ug_quantiser::PassThrough);
        plugs[2]->TransmitState(time, ST_RUN);
        return;
    }
    // Zero rounds to zero for any finite step (the quotient 0.5 floors to 0) and NaN stays NaN, so
    // the output is static even while the step streams. zeroMakesStatic would not do here: it
    // would also treat a zero step as silencing the signal.
    if (s1 < ST_RUN && isZeroOrNan(plugs[0]->GetSampleAtBlockPos()))
    {
        SetProcessRoutine(&ug_quantiser::ComputeHeld);
        ResetSleepCountdown();
        plugs[2]->TransmitState(time, ST_ONE_OFF);
        return;
    }
    ug_math_base::OnPlugStateChange(time, plug, state);
}

// ---------------------------------------------------------------------------------------------
// Pins and registration

void ug_math_sub::ListPins(InterfaceObjectArray& pins)
{
    // The order of these calls matters in each ListPins: the event code takes plugs[0] and
    // plugs[1] as the inputs and plugs[2] as the output.
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Input 2 is Subtracted from Input 1", &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_math_div::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"Input 1 is Divided by Input 2",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_math_mult::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"The 2 inputs are Multiplied",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_multiplier::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512,
                       L"The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_quantiser::ListPins(InterfaceObjectArray& pins)
{
    // The step has to stay second, since the event code reads it from plugs[1] and the formulas
    // from input2.
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &input1);
    AddInterfaceObject(pins, nullptr, L"Step Size", DR_IN, DT_FSAMPLE, L"1", L"", 1, L"Quantisation step size in Volts",
                       &input2);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
}

namespace
{
// Initialising these constants performs the registration; their values are not read here.
[[maybe_unused]] const RegisterOutcome subtractRegistered =
    registerModuleLegacy(L"Subtract", 508, 312, &ug_math_sub::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome multiplyRegistered =
    registerModuleLegacy(L"Multiply", 506, 312, &ug_math_mult::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome divideRegistered =
    registerModuleLegacy(L"Divide", 507, 312, &ug_math_div::CreateInstance, 0x100);
// This entry and the next share ug_multiplier, so a change to that class affects both modules.
[[maybe_unused]] const RegisterOutcome ringModulatorRegistered =
    registerModuleLegacy(L"Ring Modulator", 461, 317, &ug_multiplier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome levelAdjRegistered =
    registerModuleLegacy(L"Level Adj", 411, 303, &ug_multiplier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome quantiserRegistered =
    registerModuleLegacy(L"Quantiser", 503, 303, &ug_quantiser::CreateInstance, 0x100);
} // namespace
