#pragma once
// A MIDI driver for tests: it keeps the input function the I/O manager gives it (a test plays the
// device with Receive), and records what it is opened with, what it is asked to send and its stops.
// Also a device client whose run is over at once, for starting an I/O manager without blocks.

#include "engine/AudioDriverClient.h"
#include "engine/IMidiDriver.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wbtest
{
class RecordingMidiDriver : public IMidiDriver
{
public:
    int32_t open(const std::string& inputs, const std::string& output, IO_base*, InputFunction function) override
    {
        opened.push_back(inputs + "|" + output);
        input = std::move(function);
        return 0;
    }
    void stop() override { ++stops; }
    void send(int32_t ms, int32_t size, const uint8_t* bytes) override
    {
        sent.push_back({ms, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void start(int64_t, int32_t*) override {}
    void sync(int32_t, int32_t, int64_t*, int32_t*, int32_t*, int32_t*) override {}
    bool clearsTiming() override { return false; }
    int32_t getDriverValue() override { return 0; }
    void setMessageFunction(MessageFunction) override {}
    std::vector<std::wstring> ListDevices() const override { return {}; }

    // A message the device received `ms` milliseconds into the run.
    void Receive(int32_t ms, const std::vector<uint8_t>& bytes)
    {
        input(ms, static_cast<int32_t>(bytes.size()), bytes.data());
    }

    std::vector<std::string> opened; // "inputs|output"
    InputFunction input;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;
    int stops = 0;
};

class StopAtOnce : public AudioDriverClient
{
public:
    void process(int32_t, float**, float**, int32_t, int32_t) override {}
    bool isStopped() override { return true; }
    void requestRebuild() override {}
    void requestRestart() override {}
};
} // namespace wbtest
