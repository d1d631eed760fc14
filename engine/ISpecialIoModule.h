#pragma once
// The modules that carry the driver's (or a plug-in host's) audio and MIDI in and out of the
// engine. The engine master and the I/O manager tell the kinds apart by their dynamic type. The
// channel pointers handed in point at the start of the block; the module advances each by the
// samples it handles, so that the spans of one block follow each other.

#include "engine/MidiMessageView.h"

#include <cstdint>
#include <functional>

class MidiFifo;

class ISpecialIoModule
{
public:
    virtual ~ISpecialIoModule() = default;
};

class ISpecialIoModuleAudio : public ISpecialIoModule
{
};

class ISpecialIoModuleAudioIn : public ISpecialIoModuleAudio
{
public:
    // [audio thread] The input channels for this block.
    virtual void SetIoBuffers(float** channels, int32_t count) = 0;
    // [audio thread] A message from the host at a sample time.
    virtual void SendMidi(int64_t time, gmpi::midi::message_view message) = 0;
    // [audio thread] Whether the host's channel carries silence.
    virtual void SetChannelStreaming(int32_t channel, bool silent) = 0;
    virtual int32_t GetChannelCount() = 0;     // [audio thread]
    virtual bool HasMidiConnection() = 0;      // [audio thread]
    virtual void SetMpeMode(int32_t mode) = 0; // [audio thread]
};

class ISpecialIoModuleAudioOut : public ISpecialIoModuleAudio
{
public:
    // [audio thread] The output channels for this block.
    virtual void SetIoBuffers(float** channels, int32_t count) = 0;
    virtual int32_t GetChannelCount() = 0; // [audio thread]
    virtual bool HasMidiConnection() = 0;  // [audio thread]
    // [audio thread] The MIDI for the host; null when the module sends none.
    virtual MidiFifo* GetMidiQueue() = 0;
    // [audio thread] Fades the output out (or in); after a fade-out the module asks the engine to
    // restart.
    virtual void StartFade(bool fadeOut) = 0;
    // [audio thread] Bit i set: channel first + i is silent (and has stayed so since the last query).
    virtual int32_t GetSilentChannels(int32_t first, int32_t count) = 0;
    virtual int32_t GetLatency() = 0; // [audio thread] at least 0
};

// "MIDI In": the I/O manager fills its queue with what the MIDI driver receives.
class ISpecialIoModuleMidiIn : public ISpecialIoModule
{
public:
    virtual MidiFifo* GetMidiInQueue() = 0; // [any thread] lives as long as the module
};

// "MIDI Out": the I/O manager gives it the function that hands MIDI to the driver.
class ISpecialIoModuleMidiOut : public ISpecialIoModule
{
public:
    // A sample time, a byte count, the bytes. [audio thread]
    using OutputFunction = std::function<void(int64_t time, int32_t size, const uint8_t* bytes)>;
    virtual void SetMidiOutput(OutputFunction output) = 0; // [build or audio thread]
};
