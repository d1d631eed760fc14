/*
 * Each float arriving becomes a new target for an output ramp, which Render advances until it
 * settles and the module sleeps again. Open must bind the ramp to the output plug before any
 * target is set.
 */
#include "modules/conversion/ug_float_to_volts.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "moduledb/ModuleRegistry.h"

ug_float_to_volts::ug_float_to_volts()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

// Inputs are bound to members so that OnPlugStateChange finds the current value and smoothing mode
// there.
void ug_float_to_volts::AssignPlugVariable(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case pinSmoothing:
        plug->valuePtr = &smoothing;
        break;
    case pinFloatIn:
        plug->valuePtr = &floatIn;
        break;
    default:
        break; // the ramp writes "Volts Out" itself
    }
}

int32_t ug_float_to_volts::Open()
{
    ug_base::Open();
    ramp.Bind(GetPlug(pinVoltsOut));
    ramp.hold = audioMaster->GetBlockSize();
    // Unsettled at 0 without announcing anything: the first value then always moves the output.
    ramp.target = 1.0f;
    ramp.SetTarget(0, 0.0f, 0);
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return 0;
}

void ug_float_to_volts::Resume()
{
    ug_base::Resume();
    if (ramp.hold > 0)
        ramp.hold = audioMaster->GetBlockSize();
}

void ug_float_to_volts::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != pinFloatIn)
        return;

    int32_t steps = 0;
    // Mode 1 spreads the move over 4 samples; mode 2 at 48000 Hz takes 48000 / 32 = 1500. Other
    // modes jump.
    if (time != 0) // the engine's first value is taken at once
    {
        if (smoothing == 1)
            steps = 4;
        else if (smoothing == 2)
            steps = static_cast<int32_t>(GetSampleRate()) / 32;
    }
    // A float of 5 becomes the sample level 0.5.
    ramp.SetTarget(time, floatIn * 0.1f, steps);
    SetProcessRoutine(&ug_float_to_volts::Render);
}

void ug_float_to_volts::Render(int32_t bufferOffset, int32_t sampleFrames)
{
    // Once the ramp is finished, the same samples are passed to the idle routine.
    if (!ramp.Process(bufferOffset, sampleFrames, audioMaster->GetBlockSize()))
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        SleepIfIdle(bufferOffset, sampleFrames);
    }
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"FloatToVolts", &ug_float_to_volts::CreateInstance);
} // namespace
