#pragma once
// An audio device as the I/O manager drives it: it says at which sample rate and block size to
// run, and it calls the engine block after block from the audio thread. IO_None is the only
// device of this program.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDriverClient;
class IO_base;
class UIoManager;

// One output of a device: an id and a name.
class IO_output_info
{
public:
    IO_output_info(std::wstring id, std::wstring name, IO_base* device)
        : id_(std::move(id)), name_(std::move(name)), device_(device)
    {
    }
    const std::wstring& GetId() const { return id_; }
    const std::wstring& GetName() const { return name_; }
    IO_base* GetDevice() const { return device_; }

private:
    std::wstring id_;
    std::wstring name_;
    IO_base* device_;
};

class IO_base
{
public:
    IO_base() = default;
    virtual ~IO_base() = default;
    IO_base(const IO_base&) = delete;
    IO_base& operator=(const IO_base&) = delete;

    // [main thread] Clears the failed flag; true when the device is open.
    virtual bool Open(const std::wstring& deviceName, bool optionA, bool optionB);
    virtual void ListOutputs() = 0;                                         // [main thread]
    virtual int GetSampleRate() = 0;                                        // [any thread]
    virtual int GetBlockSize() = 0;                                         // [any thread]
    virtual int GetTimingValue() = 0;                                       // [audio thread]
    virtual void SetClient(AudioDriverClient* client) { client_ = client; } // [main thread]
    // [audio thread] Calls ProcessBlock until the client reports that the run is over.
    virtual void Run() = 0;
    virtual void Stop() {}                                                   // [audio thread]
    virtual void Close() {}                                                  // [main or audio thread]
    virtual bool Start() { return true; }                                    // [audio thread]
    virtual int GetSampleClock() { return 0; }                               // [audio thread]
    virtual void WriteOutputs(int32_t /*blockSize*/, float** /*outputs*/) {} // [audio thread]
    virtual void ReadInputs(int32_t /*blockSize*/, float** /*inputs*/) {}    // [audio thread]

    // [audio thread] One block: inputs read, the I/O manager's step, outputs written. Nothing
    // happens while the device has no I/O manager.
    void ProcessBlock(int32_t sampleFrames);

    // [main thread] The sample rate the engine is to run at; -1 until the application sets it.
    void SetSampleRate(int rate) { sampleRate_.store(rate); }
    // [main thread] Real-time pacing (true) or as fast as possible (false).
    void SetPaced(bool paced) { paced_.store(paced); }
    bool IsPaced() const { return paced_.load(); }
    // [any thread] Ends a running block loop at its next block; set by the I/O manager.
    void SetFailed(bool failed) { failed_.store(failed); }
    bool IsFailed() const { return failed_.load(); }
    void SetIoManager(UIoManager* manager) { ioManager_ = manager; } // [main thread]
    UIoManager* GetIoManager() const { return ioManager_; }
    const std::wstring& GetErrorText() const { return errorText_; }
    const std::vector<std::unique_ptr<IO_output_info>>& GetOutputs() const { return outputs_; }

    // The buffers exchanged with the engine in each block (none for a device without hardware).
    std::vector<float*> inputBuffers;
    std::vector<float*> outputBuffers;

protected:
    std::atomic<int> sampleRate_{-1};
    std::wstring errorText_;
    bool outputsListed_ = false;
    UIoManager* ioManager_ = nullptr;
    std::atomic<bool> failed_{false};
    std::atomic<bool> paced_{true};
    std::vector<std::unique_ptr<IO_output_info>> outputs_;
    AudioDriverClient* client_ = nullptr;
};
