#pragma once
// The MIDI driver the application owns. Only what the application itself needs
// so far; the I/O manager of the engine adds its operations when it exists.

#include <string>
#include <vector>

class IMidiDriver
{
public:
    virtual ~IMidiDriver() = default;
    virtual std::vector<std::wstring> ListDevices() const = 0;
};
