#pragma once
// Stands between the runtime bridge and the outside world of one engine run: opens the audio
// device, accepts the patch's live I/O modules (at most one of some kinds), runs the device's
// block loop and, on a sample clock of its own, runs scheduled calls before each block, among
// them the sync that keeps the MIDI driver's clock in step with the device. MIDI from the driver
// goes into the "MIDI In" module's queue; "MIDI Out" modules send through the driver.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AudioDriverClient;
class IMidiDriver;
class IO_base;
class ISpecialIoModule;
class MidiFifo;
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
    // [main thread] The application's MIDI driver (not owned; may be null) and the devices chosen
    // in the settings.
    void setMidiDriver(IMidiDriver* driver, std::string inputDevices, std::string outputDevice);
    // [build thread] A module that talks to the audio or MIDI driver, with its I/O interface; see
    // the table in the .cpp.
    int32_t registerIoModule(ug_base* module, ISpecialIoModule* io);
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

    // [MIDI driver thread] What the driver hands to MIDI In: a time in milliseconds on the driver's
    // clock, a byte count and the bytes, pushed into the registered queue at its sample time.
    void receiveMidi(int32_t milliseconds, int32_t size, const uint8_t* bytes);
    // [audio thread] What MIDI Out modules send: to the driver at the sample time in milliseconds.
    void sendMidi(int64_t sampleTime, int32_t size, const uint8_t* bytes);

    MessageHandler onMessage; // set by the runtime; may be called on the audio or build thread
    int64_t clock = 0;
    int32_t syncPeriod = 0;
    int32_t followedPosition = 0;
    int32_t deviceSyncValue = 0;
    int32_t midiTiming = 0;
    int64_t midiSyncWord = 0;
    int64_t startTime = 0; // steady clock at the start, nanoseconds
    int32_t midiDriverValue = 0;
    std::atomic<int32_t> midiInOffsetMs{0}; // written through the sync, read on the driver's thread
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
    int32_t MIDISetup();
    void report(const std::wstring& text);
    static void midiSync(UIoManager& manager);

    std::vector<Scheduled> scheduled_; // latest first; equal times in the order added
    IO_base* device_ = nullptr;
    AudioDriverClient* client_ = nullptr;
    std::wstring driverName_;
    bool opened_ = false;
    IMidiDriver* midiDriver_ = nullptr;
    std::string midiInDeviceNames_;
    std::string midiOutDeviceName_;
    // The registered MIDI In's queue; the driver's thread announces each use, so that a rebuild can
    // take the queue away safely.
    std::atomic<MidiFifo*> midiInQueue_{nullptr};
    std::atomic<int32_t> midiInputsRunning_{0};
};
