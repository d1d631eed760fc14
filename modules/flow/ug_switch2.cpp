/*
 * Copies one chosen input to a single output and keeps the output's reported state in step with
 * it. Each input's latest state is remembered, selected or not, so a change of choice can report
 * the right state at once. SelectInput settles the index and plug, then ChooseProcess reads that
 * index to install a plain copy for a running input or a copy that counts down to sleep; with no
 * inputs the output is filled with zeros.
 */
#include "modules/flow/ug_switch2.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"
#include "modules/flow/SwitchHint.h"

#include <algorithm>
#include <cstring>

ug_switch2::ug_switch2()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&ug_switch2::Copy);
}

void ug_switch2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, switchChoiceHint, nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, nullptr, L"Spare Input", DR_IN, DT_FSAMPLE, L"", L"", 588, L"", nullptr);
}

int32_t ug_switch2::Open()
{
    ug_base::Open();
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    inputCount = std::max(static_cast<int32_t>(plugs.size()) - 2, 0);
    // Inputs count as static until their first state event arrives.
    inputStates.assign(static_cast<size_t>(inputCount), ST_STATIC);
    SelectInput();
    return 0;
}

void ug_switch2::SelectInput()
{
    // A choice outside the list selects the nearest end.
    selectedIndex = static_cast<int16_t>(std::clamp<int32_t>(choice, 0, std::max(inputCount - 1, 0)));
    // The index is 0 here although no input exists, so it must not be used for a lookup.
    if (inputCount < 1)
    {
        plugs[1]->TransmitState(clock, ST_ONE_OFF);
        return;
    }
    // With three inputs, a choice of 7 gives index 2, which is plug 4.
    selectedInput = plugs[static_cast<size_t>(selectedIndex) + 2];
    // Switching can change the output even when the new input is static, so the reported state is
    // raised to at least a one-off change.
    plugs[1]->TransmitState(clock, std::max<uint8_t>(inputStates[static_cast<size_t>(selectedIndex)], ST_ONE_OFF));
}

void ug_switch2::ChooseProcess()
{
    if (inputCount < 1)
    {
        SetProcessRoutine(&ug_switch2::Silence);
        return;
    }
    if (inputStates[static_cast<size_t>(selectedIndex)] == ST_RUN)
    {
        SetProcessRoutine(&ug_switch2::Copy);
        return;
    }
    SetProcessRoutine(&ug_switch2::CopyAndCountDown);
    ResetSleepCountdown();
}

void ug_switch2::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    if (plug == plugs[0])
    {
        if (inputCount < 1)
        {
            SetProcessRoutine(&ug_switch2::Silence);
            return;
        }
        SelectInput();
        ChooseProcess();
        return;
    }
    // The output, plug 1, gives -1 here and is ignored.
    const int32_t k = plug->index - 2;
    if (k < 0 || k >= inputCount)
        return;
    inputStates[static_cast<size_t>(k)] = static_cast<uint8_t>(state);
    if (k != selectedIndex)
        return;
    // The selection has not moved, so the state is passed on as it is, static included.
    plugs[1]->TransmitState(clock, static_cast<uint8_t>(state));
    ChooseProcess();
}

void ug_switch2::Copy(int32_t start, int32_t count)
{
    // No plug is selected when there are no inputs.
    if (selectedInput)
        std::memcpy(output + start, selectedInput->GetSamplePtr() + start, sizeof(float) * static_cast<size_t>(count));
}

void ug_switch2::CopyAndCountDown(int32_t start, int32_t count)
{
    Copy(start, count);
    countDownToSleep(*this, count);
}

void ug_switch2::Silence(int32_t start, int32_t count)
{
    std::fill(output + start, output + start + count, 0.0f);
    countDownToSleep(*this, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Switch (Many->1)", 439, 239, &ug_switch2::CreateInstance, 0x100);
} // namespace
