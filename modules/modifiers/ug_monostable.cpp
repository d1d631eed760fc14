#include "modules/modifiers/ug_monostable.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/common/LogicLevel.h"
#include "modules/common/SleepCountdown.h"
#include "platform/FloatToInt.h"

#include <algorithm>

void ug_monostable::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Pulse Length (ds)", DR_IN, DT_FSAMPLE, L"0.1", L"", 1, L"10 Volt = 1 Second",
                       &pulseLength);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &signalOut);
}

int32_t ug_monostable::PulseSamples(float samples)
{
    if (!(samples >= 1.0f))
        return 1;
    if (samples >= 2147483647.0f)
        return 2147483647;
    return wb::platform::truncateToInt(samples);
}

int32_t ug_monostable::Open()
{
    SetProcessRoutine(&ug_monostable::Process);
    // The initial 0 V reaches the modules downstream.
    ScheduleCall(clock, [](ug_base* m, EngineEvent*) { m->plugs[2]->TransmitState(m->clock, ST_ONE_OFF); });
    return ug_base::Open();
}

void ug_monostable::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    if (plug != plugs[0])
        return; // "Pulse Length (ds)" is read when a pulse starts
    inputState = static_cast<uint8_t>(state);
    if (state == ST_RUN)
        SetProcessRoutine(&ug_monostable::Process);
    else
        TriggerCheck();
}

void ug_monostable::TriggerCheck()
{
    if (!logicRisingEdge(inputHigh, plugs[0]->GetSampleAtBlockPos()) || outputValue != 0.0f)
        return;

    outputValue = logicHighLevel;
    SetProcessRoutine(&ug_monostable::Process);
    ResetSleepCountdown();
    plugs[2]->TransmitState(clock, ST_ONE_OFF);

    const float samples = std::max(GetSampleRate() * plugs[1]->GetSampleAtBlockPos(), 1.0f);
    pulseEnd = clock + PulseSamples(samples);
    // A pulse longer than a block may outlast the module's sleep countdown: a call ends it.
    if (samples > static_cast<float>(audioMaster->GetBlockSize()))
        ScheduleCall(pulseEnd, [](ug_base* m, EngineEvent*) { static_cast<ug_monostable*>(m)->EndPulse(); });
}

void ug_monostable::EndPulse()
{
    if (pulseEnd != clock)
        return; // a pulse that has already ended
    outputValue = logicLowLevel;
    pulseEnd = noPulse;
    SetProcessRoutine(&ug_monostable::Process);
    ResetSleepCountdown();
    plugs[2]->TransmitState(clock, ST_ONE_OFF);
}

void ug_monostable::Process(int32_t start, int32_t count)
{
    const int64_t spanStart = clock;
    const float* in = signalIn;
    float* out = signalOut;
    int32_t p = start;
    const int32_t end = start + count;
    while (p < end)
    {
        if (clock == pulseEnd)
            EndPulse();

        int32_t stop = end;
        if (pulseEnd != noPulse)
            stop = static_cast<int32_t>(std::min<int64_t>(end, p + (pulseEnd - clock)));

        int32_t q = p;
        while (q < stop && logicInputAfter(inputHigh, in[q]) == inputHigh)
            out[q++] = outputValue;

        const int32_t written = q - p;
        clock += written;
        p = q;
        if (inputState < ST_RUN)
        {
            countDownToSleep(*this, written);
        }
        // The input crosses at this sample: an edge may start a pulse here. The input is then on
        // its new side, so the next pass writes this sample.
        if (q < stop)
            TriggerCheck();
    }
    clock = spanStart; // the block loop advances the clock over the span
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Monostable", 489, 325, &ug_monostable::CreateInstance, 0x100);
} // namespace
