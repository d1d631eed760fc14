/*
 * Limits a signal sample by sample between two limits that are signals themselves.
 * OnPlugStateChange picks the routine: while an input streams, ProcessStreaming clips each sample
 * against the limits at the same position; otherwise ProcessStatic clips one sample per span and
 * counts down to sleep. Open installs the streaming routine, which gives the right result for
 * constant inputs as well, until a state change chooses again.
 */
#include "modules/modifiers/ug_clipper.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"

#include <algorithm>

namespace
{
// A NaN input passes through.
inline float clip(float x, float hi, float lo)
{
    // The high limit is tested first: with hi 0.2 and lo 0.5, an x of 0.3 gives 0.2, and an x of
    // 0.1 gives 0.5.
    return hi < x ? hi : (lo > x ? lo : x);
}
} // namespace

void ug_clipper::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Hi Limit", DR_IN, DT_FSAMPLE, L"5", L"", 1,
                       L"Clips any input signal above this voltage", &hiLimit);
    AddInterfaceObject(pins, nullptr, L"Lo Limit", DR_IN, DT_FSAMPLE, L"-2", L"-100, 0, 0, -10", 1,
                       L"Clips any input signal below this voltage", &loLimit);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &signalOut);
}

int32_t ug_clipper::Open()
{
    ug_base::Open();
    SetProcessRoutine(&ug_clipper::ProcessStreaming);
    return 0;
}

void ug_clipper::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    const uint8_t s = std::max({plugs[0]->streamingState, plugs[1]->streamingState, plugs[2]->streamingState});
    if (s == ST_RUN)
    {
        SetProcessRoutine(&ug_clipper::ProcessStreaming);
    }
    else
    {
        SetProcessRoutine(&ug_clipper::ProcessStatic);
        // The countdown starts afresh, so that the new constant is written for a full countdown
        // before the module may sleep.
        ResetSleepCountdown();
    }
    plugs[3]->TransmitState(time, s);
}

void ug_clipper::ProcessStreaming(int32_t start, int32_t count)
{
    const float* x = signalIn + start;
    const float* hi = hiLimit + start;
    const float* lo = loLimit + start;
    float* out = signalOut + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = clip(x[i], hi[i], lo[i]);
}

void ug_clipper::ProcessStatic(int32_t start, int32_t count)
{
    std::fill(signalOut + start, signalOut + start + count, clip(signalIn[start], hiLimit[start], loLimit[start]));
    countDownToSleep(*this, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Clipper", 419, 317, &ug_clipper::CreateInstance, 0x100);
} // namespace
