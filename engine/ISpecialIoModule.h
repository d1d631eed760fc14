#pragma once
// The modules that carry the driver's audio and MIDI in and out of the engine. The engine master
// and the I/O manager tell the kinds apart by their dynamic type.

#include <cstdint>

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
    // [audio thread] The driver's input channels for this block; the module advances the pointers.
    virtual void SetIoBuffers(float** channels, int32_t count) = 0;
    virtual void SetMpeMode(int32_t mode) = 0; // [audio thread]
};

class ISpecialIoModuleAudioOut : public ISpecialIoModuleAudio
{
public:
    // [audio thread] The driver's output channels for this block; the module advances the pointers.
    virtual void SetIoBuffers(float** channels, int32_t count) = 0;
    // [audio thread] Fades the output out (or in); after a fade-out the module asks the engine to
    // restart.
    virtual void StartFade(bool fadeOut) = 0;
};
