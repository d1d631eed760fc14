/*
 * Routes one input to a chosen output by copying samples, and writes zeros to the outputs it
 * leaves. Pin events do the deciding: OnPlugStateChange picks the output, tells downstream plugs
 * what to expect and installs one of three process routines. Those routines share
 * silenceCountdowns, one counter per output, which says how many samples of zeros that output is
 * still owed. Open must run before the first event, because it sizes the counters and finds the
 * output count.
 */
#include "modules/flow/ug_switch.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"
#include "modules/flow/SwitchHint.h"

#include <algorithm>
#include <cstring>

ug_switch::ug_switch()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&ug_switch::Copy);
}

void ug_switch::ListPins(InterfaceObjectArray& pins)
{
    // The order here fixes the plug numbers used below: 0 is the choice, 1 the input, and outputs
    // start at 2.
    AddInterfaceObject(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, switchChoiceHint, nullptr);
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Spare Output", DR_OUT, DT_FSAMPLE, L"", L"", 76, L"", nullptr);
}

int32_t ug_switch::Open()
{
    ug_base::Open();
    outputCount = std::max(static_cast<int32_t>(plugs.size()) - 2, 0);
    // Each output starts owing one block of zeros, so those not chosen are cleared at the start.
    silenceCountdowns.assign(static_cast<size_t>(outputCount), audioMaster->GetBlockSize());
    return 0;
}

void ug_switch::Resume()
{
    ug_base::Resume();
    // Only unfinished countdowns restart with a full block; finished ones and the -1 of a running
    // selected output stay as they are.
    for (int32_t& countdown : silenceCountdowns)
        if (countdown > 0)
            countdown = audioMaster->GetBlockSize();
}

void ug_switch::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    const int32_t blockSize = audioMaster->GetBlockSize();
    // The index stays -1 until an output has been selected, so the first event makes a selection
    // whichever plug it comes from.
    const bool firstEvent = selectedIndex < 0;
    if (firstEvent)
        for (int32_t k = 0; k < outputCount; ++k)
            if (k != choice)
                plugs[static_cast<size_t>(k) + 2]->TransmitState(clock, ST_ONE_OFF);

    if ((plug == plugs[0] || firstEvent) && outputCount > 0)
    {
        if (selectedOutput)
        {
            // The output being left now owes a full block of zeros. If the same output is chosen
            // again, its counter is overwritten further down.
            silenceCountdowns[static_cast<size_t>(selectedIndex) - 2] = blockSize;
            selectedOutput->TransmitState(clock, ST_ONE_OFF);
        }
        // A choice outside the list selects the nearest end.
        const int32_t k = std::clamp<int32_t>(choice, 0, outputCount - 1);
        selectedIndex = k + 2;
        selectedOutput = plugs[static_cast<size_t>(selectedIndex)];
        uint8_t reported = inputState;
        // A static input still makes the newly selected output change, from zeros to the input's
        // value, so a one-off change is reported instead.
        if (reported == ST_STATIC)
            reported = ST_ONE_OFF;
        selectedOutput->TransmitState(clock, reported);
        ResetSleepCountdown();
    }

    if (plug == plugs[1])
    {
        inputState = static_cast<uint8_t>(state);
        if (selectedOutput)
            selectedOutput->TransmitState(clock, inputState);
    }

    // With no outputs selectedIndex is still -1, and the counter lookup below would index out of
    // range.
    if (outputCount == 0)
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        return;
    }

    int32_t& selectedCountdown = silenceCountdowns[static_cast<size_t>(selectedIndex) - 2];
    if (inputState == ST_RUN)
    {
        // A negative counter keeps the running output out of the search for outputs still owed
        // zeros.
        selectedCountdown = -1;
        const bool silencing =
            std::any_of(silenceCountdowns.begin(), silenceCountdowns.end(), [](int32_t c) { return c > 0; });
        if (silencing)
            SetProcessRoutine(&ug_switch::SilenceAndCopy);
        else
            SetProcessRoutine(&ug_switch::Copy);
        return;
    }
    selectedCountdown = blockSize;
    SetProcessRoutine(&ug_switch::SilenceCopyAndCountDown);
    ResetSleepCountdown();
}

void ug_switch::Copy(int32_t start, int32_t count)
{
    if (selectedOutput)
        std::memcpy(selectedOutput->GetSamplePtr() + start, input + start, sizeof(float) * static_cast<size_t>(count));
}

void ug_switch::SilenceAndCopy(int32_t start, int32_t count)
{
    bool silencing = false;
    for (int32_t k = outputCount - 1; k >= 0; --k)
    {
        int32_t& countdown = silenceCountdowns[static_cast<size_t>(k)];
        if (countdown <= 0 || k == choice)
            continue;
        float* samples = plugs[static_cast<size_t>(k) + 2]->GetSamplePtr();
        std::fill(samples + start, samples + start + count, 0.0f);
        // This may go below zero, which also counts as finished. With a block of 64, spans of 40
        // and 24 take it from 64 to 24 to 0.
        countdown -= count;
        silencing |= countdown >= 1;
    }
    // SilenceCopyAndCountDown also calls this method, and its routine must stay installed to keep
    // counting towards sleep, so only the plain variant is swapped out.
    if (!silencing && processRoutine == static_cast<ProcessRoutine>(&ug_switch::SilenceAndCopy))
        SetProcessRoutine(&ug_switch::Copy);
    // Copying comes last, so the input's samples replace any zeros just written to the selected
    // output.
    Copy(start, count);
}

void ug_switch::SilenceCopyAndCountDown(int32_t start, int32_t count)
{
    SilenceAndCopy(start, count);
    countDownToSleep(*this, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Switch (1->Many)", 438, 239, &ug_switch::CreateInstance, 0x100);
} // namespace
