/*
 * Latches the audio input when the hold input rises above zero and outputs the latched value until
 * the next such edge. Process does the work; ProcessAndCountDown adds the sleep countdown when
 * neither input streams. The last side of the hold input and the latched value are members, so an
 * edge on a span's first sample is found too.
 */
#include "modules/modifiers/ug_sample_hold.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"

#include <cmath>

void ug_sample_hold::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Audio", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"", &audio);
    AddInterfaceObject(pins, nullptr, L"Hold", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"Freezes input signal on leading edge",
                       &hold);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_sample_hold::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    // The output changes only at hold edges, so it follows the hold signal's streaming state.
    if (plug == plugs[1])
        plugs[2]->TransmitState(time, static_cast<uint8_t>(state));
    if (plugs[0]->streamingState == ST_RUN || plugs[1]->streamingState == ST_RUN)
    {
        SetProcessRoutine(&ug_sample_hold::Process);
        return;
    }
    SetProcessRoutine(&ug_sample_hold::ProcessAndCountDown);
    ResetSleepCountdown();
}

void ug_sample_hold::Process(int32_t start, int32_t count)
{
    const float* a = audio + start;
    const float* h = hold + start;
    float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
    {
        const bool high = h[i] > 0.0f || std::isnan(h[i]);
        // Starting low, hold 0, 0.8, 0.8, 0, 0.8 with audio 0.1, 0.2, 0.3, 0.4, 0.5 outputs the
        // old value, then 0.2, 0.2, 0.2, 0.5.
        if (high && !holdHigh)
            heldValue = a[i];
        holdHigh = high;
        out[i] = heldValue;
    }
}

void ug_sample_hold::ProcessAndCountDown(int32_t start, int32_t count)
{
    // Constant inputs still need the edge test: a hold input that stepped up to a new constant has
    // its edge on the first sample.
    Process(start, count);
    countDownToSleep(*this, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sample and Hold", 465, 303, &ug_sample_hold::CreateInstance, 0x100);
} // namespace
