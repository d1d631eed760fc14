#include "modules/random/ug_random.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "platform/Random.h"

namespace
{
// The float nearest to 1 / 32767: a draw of 32767 gives 10 V.
constexpr float drawScale = 3.0518509e-5f;
} // namespace

ug_random::ug_random()
{
    ramp.value = 0.0f;
    ramp.rampLength = 4;
    ramp.curve = OutputRamp::linear;
    ramp.hold = 0;
    ramp.settled = true;
    ramp.target = 0.0f;
}

void ug_random::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &trigger, L"Trigger in", DR_IN, DT_BOOL, L"1", L"", 1, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

int32_t ug_random::Open()
{
    ug_base::Open();
    ramp.Bind(plugs[1]);
    ramp.hold = audioMaster->GetBlockSize();
    // Unsettled at 0 without announcing anything, so the first render writes 0 V.
    ramp.target = 1.0f;
    ramp.SetTarget(0, 0.0f, 0);
    SetProcessRoutine(&ug_random::Render);
    return 0;
}

void ug_random::Resume()
{
    ug_base::Resume();
    if (ramp.hold > 0)
        ramp.hold = audioMaster->GetBlockSize();
}

void ug_random::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    // Every trigger that turns true draws, and so does any event at the engine's first sample.
    if (!trigger && time != 0)
        return;
    const int r = wbRand();
    ramp.SetTarget(clock, static_cast<float>(r) * drawScale, 1);
    SetProcessRoutine(&ug_random::Render);
}

void ug_random::Render(int32_t start, int32_t count)
{
    if (ramp.Process(start, count, audioMaster->GetBlockSize()))
        return;
    SetProcessRoutine(&ug_base::SleepIfIdle);
    SleepIfIdle(start, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"random", 148, 144, &ug_random::CreateInstance, 0x100);
} // namespace
