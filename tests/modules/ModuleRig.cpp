/*
 * Runs one module between two helper modules on a fake master: the driver's plugs feed its
 * non-MIDI inputs, the sink's plugs receive the outputs that were wired. Setters store a value or
 * an audio segment and, once the rig is open, also announce the change at its sample time.
 * RunOutputs fills the audio inputs from the segments, runs a block and copies the output buffers,
 * until enough samples are there. Outputs are wired after construction and before Open; runs and
 * timed changes follow it.
 */
#include "ModuleRig.h"

#include "core/TextEncoding.h"
#include "engine/EngineEvent.h"
#include "engine/WbAudioMaster.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace wbtest
{
// Owns the source plugs for the inputs. It is not registered with the master, since the rig itself
// writes the plugs' values and buffers.
class ModuleRig::Driver : public ug_base
{
public:
    ug_base* Create() override { return new Driver(); }
};

// Records what arrives on the wired outputs. Its plug i belongs to the module pin in sources[i],
// so both lists must grow together, as ConnectOutput does.
class ModuleRig::Sink : public ug_base
{
public:
    explicit Sink(ModuleRig& owner) : rig(owner) {}
    ug_base* Create() override { return nullptr; }
    void HandleEvent(EngineEvent* e) override
    {
        if (e->eventType != UET_EVENT_MIDI)
        {
            ug_base::HandleEvent(e);
            return;
        }
        // For a MIDI event parm1 is the sink's plug index and parm2 the byte count. The bytes are
        // copied, so the record does not depend on the event.
        const auto* bytes = static_cast<const uint8_t*>(e->Data());
        rig.sinkMidi.push_back({e->time, sources.at(e->parm1), std::vector<uint8_t>(bytes, bytes + e->parm2)});
    }
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override
    {
        // Each change is logged with its pin, but the typed value lists hold no pin. With two
        // outputs of one type wired, only the arrival order relates a value to its entry in
        // sinkEvents.
        const int32_t pin = sources.at(plug->index);
        rig.sinkEvents.push_back({time, pin, state});
        if (plug->datatype == DT_TEXT)
            rig.sinkTexts.push_back(plug->Value<std::wstring>());
        else if (plug->datatype == DT_ENUM)
            rig.sinkEnums.push_back(plug->Value<int16_t>());
        else if (plug->datatype == DT_INT)
            rig.sinkInts.push_back(plug->Value<int32_t>());
        else if (plug->datatype == DT_FLOAT)
            rig.sinkFloats.push_back(plug->Value<float>());
        else if (plug->datatype == DT_BOOL)
            rig.sinkBools.push_back(plug->Value<uint8_t>() != 0);
    }
    ModuleRig& rig;
    std::vector<int32_t> sources; // sink plug -> module output pin
};

namespace
{
// Rounds up to a multiple of 4, with 4 as the least: 1 gives 4, 63 gives 64 and 441 gives 444.
int32_t bufferLength(int32_t blockSize)
{
    return std::max(4, (blockSize + 3) & ~3);
}
} // namespace

ModuleRig::ModuleRig(const std::wstring& typeId, int32_t blockSize_, float sampleRate, int32_t handle, int32_t copies)
    : master(blockSize_, sampleRate), blockSize(blockSize_)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    if (!type)
        throw std::runtime_error("module type not registered");
    owned.reset(type->createDspModule());
    module = owned.get();
    module->audioMaster = &master;
    if (handle == 0)
        master.RegisterDynamicModule(module);
    else
        master.RegisterModule(module, handle);
    module->SetupDynamic();

    // The pin descriptions by pin id: the module's own list, or its type's descriptions for a module
    // that lists none, such as a plug-in host.
    InterfaceObjectArray pins;
    module->ListPins(pins);
    std::vector<std::pair<int32_t, const InterfaceObject*>> described;
    if (!pins.empty())
        for (size_t i = 0; i < pins.size(); ++i)
            described.emplace_back(static_cast<int32_t>(i), pins[i]);
    else
        for (const auto& [id, d] : type->getDspPins())
            described.emplace_back(id, d.get());
    auto describedPin = [&described](int32_t id) -> const InterfaceObject*
    {
        for (const auto& [pinId, d] : described)
            if (pinId == id)
                return d;
        return nullptr;
    };

    // Only the first auto-duplicating pin gets copies, as the loop stops after it. The copies are
    // added before the wiring below, so they get sources like the other inputs.
    for (const auto& [id, d] : described)
    {
        if (copies <= 0 || !d->hasFlag(pinflag::autoDuplicate))
            continue;
        for (int32_t n = 0; n < copies; ++n)
        {
            auto* plug = new UPlug(module, *d);
            // The copies share one description, and the start values below look it up by this id,
            // not by the plug's index.
            plug->pinId = id;
            module->AddPlug(plug);
            plug->CreateBuffer();
        }
        break;
    }

    driver = std::make_unique<Driver>();
    driver->audioMaster = &master;
    sink = std::make_unique<Sink>(*this);
    sink->audioMaster = &master;
    master.RegisterDynamicModule(sink.get());

    for (UPlug* plug : module->plugs)
    {
        if (plug->direction == DR_OUT && plug->datatype == DT_FSAMPLE)
        {
            auto& buffer = outputBuffers[plug->index];
            buffer.assign(bufferLength(blockSize), 0.0f);
            plug->SetBufferForAll(buffer.data());
        }
        // MIDI inputs get no source plug; SendMidi posts its events straight to the module.
        if (plug->direction != DR_IN || plug->datatype == DT_MIDI)
            continue;
        // The reference stays good while later pins are added, because a std::map does not move
        // its elements.
        Input& input = inputs[plug->index];
        input.source = new UPlug(driver.get(), DR_OUT, static_cast<PinDatatype>(plug->datatype));
        driver->AddPlug(input.source);
        input.source->CreateBuffer();
        if (plug->datatype == DT_FSAMPLE)
        {
            input.buffer.assign(bufferLength(blockSize), 0.0f);
            input.source->SetBufferForAll(input.buffer.data());
        }
        driver->Connect(input.source, plug);
    }

    // Start values: the defaults of the pin descriptions.
    for (auto& [pin, input] : inputs)
    {
        const InterfaceObject* description = describedPin(module->GetPlug(pin)->pinId);
        const std::string text = wideToUtf8(description ? description->getDefault() : std::wstring());
        // An audio default becomes the first segment, so an audio input has at least one from here
        // on. Open relies on that when it reads the last segment.
        if (input.source->datatype == DT_FSAMPLE)
            input.segments.push_back({0, false, voltsTextToLevel(text), nullptr});
        else
            input.source->SetValueFromText(text);
    }
}

ModuleRig::~ModuleRig()
{
    // The sink's and the driver's plugs point into the module's; take the wires down first.
    for (UPlug* plug : module->plugs)
        plug->DisconnectAll();
}

void ModuleRig::ConnectOutput(int32_t pin)
{
    UPlug* out = module->GetPlug(pin);
    ASSERT_TRUE(out && out->direction == DR_OUT);
    auto* in = new UPlug(sink.get(), DR_IN, static_cast<PinDatatype>(out->datatype));
    sink->AddPlug(in);
    in->CreateBuffer();
    // Must match the index of the plug just added, as the sink finds the module's pin by it.
    sink->sources.push_back(pin);
    module->Connect(out, in);
}

ModuleRig::Input& ModuleRig::InputFor(int32_t pin)
{
    auto it = inputs.find(pin);
    if (it == inputs.end())
        throw std::runtime_error("not an input pin of the module");
    return it->second;
}

void ModuleRig::Open()
{
    module->Open();
    sink->Open();
    // Has to be set before the loop, since SendValue does nothing while the rig is closed.
    opened = true;
    for (auto& [pin, input] : inputs)
    {
        if (input.source->datatype == DT_FSAMPLE)
            input.source->TransmitState(0, input.segments.back().streaming ? ST_RUN : ST_ONE_OFF);
        else
            SendValue(pin, 0);
    }
}

// Before Open a new segment replaces the start value and begins at 0 whatever time was given.
// Afterwards it is appended and the module is told whether the input streams or changes once.
void ModuleRig::AddSegment(int32_t pin, Segment segment)
{
    Input& input = InputFor(pin);
    if (!opened)
    {
        segment.start = 0;
        input.segments.assign(1, std::move(segment));
        return;
    }
    // Read out before the segment is moved into the list.
    const bool streaming = segment.streaming;
    const int64_t start = segment.start;
    input.segments.push_back(std::move(segment));
    input.source->TransmitState(start, streaming ? ST_RUN : ST_ONE_OFF);
}

void ModuleRig::SetAudio(int32_t pin, float value, int64_t time)
{
    AddSegment(pin, {At(time), false, value, nullptr});
}

void ModuleRig::StreamAudio(int32_t pin, Signal signal, int64_t time)
{
    AddSegment(pin, {At(time), true, 0.0f, std::move(signal)});
}

void ModuleRig::SendValue(int32_t pin, int64_t time)
{
    if (opened)
        driver->SendPlugValue(time, InputFor(pin).source);
}

// The value goes into the source plug first, because SendValue hands over the plug and not a
// value. Before Open it just stays there until Open sends it. The other typed setters work the
// same way.
void ModuleRig::SetEnum(int32_t pin, int16_t value, int64_t time)
{
    InputFor(pin).source->Value<int16_t>() = value;
    SendValue(pin, At(time));
}

void ModuleRig::SetBool(int32_t pin, bool value, int64_t time)
{
    InputFor(pin).source->Value<uint8_t>() = value ? 1 : 0;
    SendValue(pin, At(time));
}

void ModuleRig::SetInt(int32_t pin, int32_t value, int64_t time)
{
    InputFor(pin).source->Value<int32_t>() = value;
    SendValue(pin, At(time));
}

void ModuleRig::SetFloat(int32_t pin, float value, int64_t time)
{
    InputFor(pin).source->Value<float>() = value;
    SendValue(pin, At(time));
}

void ModuleRig::SetDouble(int32_t pin, double value, int64_t time)
{
    InputFor(pin).source->Value<double>() = value;
    SendValue(pin, At(time));
}

void ModuleRig::SetText(int32_t pin, const std::wstring& value, int64_t time)
{
    InputFor(pin).source->Value<std::wstring>() = value;
    SendValue(pin, At(time));
}

void ModuleRig::SendMidi(int32_t pin, const std::vector<uint8_t>& bytes, int64_t time)
{
    module->AddPinEvent(At(time), pin, DT_MIDI, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Writes the coming block sample by sample, so a change inside a block takes effect on its exact
// sample. With 0.5 from 0 and 0 from 4000, sample 3999 still reads 0.5.
void ModuleRig::FillInputs()
{
    const int64_t start = master.sampleClock;
    for (auto& [pin, input] : inputs)
    {
        if (input.segments.empty())
            continue;
        for (int32_t i = 0; i < blockSize; ++i)
        {
            const int64_t t = start + i;
            const Segment* current = &input.segments.front();
            // The last added segment that has started wins, so segments are meant to be added in
            // time order.
            for (const Segment& s : input.segments)
                if (s.start <= t)
                    current = &s;
            input.buffer[i] = current->streaming ? current->signal(t) : current->value;
        }
    }
}

// Blocks run whole and the surplus is dropped: 100 samples at a block of 64 run 128, and the next
// call begins at 128. An empty pin list just moves the clock on.
std::map<int32_t, std::vector<float>> ModuleRig::RunOutputs(int32_t samples, const std::vector<int32_t>& outputPins)
{
    std::map<int32_t, std::vector<float>> rendered;
    for (int32_t pin : outputPins)
        rendered[pin].reserve(samples);
    int32_t done = 0;
    while (done < samples)
    {
        FillInputs();
        master.RunBlock(blockSize);
        const int32_t take = std::min(blockSize, samples - done);
        for (int32_t pin : outputPins)
        {
            // Throws for a pin that is not an audio output, as no buffer was made for it.
            const float* buffer = outputBuffers.at(pin).data();
            rendered[pin].insert(rendered[pin].end(), buffer, buffer + take);
        }
        done += blockSize;
    }
    return rendered;
}

std::vector<float> ModuleRig::Run(int32_t samples, int32_t outputPin)
{
    return RunOutputs(samples, {outputPin})[outputPin];
}

bool ModuleRig::Asleep() const
{
    return module->sleeping != 0;
}
} // namespace wbtest
