#pragma once
// The application's 24 ms timer: each tick runs the application's timer routine.

#include "core/SdkTimerClient.h"

class CWirebenchAppBase;

class AppTimerHelper final : public wb_sdk::TimerClient
{
public:
    static constexpr int periodMs = 24;

    explicit AppTimerHelper(CWirebenchAppBase& application) : application_(application) {}
    bool onTimer() override;

private:
    CWirebenchAppBase& application_;
};
