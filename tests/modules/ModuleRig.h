#pragma once
// Runs one built-in engine module on the fake engine master: its inputs come from plugs the test
// sets (static values, streams given as functions of the sample time, list values, texts), its
// audio outputs go to buffers the test reads block by block, and a sink records the streaming
// states and values the module sends.

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "support/engine/FakeAudioMaster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wbtest
{
struct SinkEvent
{
    int64_t time;
    int32_t pin; // the module's output pin
    int32_t state;
};

struct SinkMidi
{
    int64_t time;
    int32_t pin; // the module's output pin
    std::vector<uint8_t> bytes;
};

class ModuleRig
{
public:
    using Signal = std::function<float(int64_t sampleTime)>;

    // The module of a registered type; a handle of 0 draws a new one from the master. A type with an
    // auto-duplicating pin gets `copies` plugs of it, as a document with that many wired copies.
    ModuleRig(const std::wstring& typeId, int32_t blockSize = 64, float sampleRate = 44100.0f, int32_t handle = 0,
              int32_t copies = 0);
    ~ModuleRig();
    ModuleRig(const ModuleRig&) = delete;
    ModuleRig& operator=(const ModuleRig&) = delete;

    // Before Open: wires an output to the sink (some modules choose their work by connections).
    void ConnectOutput(int32_t pin);
    // Opens the module and sends every input's value at sample 0, as an engine does at its start.
    void Open();

    // Input changes at `time` (-1: the current sample clock). Before Open they set the start values.
    void SetAudio(int32_t pin, float value, int64_t time = -1);
    void StreamAudio(int32_t pin, Signal signal, int64_t time = -1);
    void SetEnum(int32_t pin, int16_t value, int64_t time = -1);
    void SetBool(int32_t pin, bool value, int64_t time = -1);
    void SetInt(int32_t pin, int32_t value, int64_t time = -1);
    void SetFloat(int32_t pin, float value, int64_t time = -1);
    void SetDouble(int32_t pin, double value, int64_t time = -1);
    void SetText(int32_t pin, const std::wstring& value, int64_t time = -1);
    // A MIDI message arriving on a MIDI input, as a wired MIDI output delivers it.
    void SendMidi(int32_t pin, const std::vector<uint8_t>& bytes, int64_t time = -1);

    // Runs whole blocks until at least `samples` more have been rendered; answers those samples of
    // an audio output.
    std::vector<float> Run(int32_t samples, int32_t outputPin);
    // The same for several outputs at once.
    std::map<int32_t, std::vector<float>> RunOutputs(int32_t samples, const std::vector<int32_t>& outputPins);

    bool Asleep() const;
    int64_t Now() const { return master.sampleClock; }
    float* OutputBuffer(int32_t pin) { return outputBuffers.at(pin).data(); }

    FakeAudioMaster master;
    ug_base* module = nullptr;
    std::vector<SinkEvent> sinkEvents;
    std::vector<std::wstring> sinkTexts; // values of text outputs, in arrival order
    std::vector<int16_t> sinkEnums;      // values of list outputs, in arrival order
    std::vector<int32_t> sinkInts;       // values of int outputs, in arrival order
    std::vector<float> sinkFloats;       // values of float outputs, in arrival order
    std::vector<bool> sinkBools;         // values of bool outputs, in arrival order
    std::vector<SinkMidi> sinkMidi;      // MIDI sent on wired outputs, in arrival order

private:
    struct Segment
    {
        int64_t start;
        bool streaming;
        float value;
        Signal signal;
    };
    struct Input
    {
        UPlug* source = nullptr; // the rig's plug feeding the module's input
        std::vector<float> buffer;
        std::vector<Segment> segments; // audio: what the input carries from each start on
    };
    class Sink;
    class Driver;

    Input& InputFor(int32_t pin);
    void AddSegment(int32_t pin, Segment segment);
    void SendValue(int32_t pin, int64_t time);
    void FillInputs();
    int64_t At(int64_t time) const { return time < 0 ? master.sampleClock : time; }

    int32_t blockSize;
    bool opened = false;
    std::unique_ptr<ug_base> owned;
    std::unique_ptr<ug_base> driver;
    std::unique_ptr<Sink> sink;
    std::map<int32_t, Input> inputs;
    std::map<int32_t, std::vector<float>> outputBuffers;
};
} // namespace wbtest
