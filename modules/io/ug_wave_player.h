#pragma once
// "Wave Player": plays a mono or stereo WAVE file from the start at each rising edge of its gate,
// at a speed set by "Pitch Shift" in volts per octave, through an 8-point windowed-sinc
// interpolator. While the gate stays high at the loop end of a file with a sustain loop, the loop
// repeats. Files are read on the audio thread, inside the pin change that names them, and held (a
// read turn) while they are played; a file another run or program keeps writing past a reader's
// wait fails the render.

#include "engine/ug_base.h"
#include "modules/io/WaveFileInfo.h"
#include "modules/io/WaveFileReader.h"

#include <cstdint>
#include <memory>
#include <string>

class ug_wave_player : public ug_base
{
public:
    ug_wave_player();
    ~ug_wave_player() override;
    static ug_base* CreateInstance() { return new ug_wave_player(); }          // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]

    // Process and playback routines. [audio thread]
    void GateRoutine(int32_t bufferOffset, int32_t sampleFrames);
    void SilenceRoutine(int32_t bufferOffset, int32_t sampleFrames);
    void PlayMono(int32_t bufferOffset, int32_t sampleFrames);
    void PlayStereo(int32_t bufferOffset, int32_t sampleFrames);

    // One frame of the file per output sample, as a fraction with 24 bits after the point.
    static constexpr int64_t oneFrame = 0x1000000;
    // Fastest playback: 128 frames per output sample, well inside every span the reader hands out.
    static constexpr int64_t maxIncrement = 0x7FFFFFFF;

private:
    bool Load();
    // The run cannot play what it was asked to: the render fails with `reason` instead of
    // answering with silence.
    void FailRun(const std::wstring& reason);
    void StartPlayback(int32_t at);
    void EndOfData(int32_t at, int32_t end);
    int64_t IncrementFor(float pitchSample);
    template <int Channels> void Play(int32_t bufferOffset, int32_t sampleFrames);

    float* gate = nullptr;
    float* pitch = nullptr;
    float* leftOut = nullptr;
    float* rightOut = nullptr;
    std::wstring fileName;
    std::wstring loadedName; // the file of the reader now held; empty when none
    WaveFileInfo info;
    std::unique_ptr<WaveFileReader> reader;
    const float* interpolation = nullptr;
    const float* span = nullptr; // the samples of the last fetch
    int64_t readIndex = 0;       // the current frame's first sample in the span
    int32_t spanCount = 0;
    int64_t fraction = 0;
    int64_t increment = oneFrame;
    bool gateHigh = false;
    uint8_t gateMode = 0;  // 0 static (no scan), 1 changed once (scan this block), 2 streaming
    uint8_t pitchMode = 0; // 2 while "Pitch Shift" streams
    bool messageShown = false;
    ProcessRoutine playback = static_cast<ProcessRoutine>(&ug_wave_player::SilenceRoutine);
};
