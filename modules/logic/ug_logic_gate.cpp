/*
 * Computes a logic function over the inputs and writes its level to the output sample by sample.
 * ProcessInputs feeds the samples to inputBits and, on a flip, calls UpdateOutput, which asks the
 * member's Evaluate and reports downstream only when the level changes. Input states kept by
 * OnPlugStateChange decide whether the sleep countdown may run.
 */
#include "modules/logic/ug_logic_gate.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"

#include <algorithm>

ug_logic_gate::ug_logic_gate()
{
    SetProcessRoutine(&ug_logic_gate::ProcessInputs);
}

void ug_logic_gate::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"", L"", 73, L"", nullptr);
}

int32_t ug_logic_gate::Open()
{
    // Plug 0 is the output, so the rest are inputs.
    inputCount = static_cast<int32_t>(plugs.size()) - 1;
    inputBits.Resize(inputCount);
    inputStates.assign(static_cast<size_t>(std::max(inputCount, 0)), ST_ONE_OFF);
    inputPointers.assign(inputStates.size(), nullptr);
    ug_base::Open();
    // The initial result goes downstream at the start (the output value is still unsent).
    ScheduleCall(clock, [](ug_base* m, EngineEvent*) { static_cast<ug_logic_gate*>(m)->UpdateOutput(m->clock); });
    return 0;
}

void ug_logic_gate::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    const int32_t k = plug->index - 1;
    if (k < 0 || k >= inputCount)
        return;
    // A one-off change of another input was consumed by now.
    for (uint8_t& s : inputStates)
        if (s == ST_ONE_OFF)
            s = ST_STATIC;
    inputStates[static_cast<size_t>(k)] = static_cast<uint8_t>(state);
    // One streaming input is enough to keep the gate awake, whatever state the others report.
    highestInputState = *std::max_element(inputStates.begin(), inputStates.end());
    SetProcessRoutine(&ug_logic_gate::ProcessInputs);
}

void ug_logic_gate::UpdateOutput(int64_t time)
{
    const float candidate = Evaluate() ? logicHighLevel : logicLowLevel;
    // Exact comparison works because outputValue holds only one of the two levels or its unsent
    // start value.
    if (candidate == outputValue)
        return;
    outputValue = candidate;
    plugs[0]->TransmitState(time, ST_ONE_OFF);
    ResetSleepCountdown();
    SetProcessRoutine(&ug_logic_gate::ProcessInputs);
}

void ug_logic_gate::ProcessInputs(int32_t start, int32_t count)
{
    for (int32_t k = 0; k < inputCount; ++k)
        inputPointers[static_cast<size_t>(k)] = plugs[static_cast<size_t>(k) + 1]->GetSamplePtr() + start;

    float* out = output + start;
    int32_t counted = count; // samples from the last output evaluation to the span's end
    for (int32_t i = 0; i < count; ++i)
    {
        // Each input is updated even after a flip is found; stopping early would leave later
        // inputs with stale levels for CountHigh.
        bool flipped = false;
        for (int32_t k = 0; k < inputCount; ++k)
            flipped |= inputBits.Update(k, inputPointers[static_cast<size_t>(k)][i]);
        if (flipped)
        {
            // One evaluation however many inputs flipped on this sample.
            UpdateOutput(clock + i);
            // Samples before the flip do not count towards sleep: with 64 samples and a flip at
            // 10, 54 are counted.
            counted = count - i;
        }
        out[i] = outputValue;
    }

    if (highestInputState < ST_RUN)
    {
        countDownToSleep(*this, counted);
    }
}

bool ug_logic_AND::Evaluate()
{
    // With three inputs and two high, AND is false and NAND true.
    return inputBits.CountHigh() == inputCount;
}

bool ug_logic_NAND::Evaluate()
{
    return inputBits.CountHigh() < inputCount;
}

bool ug_logic_OR::Evaluate()
{
    return inputBits.CountHigh() > 0;
}

bool ug_logic_NOR::Evaluate()
{
    return inputBits.CountHigh() == 0;
}

bool ug_logic_XOR::Evaluate()
{
    // True for an odd number of high inputs: three high give true, two give false.
    return (inputBits.CountHigh() & 1) != 0;
}

namespace
{
[[maybe_unused]] const RegisterOutcome andRegistered =
    registerModuleLegacy(L"AND Gate", 452, 325, &ug_logic_AND::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome nandRegistered =
    registerModuleLegacy(L"NAND Gate", 455, 325, &ug_logic_NAND::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome orRegistered =
    registerModuleLegacy(L"OR Gate", 453, 325, &ug_logic_OR::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome norRegistered =
    registerModuleLegacy(L"NOR Gate", 357, 325, &ug_logic_NOR::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome xorRegistered =
    registerModuleLegacy(L"XOR Gate", 454, 325, &ug_logic_XOR::CreateInstance, 0x100);
} // namespace
