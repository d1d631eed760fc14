#pragma once
// Stands between the runtime bridge and the outside world of one engine run: opens the audio
// device, accepts the patch's live I/O modules (at most one of some kinds), runs the device's
// block loop and, on a sample clock of its own, runs scheduled calls before each block. The
// command-line edition has no MIDI devices: MIDI set-up always succeeds and sends nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AudioDriverClient;
class IO_base;
class ug_base;

class UIoManager
{
public:
    using Call = void (*)(UIoManager& manager);
    using MessageHandler = std::function<void(const std::wstring& text)>;

    UIoManager();  // [main thread]
    ~UIoManager(); // [audio or main thread]
    UIoManager(const UIoManager&) = delete;
    UIoManager& operator=(const UIoManager&) = delete;

    // [main thread] Gives the device the client and this manager and opens it; false (reported
    // through onMessage, the device's stop flag set) when there is no device or it fails to open.
    bool openDriver(AudioDriverClient* client, IO_base* device, const std::wstring& driverName, bool flagA, bool flagB);
    // [build thread] A module that talks to the audio or MIDI driver; see the table in the .cpp.
    int32_t registerIoModule(ug_base* module);
    void forgetIoModules(); // [audio thread] before a rebuild
    // [audio thread] Start, then the device's block loop until the client reports the run is over.
    void run();
    // [audio thread] One block: due scheduled calls, then the client's callback.
    void blockStep(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount, int32_t outputCount);
    void schedule(int64_t sampleTime, Call call); // [audio thread]
    void stop();                                  // [audio thread]

    // [audio thread] Samples between MIDI syncs for a rate and block size: a quarter second cut to
    // whole blocks, at least one block.
    static int32_t syncPeriodFor(int32_t sampleRate, int32_t blockSize);
    // [audio thread] The followed device position closes small gaps by one unit per sync and
    // jumps over gaps of 20 or more.
    static int32_t followPosition(int32_t followed, int32_t position);

    MessageHandler onMessage; // set by the runtime; may be called on the audio or build thread
    int64_t clock = 0;
    int32_t syncPeriod = 0;
    int32_t followedPosition = 0;
    bool soundInUsed = false;
    bool soundOutUsed = false;
    bool midiInUsed = false;
    int32_t midiOutCount = 0;

private:
    struct Scheduled
    {
        int64_t time;
        Call call;
    };
    void start();
    void report(const std::wstring& text);
    static void midiSync(UIoManager& manager);

    std::vector<Scheduled> scheduled_; // latest first; equal times in the order added
    IO_base* device_ = nullptr;
    AudioDriverClient* client_ = nullptr;
    std::wstring driverName_;
    bool opened_ = false;
};
