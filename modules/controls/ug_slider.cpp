/*
 * Turns panel values into an audio signal that glides to a new value instead of jumping.
 * OnPlugStateChange scales the value, picks an increment per sample and starts Glide, which adds
 * it until the target is reached. An increment of 0 means steady: Glide then writes the level
 * until the sleep countdown runs out. Open must run first, as it sets the glide rates and the
 * sample pointer.
 */
#include "modules/controls/ug_slider.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>
#include <limits>

void ug_slider::ListPins(InterfaceObjectArray& pins)
{
    ListControlPins(pins);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0x2000000, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Lo Value", DR_IN, DT_FLOAT, L"0", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hi Value", DR_IN, DT_FLOAT, L"10", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, &appearance, L"Appearance", DR_IN, DT_ENUM, L"1",
                       L"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, "
                       L"Small Knob, Small Button, Small Button (Toggle)",
                       0x40000, L"Sets the appearance of the control", nullptr);
    AddInterfaceObject(pins, &showReadout, L"Show Readout", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Adds text readout of value", nullptr);
    AddInterfaceObject(pins, &showTitleOnPanel, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Leaves control's title blank on Control Panel", nullptr);
    AddInterfaceObject(pins, &patchValue, L"patchValue", DR_IN, DT_FLOAT, L"0", L"", 0x10100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"patchValue", DR_OUT, DT_FLOAT, L"", L"", 0x10500, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400, L"", nullptr);
}

int32_t ug_slider::Open()
{
    ug_base::Open();
    outputSamples = GetPlug(signalOutPin)->GetSamplePtr();
    const double x = 1.0 / static_cast<double>(GetSampleRate());
    // A rate is the share of the distance covered per sample, so a glide lasts 1 / rate samples:
    // at 44100 Hz, 661.5 here and 44.1 at the maximum.
    rate = 66.66666666666667 * x; // a 15 ms glide before it speeds up
    maximumRate = 1000.0 * x;     // 1 ms
    return 0;
}

void ug_slider::OnPlugStateChange(int64_t time, UPlug* plug, int32_t)
{
    if (plug->index != patchValuePin)
        return;

    // The output is a tenth of the panel value: 5 becomes 0.5.
    const double b = static_cast<double>(patchValue * 0.1f);
    // The largest double in current marks that no value has arrived yet; the first one is then
    // taken at once, without a glide.
    const bool noValueYet = current == std::numeric_limits<double>::max();
    const bool button = appearance == 4 || appearance == 5 || appearance == 6 || appearance == 8;
    if (button)
    {
        target = b;
        if (noValueYet)
        {
            current = b;
            increment = 0.0;
        }
        else
        {
            rate = 0.25;
            increment = (b - current) * 0.25; // four samples
        }
    }
    else if (noValueYet || std::fabs(b - current) < static_cast<double>(1e-6f))
    {
        current = target = b;
        increment = 0.0;
    }
    else if (b != target)
    {
        // A repeat of the current target does not get here, so a glide under way keeps its
        // increment.
        target = b;
        if (std::fabs(b - current) > 0.45)
        {
            increment = (b - current) * maximumRate;
        }
        else
        {
            // Successive small moves glide faster and faster, down to 1 ms.
            rate = std::min(rate * 1.05, maximumRate);
            // The distance is measured from the present level, so a move made during a glide
            // starts without a step. Growing by 5% a move, rate goes from 15 ms to its 1 ms limit
            // on the 56th small move.
            increment = (b - current) * rate;
        }
    }

    ResetSleepCountdown();
    plugs[signalOutPin]->TransmitState(time, ST_RUN);
    SetProcessRoutine(&ug_slider::Glide);
}

void ug_slider::Glide(int32_t offset, int32_t count)
{
    float* out = outputSamples + offset;
    if (increment == 0.0)
    {
        // With 100 samples to go and spans of 64, this writes 64, then 36, and then sleeps.
        const int32_t n = std::min(count, sleepCountdown);
        std::fill(out, out + std::max(n, 0), static_cast<float>(current));
        sleepCountdown -= n;
        if (sleepCountdown <= 0)
        {
            SetProcessRoutine(&ug_base::SleepIfIdle);
            plugs[signalOutPin]->TransmitState(clock, ST_ONE_OFF);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        current += increment;
        // On arrival the exact target replaces any overshoot. With increment now 0 the second test
        // stays true, so the rest of the span holds the target.
        if ((increment > 0.0 && current >= target) || (increment <= 0.0 && current <= target))
        {
            current = target;
            increment = 0.0;
        }
        out[i] = static_cast<float>(current);
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Slider", 405, 144, &ug_slider::CreateInstance, 0x180);
} // namespace
