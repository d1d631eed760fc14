/*
 * Runs real modules block by block against generated input and collects what they put out. A test
 * adds and wires modules, calls Start once, then alternates between changing the source's signals
 * and calling Run. Start hands out the audio buffers, so outputs and connections have to exist
 * before it. The fake master's sample clock is the common time base: the source computes its
 * samples from it, and event times are given on it.
 */
#include "SignalRig.h"

#include "core/TextEncoding.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace wbtest
{
UPlug* SignalSource::AddOutput(PinDatatype datatype)
{
    auto* plug = new UPlug(this, DR_OUT, datatype);
    AddPlug(plug);
    plug->CreateBuffer();
    return plug;
}

// Replaces the output's generator with one that plays the old signal before `time` and the level
// from then on. With 0.2 set at sample 100 on a fresh output, sample 99 is 0 and sample 100 is
// 0.2.
void SignalSource::SetLevel(UPlug* output, float level, int64_t time)
{
    std::function<float(int64_t)> before = [](int64_t) { return 0.0f; };
    for (auto it = generators.begin(); it != generators.end(); ++it)
        if (it->output == output)
        {
            before = it->signal;
            generators.erase(it);
            break;
        }
    generators.push_back({output, [before, level, time](int64_t t) { return t < time ? before(t) : level; }});
    output->TransmitState(time, ST_ONE_OFF);
}

// Unlike SetLevel, this drops the old signal outright, and an output keeps at most one generator.
void SignalSource::Stream(UPlug* output, std::function<float(int64_t)> signal)
{
    std::erase_if(generators, [output](const Generator& g) { return g.output == output; });
    generators.push_back({output, std::move(signal)});
    output->TransmitState(audioMaster->GetSampleClock(), ST_RUN);
}

void SignalSource::SendFloat(UPlug* output, float value, int64_t time)
{
    // The send call gets only the time and the plug, so the value has to be stored in the plug
    // first.
    output->Value<float>() = value;
    SendPlugValue(time, output);
}

void SignalSource::SendInt(UPlug* output, int32_t value, int64_t time)
{
    // Enum plugs hold 16 bits, so the value has to be written through the matching type.
    if (output->datatype == DT_ENUM)
        output->Value<int16_t>() = static_cast<int16_t>(value);
    else
        output->Value<int32_t>() = value;
    SendPlugValue(time, output);
}

void SignalSource::SendText(UPlug* output, const std::wstring& value, int64_t time)
{
    output->Value<std::wstring>() = value;
    SendPlugValue(time, output);
}

void SignalSource::Render(int32_t offset, int32_t frames)
{
    const int64_t blockStart = audioMaster->GetBlockStartClock();
    // `i` counts from the start of the block, not from `offset`: with a block start of 128 and an
    // offset of 3, the first sample is computed for time 131.
    for (const auto& g : generators)
        for (int32_t i = offset; i < offset + frames; ++i)
            g.output->GetSamplePtr()[i] = g.signal(blockStart + i);
}

UPlug* Probe::AddInput(PinDatatype datatype)
{
    auto* plug = new UPlug(this, DR_IN, datatype);
    AddPlug(plug);
    plug->CreateBuffer();
    return plug;
}

void Probe::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    // The value is copied at once, because the plug holds only its current one. For audio and text
    // inputs both value fields stay 0, and only time and state tell something.
    ProbeEvent e{time, plug->index, state, 0.0f, 0};
    if (plug->datatype == DT_FLOAT)
        e.floatValue = plug->Value<float>();
    else if (plug->datatype == DT_ENUM)
        e.intValue = plug->Value<int16_t>();
    else if (plug->datatype == DT_INT)
        e.intValue = plug->Value<int32_t>();
    events.push_back(e);
}

std::vector<ProbeEvent> Probe::EventsOf(const UPlug* input) const
{
    std::vector<ProbeEvent> found;
    for (const auto& e : events)
        if (e.input == input->index)
            found.push_back(e);
    return found;
}

SignalRig::SignalRig(int32_t blockFrames, float sampleRate)
    : blockSize(blockFrames), master(blockFrames, sampleRate), container(std::make_unique<ug_container>())
{
    container->audioMaster = &master;
    container->patchManagerContainer = container.get();
    master.RegisterModule(container.get(), 1);
    source = new SignalSource();
    Adopt(source);
    probe = new Probe();
    Adopt(probe);
}

// Members are destroyed in reverse order of declaration, so the container goes while the master it
// points to still exists.
SignalRig::~SignalRig() = default;

// Does not enter the module in `modules`, so Start neither applies its pin defaults nor opens it;
// Add does that for registered types.
void SignalRig::Adopt(ug_base* module)
{
    module->audioMaster = &master;
    module->patchManagerContainer = container.get();
    container->AddUG(module);
    master.RegisterDynamicModule(module);
}

// An unknown type or one without an engine class records a test failure and returns null without
// stopping the test, so the caller has to check before using the result.
ug_base* SignalRig::Add(const std::wstring& typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    if (!type)
    {
        ADD_FAILURE() << "no module type " << wideToUtf8(typeId);
        return nullptr;
    }
    ug_base* module = type->createDspModule();
    if (!module)
    {
        ADD_FAILURE() << "no engine class for " << wideToUtf8(typeId);
        return nullptr;
    }
    Adopt(module);
    module->CreatePlugsFromInfo();
    module->CreateAudioBuffers();
    modules.push_back(module);
    return module;
}

void SignalRig::Connect(UPlug* from, UPlug* to)
{
    from->owner->Connect(from, to);
}

// Each call adds a new probe input, so EventsOf can tell watched outputs apart by its index.
UPlug* SignalRig::Watch(UPlug* output)
{
    UPlug* input = probe->AddInput(static_cast<PinDatatype>(output->datatype));
    Connect(output, input);
    return input;
}

float* SignalRig::NewBuffer(float fill)
{
    // Room for the vectors of four that some modules write past a block's end.
    const int32_t length = std::max(4, (blockSize + 3) & ~3);
    buffers.push_back(std::make_unique<float[]>(length));
    std::fill(buffers.back().get(), buffers.back().get() + length, fill);
    return buffers.back().get();
}

// Pin defaults come first, and all buffers are assigned before any module opens.
void SignalRig::Start()
{
    for (auto* module : modules)
        module->ApplyPinDefaults();
    for (auto* plug : master.audioOutputs)
        plug->SetBufferForAll(NewBuffer(0.0f));
    for (auto& [plug, value] : master.constantOutputs)
        plug->SetBufferForAll(NewBuffer(value));

    if (container->defaultSetter)
        container->defaultSetter->Open();
    source->Open();
    for (auto* module : modules)
        module->Open();
    probe->Open();
}

// Without an output the engine still advances, but the result is empty.
std::vector<float> SignalRig::Run(int32_t samples, UPlug* output)
{
    std::vector<UPlug*> outputs;
    if (output)
        outputs.push_back(output);
    auto all = Run(samples, outputs);
    return output ? all.front() : std::vector<float>{};
}

std::vector<std::vector<float>> SignalRig::Run(int32_t samples, const std::vector<UPlug*>& outputs)
{
    std::vector<std::vector<float>> captured(outputs.size());
    // Whole blocks only: 100 samples at a block size of 64 run two blocks and return 128. Samples
    // are copied after each block because the next one reuses the buffers.
    for (int32_t done = 0; done < samples; done += blockSize)
    {
        master.RunBlock(blockSize);
        for (size_t k = 0; k < outputs.size(); ++k)
        {
            const float* samplesOut = outputs[k]->GetSamplePtr();
            captured[k].insert(captured[k].end(), samplesOut, samplesOut + blockSize);
        }
    }
    return captured;
}
} // namespace wbtest
