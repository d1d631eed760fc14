#pragma once
// Watches the engine's messages for the application: the callback hears
// `true` when a whole period of timer ticks passed without a message, and
// `false` on the first message after that. Main thread only.

#include <functional>
#include <utility>

class CountdownCallback
{
public:
    // Takes the callback; a set callback is called at once with true.
    void SetCallback(std::function<void(bool)> callback)
    {
        callback_ = std::move(callback);
        remaining_ = 0;
        if (callback_)
            callback_(true);
    }

    // A message came from the engine.
    void OnEngineMessage()
    {
        if (remaining_ < 1 && callback_)
            callback_(false);
        remaining_ = period_;
    }

    // One tick of the application's timer.
    void OnTimerTick()
    {
        // Stops at 0: a silent engine must not count for ever.
        if (remaining_ <= 0)
            return;
        if (--remaining_ == 0 && callback_)
            callback_(true);
    }

    int period() const { return period_; }
    int remaining() const { return remaining_; }

private:
    int period_ = 41;
    int remaining_ = 41;
    std::function<void(bool)> callback_;
};
