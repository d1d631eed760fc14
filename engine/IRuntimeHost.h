#pragma once
// What the runtime bridge needs of the application that owns it. The application implements it;
// the engine never includes application headers.

#include "engine/interThreadQueUser.h"

#include <string>

class IRuntimeHost : public gmpi::hosting::interThreadQueUser
{
public:
    // [main thread] Receives every message of the engine (onQueMessage, from serviceGuiQueues).

    // [main thread] The application's timer work: it services the queues (serviceGuiQueues).
    virtual void RunTimerWork() = 0;
    // [main thread] The application's message service.
    virtual int ShowRuntimeMessage(const std::wstring& text, const std::wstring& caption, int type) = 0;
    // [audio thread] A file name resolved as the application does it. Reads only settings that do
    // not change while an engine runs.
    virtual std::wstring ResolveRuntimeFilename(const std::wstring& name, const std::wstring& extension) = 0;
    // [audio thread] The application's vendor name (a setting that does not change while an engine runs).
    virtual std::wstring RuntimeVendorName() = 0;
    // [audio thread] The device gave up: the application restarts the engine once "done" arrives.
    virtual void RequestRuntimeRestart() = 0;
};
