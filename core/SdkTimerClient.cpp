#include "core/SdkTimerClient.h"

namespace wb_sdk
{
TimerService& timerService()
{
    // Never destroyed: clients that are statics may stop their timers after main.
    static auto* service = new TimerService(MainThreadTimers::instance());
    return *service;
}

TimerClient::~TimerClient()
{
    stopTimer();
}

void TimerClient::startTimer(int periodMs)
{
    timerService().addClient(this, periodMs);
}

void TimerClient::stopTimer()
{
    timerService().removeClient(this);
}
} // namespace wb_sdk
