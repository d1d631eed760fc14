#pragma once
// A small engine for module tests: modules of registered types in one container on the fake
// engine master, a source of test signals, a probe that records what reaches its inputs, and the
// real default setter for inputs left unconnected. Audio outputs get buffers of their own (the
// fake master hands out none); constant outputs get buffers holding their value.

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "support/engine/FakeAudioMaster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wbtest
{
// Audio outputs whose samples the test sets: a static level, or a signal computed per sample
// from the absolute sample time.
class SignalSource : public ug_base
{
public:
    SignalSource() { SetProcessRoutine(&SignalSource::Render); }
    ug_base* Create() override { return new SignalSource(); }

    UPlug* AddOutput(PinDatatype datatype);
    // From `time` on (within the current block), the output holds the level, announced once.
    void SetLevel(UPlug* output, float level, int64_t time);
    // The output streams the signal from the next block on.
    void Stream(UPlug* output, std::function<float(int64_t)> signal);
    // A value on a non-audio output (float, int, enum, text), sent at `time`.
    void SendFloat(UPlug* output, float value, int64_t time);
    void SendInt(UPlug* output, int32_t value, int64_t time);
    void SendText(UPlug* output, const std::wstring& value, int64_t time);

    void Render(int32_t offset, int32_t frames);

private:
    struct Generator
    {
        UPlug* output;
        std::function<float(int64_t)> signal;
    };
    std::vector<Generator> generators;
};

struct ProbeEvent
{
    int64_t time;
    int32_t input;
    int32_t state;
    float floatValue; // float inputs
    int32_t intValue; // enum and int inputs
};

// Inputs that record every change that reaches them.
class Probe : public ug_base
{
public:
    ug_base* Create() override { return new Probe(); }
    UPlug* AddInput(PinDatatype datatype);
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override;
    std::vector<ProbeEvent> EventsOf(const UPlug* input) const;

    std::vector<ProbeEvent> events;
};

class SignalRig
{
public:
    explicit SignalRig(int32_t blockSize = 64, float sampleRate = 44100.0f);
    ~SignalRig();

    // A module of a registered type, in the container, with its plugs.
    ug_base* Add(const std::wstring& typeId);
    // A module made by the test, with its plugs.
    void Adopt(ug_base* module);
    void Connect(UPlug* from, UPlug* to);
    // Probes the output (an input of the probe of the same datatype).
    UPlug* Watch(UPlug* output);

    // Unconnected inputs take their defaults, buffers are handed out and every module opens:
    // the default setter, the source, the added modules in order, the probe.
    void Start();
    // Runs whole blocks covering `samples` and returns the output's samples over them.
    std::vector<float> Run(int32_t samples, UPlug* output = nullptr);
    // The output's samples of several outputs over the same run.
    std::vector<std::vector<float>> Run(int32_t samples, const std::vector<UPlug*>& outputs);

    int32_t blockSize;
    FakeAudioMaster master;
    std::unique_ptr<ug_container> container;
    SignalSource* source;
    Probe* probe;
    std::vector<ug_base*> modules;

private:
    float* NewBuffer(float fill);
    std::vector<std::unique_ptr<float[]>> buffers;
};

// The samples as levels: volts / 10.
inline float volts(float v)
{
    return v * 0.1f;
}
} // namespace wbtest
