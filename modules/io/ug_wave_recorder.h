#pragma once
// "Wave Recorder": writes one or two audio inputs to a WAVE file while the engine runs and stops by
// itself after a set time; the last recorder of the run to do so asks the engine to end the run
// (RunRecordings). A render of one take leaves every other recorder silent. The render verbs find
// its pins by name.

#include "engine/ug_base.h"
#include "platform/ReplacingFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class RunRecordings;

class ug_wave_recorder : public ug_base
{
public:
    ug_wave_recorder();
    ~ug_wave_recorder() override;
    static ug_base* CreateInstance() { return new ug_wave_recorder(); }        // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void Close() override;                                                     // [audio thread]

    // The 44-byte header of a file of `frames` sample frames.
    static void MakeHeader(uint8_t header[44], int32_t channels, int32_t bitsPerSample, int32_t sampleRate,
                           bool isFloat, int64_t frames);
    // One sample as the 16-bit file holds it.
    static int16_t ToInt16(float sample);

    // Most sample bytes a file may hold: the RIFF size field is 32 bits. Tests lower it.
    int64_t dataByteLimit = 0xFFFFFFFFll - 36;
    // Free space a recording leaves on its file system: it stops, and fails the run, rather than
    // take it. From WIREBENCH_DISK_RESERVE_MB (mebibytes) when set.
    int64_t diskReserve = 0;
    // Where the free space is learned; tests put a file system of their own making in its place.
    int64_t (*freeSpaceOf)(const wb::platform::ReplacingFile& file) = &FreeSpaceOf;
    static int64_t FreeSpaceOf(const wb::platform::ReplacingFile& file) { return file.freeSpace(); }
    // Bytes given to the file at a time (the stream's buffer): the staging buffer is small.
    static constexpr std::size_t writeBufferBytes = 1 << 20;

private:
    static constexpr int32_t stagingBytes = 2048;

    bool OpenFile(const std::wstring& path); // [audio thread]
    void Flush();                            // [audio thread]
    // [audio thread] Whether the file system keeps its reserve after the next writes; when it
    // would not, the file is thrown away and the run fails.
    bool HasRoom();
    // [audio thread] Throws the unfinished file away; the previous one stays.
    void Abandon();
    // [audio thread] Whether the run failed, here or anywhere else: nothing more is written then.
    bool RunFailed();
    // [audio thread] Writes the header and hands the file to the run, which replaces the earlier
    // file with it once the whole run has ended well.
    void Finalise();
    void ReportStatistics();  // [audio thread]
    void RequestEngineStop(); // [audio thread]
    // [audio thread] Says once whether this recorder holds its run up to its time limit.
    void DecideRun(bool holds);
    // [audio thread] The time limit is reached: the run is over once every recorder that held it is.
    void ReachLimit();
    // [audio thread] Acts on what a step of the run told (RunRecordings::News bits).
    void Hear(int32_t news);
    void Fail(const std::wstring& reason);             // [audio thread] shows it, then ReportRunFailure
    void ReportRunFailure(const std::wstring& reason); // [audio thread] the run's status, and a stop
    void SendLine(const std::wstring& text);           // [audio thread] to standard output, via the main thread
    int32_t FlushInterval() const { return 16384 / (channels * bitsPerSample); }
    // Room for whole frames in the staging buffer, flushing it first when a frame no longer fits;
    // 0 once the file is gone.
    int32_t StagingRoom(int32_t frameBytes);
    // Hands `convert` (out, first frame, frames) room for the span's frames, stretch by stretch.
    template <int32_t FrameBytes, class Convert> void Stage(int32_t sampleFrames, Convert convert);

    void Record16Mono(int32_t bufferOffset, int32_t sampleFrames);
    void Record16Stereo(int32_t bufferOffset, int32_t sampleFrames);
    void RecordFloatMono(int32_t bufferOffset, int32_t sampleFrames);
    void RecordFloatStereo(int32_t bufferOffset, int32_t sampleFrames);
    static void FlushCall(ug_base* module, EngineEvent* e);
    static void TimeLimitCall(ug_base* module, EngineEvent* e);
    static void NamingEndCall(ug_base* module, EngineEvent* e);

    float* leftInput = nullptr;
    float* rightInput = nullptr;
    std::wstring fileName;
    int16_t format = 0; // 0 16-bit integer, 1 32-bit float
    int32_t bitsPerSample = 16;
    bool playAfterWriting = false;
    double timeLimit = 0.0; // seconds
    bool reportStatistics = false;
    uint8_t staging[stagingBytes] = {};
    int32_t writePosition = 0; // bytes used in the staging buffer
    std::wstring path;
    // Written beside the named file and renamed over it when the run ends well: a recording, or a
    // run, that fails or never ends keeps the previous file.
    std::unique_ptr<wb::platform::ReplacingFile> output;
    std::shared_ptr<RunRecordings> run; // from Open until Close
    bool closed = false;
    // This recorder's part in ending its run.
    enum class RunPart : int8_t
    {
        excluded,  // the run records another take: this recorder writes nothing and ends nothing
        undecided, // not named yet
        holding,   // records up to its time limit
        passed,    // records until the engine stops, or nothing
        reached,   // its time limit is reached
    };
    RunPart runPart = RunPart::undecided;
    int64_t stopAt = -1;   // the sample of the time-limit stop scheduled for the open file
    FILE* file = nullptr;  // output's stream while a recording is open
    int64_t startTime = 0; // steady clock, nanoseconds
    bool started = false;  // a file was opened in this run
    int64_t framesWritten = 0;
    int64_t dataBytesWritten = 0;
    int64_t roomCheckedUpTo = 0; // data bytes the last free-space check made room for
    int16_t floatFlag = 0;
    int32_t channels = 1;
};
