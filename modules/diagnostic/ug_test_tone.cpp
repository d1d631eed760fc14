/*
 * Produces a steady sine by adding a fixed phase step for each sample, with the step worked out
 * once in Open from the sample rate.
 */
#include "modules/diagnostic/ug_test_tone.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double twoPiKiloHertz = 6283.1853071795858;
} // namespace

ug_test_tone::ug_test_tone()
{
    SetProcessRoutine(&ug_test_tone::Generate);
}

void ug_test_tone::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"Output Signal", &output);
}

int32_t ug_test_tone::Open()
{
    ug_base::Open();
    plugs[0]->TransmitState(clock, ST_RUN);
    angle = 0.0;
    // At 48000 Hz the step is 6283.185 / 48000 = 0.1309 radians, so one cycle takes 48 samples.
    step = twoPiKiloHertz / GetSampleRate();
    return 0;
}

void ug_test_tone::Generate(int32_t bufferOffset, int32_t sampleFrames)
{
    float* out = output + bufferOffset;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        angle += step;
        out[i] = sinf(static_cast<float>(angle)) * 0.5f;
        // Wrapping keeps the angle small, so the conversion to float loses little precision
        // however long the tone runs.
        if (angle > twoPi)
            angle -= twoPi;
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"1 KHz Tone", 480, 150, &ug_test_tone::CreateInstance, 0x100);
} // namespace
