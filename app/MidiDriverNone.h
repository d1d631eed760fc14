#pragma once
#include "app/MidiDriver.h"

// No MIDI devices at all: the command line's driver. It opens without complaint, drops the input
// function and sends nothing.
class MidiDriverNone final : public IMidiDriver
{
public:
    int32_t open(const std::string&, const std::string&, IO_base*, InputFunction) override { return 0; }
    void stop() override {}
    void send(int32_t, int32_t, const uint8_t*) override {}
    void start(int64_t, int32_t*) override {}
    void sync(int32_t, int32_t, int64_t*, int32_t*, int32_t*, int32_t*) override {}
    bool clearsTiming() override { return false; }
    int32_t getDriverValue() override { return 0; }
    void setMessageFunction(MessageFunction) override {}
    std::vector<std::wstring> ListDevices() const override { return {}; }
};
