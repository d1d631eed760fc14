#pragma once
// A driver the application's start-up configures (it passes option 100). This program installs
// none: its audio devices are the engine's (IO_base), held by EngineControl.

class AudioDriver
{
public:
    virtual ~AudioDriver() = default;
    // Start-up passes 100.
    virtual void SetOption(int value) = 0;
};
