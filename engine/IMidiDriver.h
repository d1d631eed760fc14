#pragma once
// The MIDI driver the application owns, as the engine's I/O manager drives it during a run: open
// with the devices chosen in the settings and a function that takes incoming MIDI, keep its clock
// in step with the audio device, send outgoing MIDI. The application only owns and deletes it;
// the command line installs one without devices.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IO_base;

class IMidiDriver
{
public:
    // Incoming MIDI: a time in milliseconds on the driver's clock, a byte count, the bytes.
    using InputFunction = std::function<void(int32_t milliseconds, int32_t size, const uint8_t* bytes)>;
    using MessageFunction = std::function<void(const std::wstring& text)>;

    virtual ~IMidiDriver() = default;
    // [audio thread] 0 on success. The input function may be empty (no "MIDI In" in the patch); the
    // driver calls it from a thread of its own.
    virtual int32_t open(const std::string& inputDevices, const std::string& outputDevice, IO_base* audioDevice,
                         InputFunction input) = 0;
    virtual void stop() = 0;                                                         // [audio thread]
    virtual void send(int32_t milliseconds, int32_t size, const uint8_t* bytes) = 0; // [audio thread]
    virtual void start(int64_t startNanoseconds, int32_t* timing) = 0;               // [audio thread]
    // [audio thread] Keeps the driver's clock in step: the followed device position, the device's
    // sync value, and values the driver may read and write (the last int32 but one is the
    // millisecond offset added to every input time).
    virtual void sync(int32_t position, int32_t deviceSyncValue, int64_t* syncWord, int32_t* driverValue,
                      int32_t* inputOffsetMs, int32_t* timing) = 0;
    virtual bool clearsTiming() = 0;                               // [audio thread]
    virtual int32_t getDriverValue() = 0;                          // [audio thread]
    virtual void setMessageFunction(MessageFunction function) = 0; // [audio thread]
    virtual std::vector<std::wstring> ListDevices() const = 0;     // [main thread]
};
