#pragma once
// Periodic main-thread work of the application and the module SDK's clients:
// the same grouped timer service as gmpi::TimerClient, but a separate instance
// with its own re-entry flag, so a tick of one never drops a tick of the other.
// Main thread only.

#include "core/TimerService.h"

namespace wb_sdk
{
// The process-wide instance, on the program's main-thread timers.
TimerService& timerService();

class TimerClient : public TimerService::Client
{
public:
    TimerClient() = default;
    TimerClient(const TimerClient&) = delete;
    TimerClient& operator=(const TimerClient&) = delete;
    // Leaves its group, so the service never calls a destroyed client.
    ~TimerClient() override;

    void startTimer(int periodMs);
    void stopTimer();
};
} // namespace wb_sdk
