#include "engine/ug_adder2.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "moduledb/PinFlags.h"

#include <algorithm>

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
    UPlug* input = plugs.empty() ? nullptr : plugs.back();
    if (!input || input->direction != DR_IN)
        return;
    if (!input->connections.empty())
    {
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
    const bool wasStreaming = !streamingInputs.empty();
    const float previousSum = staticSum;
    Recalculate();
    UPlug* output = GetPlug(0);
    if (!output)
        return;
    if (streamingInputs.empty())
    {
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
    if (staticSum != 0.0f)
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = first[i] + staticSum;
    else
        std::copy(first, first + sampleFrames, out);
    // The others from the last to the second, as the summing order is part of the result.
    for (size_t k = streamingInputs.size(); k-- > 1;)
    {
        const float* in = streamingInputs[k] + bufferOffset;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] += in[i];
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Float Adder2", 155, 32829, &ug_adder2::CreateInstance, 0);
} // namespace
