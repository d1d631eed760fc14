#pragma once
// An audio driver the application owns. The engine's driver classes take its
// place; until then the list of drivers stays empty.

class AudioDriver
{
public:
    virtual ~AudioDriver() = default;
    // Start-up passes 100.
    virtual void SetOption(int value) = 0;
};
