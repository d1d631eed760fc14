#pragma once
#include "app/MidiDriver.h"

// No MIDI devices at all: the command line's driver.
class MidiDriverNone final : public IMidiDriver
{
public:
    std::vector<std::wstring> ListDevices() const override { return {}; }
};
