/*
 * Writes a high or a low level per sample, by whether the first input is above the second.
 * OnPlugStateChange chooses among four routines by which inputs stream, so a constant input is
 * read once per span instead of per sample. All four use the same strict comparison: equal inputs,
 * or a NaN on either side, give the low level. With both inputs constant the output is one value,
 * and the module counts down to sleep.
 */
#include "modules/modifiers/ug_comparator.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"

#include <algorithm>

void ug_comparator::ListPins(InterfaceObjectArray& pins)
{
    // The order of these calls gives the plug numbers used below: 0 and 1 are the inputs, 2 the
    // output.
    AddInterfaceObject(pins, nullptr, L"Input A", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"The 2 inputs are compared.  The output goes either high or low depending", &inputA);
    AddInterfaceObject(pins, nullptr, L"Input B", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &inputB);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &hiOutValue, L"Hi Out Val", DR_IN, DT_FLOAT, L"5", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &loOutValue, L"Lo Out Val", DR_IN, DT_FLOAT, L"-5", L"", 0, L"", nullptr);
}

void ug_comparator::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    const bool aStreams = plugs[0]->streamingState == ST_RUN;
    const bool bStreams = plugs[1]->streamingState == ST_RUN;
    if (aStreams && bStreams)
        SetProcessRoutine(&ug_comparator::ProcessBoth);
    else if (aStreams)
        SetProcessRoutine(&ug_comparator::ProcessStreamA);
    else if (bStreams)
        SetProcessRoutine(&ug_comparator::ProcessStreamB);
    else
    {
        SetProcessRoutine(&ug_comparator::ProcessStatic);
        ResetSleepCountdown();
    }
    // A constant result is sent as a one-off change; a streaming input makes the output stream
    // even while its level stays the same.
    plugs[2]->TransmitState(time, aStreams || bStreams ? ST_RUN : ST_ONE_OFF);
}

void ug_comparator::ProcessBoth(int32_t start, int32_t count)
{
    // Volts become sample values at a tenth: 5 V is written as 0.5. Reading the levels once here
    // keeps them fixed for the span.
    const float hi = hiOutValue * 0.1f;
    const float lo = loOutValue * 0.1f;
    const float* a = inputA + start;
    const float* b = inputB + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] > b[i] ? hi : lo;
}

void ug_comparator::ProcessStreamA(int32_t start, int32_t count)
{
    const float hi = hiOutValue * 0.1f;
    const float lo = loOutValue * 0.1f;
    const float* a = inputA + start;
    const float b = inputB[start];
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] > b ? hi : lo;
}

void ug_comparator::ProcessStreamB(int32_t start, int32_t count)
{
    const float hi = hiOutValue * 0.1f;
    const float lo = loOutValue * 0.1f;
    const float a = inputA[start];
    const float* b = inputB + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = a > b[i] ? hi : lo;
}

void ug_comparator::ProcessStatic(int32_t start, int32_t count)
{
    const float level = inputB[start] < inputA[start] ? hiOutValue * 0.1f : loOutValue * 0.1f;
    std::fill(output + start, output + start + count, level);
    countDownToSleep(*this, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Comparator", 498, 303, &ug_comparator::CreateInstance, 0x100);
} // namespace
