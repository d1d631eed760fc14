/*
 * Runs clocked counters and a shift register whose outputs change at the exact sample of an input
 * flip. Open sorts the plugs and prepares one ramp per output; from then on each input state
 * change picks the process routine. While some input streams, ProcessStreamingInputs splits the
 * span at the flips; otherwise the member evaluates once per state change. Members work at the
 * sample `clock` stands on, so it must be set before OnInputsChanged is called.
 */
#include "modules/logic/ug_logic_complex.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"

#include <initializer_list>
#include <string>

namespace
{
void addInputs(InterfaceObjectArray& pins, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        AddInterfaceObject(pins, nullptr, name, DR_IN, DT_FSAMPLE, L"", L"", 1, L"", nullptr);
}

// "B0", "B1", ... as many as asked.
void addBitOutputs(InterfaceObjectArray& pins, int count)
{
    for (int i = 0; i < count; ++i)
        AddInterfaceObject(pins, nullptr, L"B" + std::to_wstring(i), DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}
} // namespace

ug_logic_complex::ug_logic_complex()
{
    SetProcessRoutine(&ug_logic_complex::RenderOutputs);
}

int32_t ug_logic_complex::Open()
{
    inputPlugs.clear();
    std::vector<UPlug*> outputs;
    for (UPlug* plug : plugs)
        (plug->direction == DR_IN ? inputPlugs : outputs).push_back(plug);
    inputCount = static_cast<int32_t>(inputPlugs.size());
    outputCount = static_cast<int32_t>(outputs.size());
    inputBits.Resize(inputCount);
    inputPointers.assign(inputPlugs.size(), nullptr);

    // Each output reports its initial 0 V once and holds it for a block.
    outputRamps.assign(outputs.size(), OutputRamp{});
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        OutputRamp& ramp = outputRamps[i];
        ramp.curve = OutputRamp::step;
        ramp.rampLength = 4;
        ramp.value = 0.0f;
        ramp.target = 0.0f;
        ramp.Bind(outputs[i]);
        ramp.settled = false;
        ramp.hold = audioMaster->GetBlockSize();
    }
    return ug_base::Open();
}

void ug_logic_complex::OnPlugStateChange(int64_t /*time*/, UPlug* /*plug*/, int32_t /*state*/)
{
    Wake();
    anyInputStreaming = false;
    for (const UPlug* input : inputPlugs)
        anyInputStreaming |= input->streamingState == ST_RUN;
    // While an input streams, the sample loop finds the flips itself; without one, the event is
    // the moment of change and the member evaluates at once.
    if (anyInputStreaming)
    {
        SetProcessRoutine(&ug_logic_complex::ProcessStreamingInputs);
        return;
    }
    SetProcessRoutine(&ug_logic_complex::RenderOutputs);
    OnInputsChanged();
}

void ug_logic_complex::SetOutput(int32_t i, bool high)
{
    if (i >= 0 && i < outputCount)
        outputRamps[static_cast<size_t>(i)].SetTarget(clock, high ? logicHighLevel : logicLowLevel,
                                                      outputRamps[static_cast<size_t>(i)].rampLength);
}

// `high` carries the level between calls, so each input needs its own flag. An absent plug gives
// no edge and leaves the flag alone.
bool ug_logic_complex::RisingEdge(int32_t index, bool& high)
{
    UPlug* input = GetPlug(index);
    return input && logicRisingEdge(high, input->GetSampleAtBlockPos());
}

void ug_logic_complex::RenderOutputs(int32_t start, int32_t count)
{
    const int32_t blockSize = audioMaster->GetBlockSize();
    bool active = false;
    // `|=` still calls Process once a ramp is active; a short-circuiting `||` would leave later
    // outputs unrendered.
    for (OutputRamp& ramp : outputRamps)
        active |= ramp.Process(start, count, blockSize);
    if (!active && !anyInputStreaming)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_logic_complex::ProcessStreamingInputs(int32_t start, int32_t count)
{
    const int64_t spanStart = clock;
    for (size_t k = 0; k < inputPlugs.size(); ++k)
        inputPointers[k] = inputPlugs[k]->GetSamplePtr() + start;

    int32_t rendered = 0; // samples of the span already rendered
    for (int32_t i = 0; i < count; ++i)
    {
        bool flipped = false;
        // inputBits only tells when to look: the members keep their own levels and decide what
        // counts as an edge.
        for (int32_t k = 0; k < inputCount; ++k)
            flipped |= inputBits.Update(k, inputPointers[static_cast<size_t>(k)][i]);
        if (!flipped)
            continue;
        // Samples before the flip still belong to the old targets. In a span of 64 with one flip
        // at 10, this renders 10 samples and the call after the loop the other 54.
        if (i > rendered)
        {
            clock = spanStart + rendered;
            RenderOutputs(start + rendered, i - rendered);
            rendered = i;
        }
        clock = spanStart + i;
        OnInputsChanged();
    }
    clock = spanStart + rendered;
    RenderOutputs(start + rendered, count - rendered);
    clock = spanStart; // the block loop advances the clock over the span
}

// ---------------------------------------------------------------------------------------------
// Members

void ug_logic_Bin_Count::OnInputsChanged()
{
    const uint32_t old = count;
    if (RisingEdge(1, resetHigh))
        count = 0;
    // Reset is read first, so it wins over a clock edge on the same sample. RisingEdge stands left
    // of && so that clockHigh follows the input even when the edge is not counted.
    if (RisingEdge(0, clockHigh) && !resetHigh && clock > 0)
        count = count + 1u;
    // Only changed bits are sent: from 3 to 4, 3 ^ 4 is 7, so B0 and B1 go low and B2 goes high.
    for (int32_t i = 0; i < 8; ++i)
        if (((old ^ count) >> i) & 1u)
            SetOutput(i, ((count >> i) & 1u) != 0);
}

void ug_logic_shift::OnInputsChanged()
{
    const uint32_t old = shiftRegister;
    if (RisingEdge(2, resetHigh))
        shiftRegister = 0;
    // Data is read before the clock, so a level arriving on the clock's own sample is the one
    // shifted in.
    RisingEdge(1, dataHigh);
    // A clock edge shifts even while "Reset" is high.
    if (RisingEdge(0, clockHigh))
        shiftRegister = (shiftRegister << 1) | (dataHigh ? 1u : 0u);
    for (int32_t i = 0; i < outputCount; ++i)
        if (((old ^ shiftRegister) >> i) & 1u)
            SetOutput(i, ((shiftRegister >> i) & 1u) != 0);
}

int32_t ug_logic_counter::Open()
{
    ug_logic_complex::Open();
    // Two plugs are inputs and the rest outputs, so the decade's 12 plugs give 10 steps. The first
    // output is raised here, once the base has built the ramps, because OnInputsChanged sends only
    // when the step changes.
    stepCount = static_cast<int32_t>(plugs.size()) - 2;
    if (stepCount > 0)
        SetOutput(0, true);
    return 0;
}

void ug_logic_counter::OnInputsChanged()
{
    const int32_t old = currentStep;
    if (RisingEdge(1, resetHigh))
        currentStep = 0;
    // With 10 steps, an edge at step 9 makes 10 and wraps to 0. With one step it wraps straight
    // back and the output stays high.
    if (RisingEdge(0, clockHigh) && !resetHigh && CountsEdgeNow())
        if (++currentStep >= stepCount)
            currentStep = 0;
    if (currentStep == old)
        return;
    SetOutput(old, false);
    SetOutput(currentStep, true);
}

// ---------------------------------------------------------------------------------------------
// Pins and registration

void ug_logic_Bin_Count::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    addBitOutputs(pins, 8);
}

void ug_logic_shift::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Input", L"Reset"});
    addBitOutputs(pins, 10);
}

// The number of steps is not fixed here: Open takes it from the plugs present.
void ug_logic_counter::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 8, L"", nullptr);
}

void ug_logic_decade::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    addBitOutputs(pins, 10);
}

namespace
{
[[maybe_unused]] const RegisterOutcome binaryCounterRegistered =
    registerModuleLegacy(L"Binary Counter", 482, 325, &ug_logic_Bin_Count::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome shiftRegisterRegistered =
    registerModuleLegacy(L"Shift Register", 485, 325, &ug_logic_shift::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome decadeCounterRegistered =
    registerModuleLegacy(L"Decade Counter", 483, 32829, &ug_logic_decade::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome stepCounterRegistered =
    registerModuleLegacy(L"Step Counter", 493, 32829, &ug_logic_counter::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome stepCounter2Registered =
    registerModuleLegacy(L"Step Counter2", 525, 325, &ug_logic_counter2::CreateInstance, 0x100);
} // namespace
