/*
 * Adds the audio of several inputs into one output, doing only the work their states call for. A
 * change on an input reaches OnPlugStateChange, which has Recalculate sort the inputs into
 * streaming buffers and one static sum, then picks the routine that renders from there on. While
 * an input streams, ProcessStreaming adds the buffers sample by sample. Otherwise ProcessStatic
 * fills the output until a countdown ends, then hands over to SleepIfIdle.
 */
#include "engine/ug_adder2.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <cstdint>
#include <xmmintrin.h>

ug_adder2::ug_adder2()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_adder2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"0", L"",
                       pinflag::isAdderInputPin | pinflag::linearInput, L"", nullptr);
}

void ug_adder2::ConnectInput(UPlug* from)
{
    // Only the last plug is considered for the new wire; without plugs, or when the last one is
    // not an input, the source stays unwired.
    UPlug* input = plugs.empty() ? nullptr : plugs.back();
    if (!input || input->direction != DR_IN)
        return;
    if (!input->connections.empty())
    {
        // The copy goes to the end of the list, so the output stays plug 0, where the process
        // routines look for it.
        input = new UPlug(this, *input);
        AddPlug(input);
        input->CreateBuffer();
    }
    Connect(from, input);
}

int32_t ug_adder2::Open()
{
    ug_base::Open();
    streamingInputs.reserve(plugs.size()); // no allocation on the audio thread later
    return 0;
}

void ug_adder2::Recalculate()
{
    streamingInputs.clear();
    float sum = 0.0f;
    // Plug 0 is the output. An input not in ST_RUN, or without a buffer, counts with its value at
    // the current block position.
    for (size_t i = 1; i < plugs.size(); ++i)
    {
        UPlug* input = plugs[i];
        if (input->direction != DR_IN || input->datatype != DT_FSAMPLE)
            continue;
        if (input->streamingState == ST_RUN && input->GetSamplePtr())
            streamingInputs.push_back(input->GetSamplePtr());
        else
            sum += input->GetSampleAtBlockPos();
    }
    staticSum = sum;
}

void ug_adder2::OnPlugStateChange(int64_t time, UPlug* /*plug*/, int32_t /*state*/)
{
    // Both values must be taken before Recalculate overwrites them.
    const bool wasStreaming = !streamingInputs.empty();
    const float previousSum = staticSum;
    Recalculate();
    UPlug* output = GetPlug(0);
    if (!output)
        return;
    if (streamingInputs.empty())
    {
        // Static before and after with an equal sum: the output does not change, so nothing is
        // sent and the current routine stays.
        if (!wasStreaming && staticSum == previousSum)
            return;
        ResetSleepCountdown();
        SetProcessRoutine(&ug_adder2::ProcessStatic);
        output->TransmitState(time, ST_ONE_OFF);
        return;
    }
    SetProcessRoutine(&ug_adder2::ProcessStreaming);
    output->TransmitState(time, ST_RUN);
}

void ug_adder2::ProcessStatic(int32_t bufferOffset, int32_t sampleFrames)
{
    if (float* out = GetPlug(0)->GetSamplePtr())
        std::fill(out + bufferOffset, out + bufferOffset + sampleFrames, staticSum);
    // The countdown starts at one block, so the whole buffer gets the sum before the module
    // sleeps. With blocks of 96 and a change at frame 32, the remaining 64 frames leave 32, and
    // the next block ends it.
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_adder2::ProcessStreaming(int32_t bufferOffset, int32_t sampleFrames)
{
    float* out = GetPlug(0)->GetSamplePtr();
    if (!out || streamingInputs.empty())
        return;
    out += bufferOffset;
    const float* first = streamingInputs.front() + bufferOffset;

    // Sixteen samples at a time held in registers while every input is added, each sample summed
    // as below. Not when an input shares the output's buffer: it would be read before its samples
    // were overwritten.
    int32_t i = 0;
    // On overlap i stays 0, and the loops below do the whole span.
    if (!OutputSharesAnInput(out, sampleFrames, bufferOffset))
        i = SumInRegisters(out, bufferOffset, sampleFrames);

    if (staticSum != 0.0f)
        for (int32_t j = i; j < sampleFrames; ++j)
            out[j] = first[j] + staticSum;
    else
        std::copy(first + i, first + sampleFrames, out + i);
    // The others from the last to the second, as the summing order is part of the result.
    for (size_t k = streamingInputs.size(); k-- > 1;)
    {
        // Inputs a, b, c give ((a + staticSum) + c) + b, in SumInRegisters too; another order
        // could round differently.
        const float* in = streamingInputs[k] + bufferOffset;
        for (int32_t j = i; j < sampleFrames; ++j)
            out[j] += in[j];
    }
}

bool ug_adder2::OutputSharesAnInput(const float* out, int32_t sampleFrames, int32_t bufferOffset) const
{
    const auto outStart = reinterpret_cast<uintptr_t>(out);
    const auto outEnd = reinterpret_cast<uintptr_t>(out + sampleFrames);
    for (const float* input : streamingInputs)
    {
        const auto start = reinterpret_cast<uintptr_t>(input + bufferOffset);
        const auto end = reinterpret_cast<uintptr_t>(input + bufferOffset + sampleFrames);
        if (start < outEnd && outStart < end)
            return true;
    }
    return false;
}

int32_t ug_adder2::SumInRegisters(float* out, int32_t bufferOffset, int32_t sampleFrames) const
{
    const float* first = streamingInputs.front() + bufferOffset;
    const size_t count = streamingInputs.size();
    const __m128 staticPart = _mm_set1_ps(staticSum);
    const bool addStatic = staticSum != 0.0f;
    int32_t i = 0;
    // Of 70 frames, 64 are done here; the returned 64 is where ProcessStreaming continues with the
    // last 6.
    for (; i + 16 <= sampleFrames; i += 16)
    {
        __m128 sum[4];
        for (int v = 0; v < 4; ++v)
        {
            sum[v] = _mm_loadu_ps(first + i + 4 * v);
            if (addStatic)
                sum[v] = _mm_add_ps(sum[v], staticPart);
        }
        for (size_t k = count; k-- > 1;)
        {
            const float* in = streamingInputs[k] + bufferOffset + i;
            for (int v = 0; v < 4; ++v)
                sum[v] = _mm_add_ps(sum[v], _mm_loadu_ps(in + 4 * v));
        }
        for (int v = 0; v < 4; ++v)
            _mm_storeu_ps(out + i + 4 * v, sum[v]);
    }
    return i;
}

namespace
{
[[maybe_unused]] const RegisterOutcome adderRegistered =
    registerModuleLegacy(L"Float Adder2", 155, 32829, &ug_adder2::CreateInstance, 0);
} // namespace
