#include "app/EngineStallWatch.h"

#include <algorithm>

EngineStallWatch::EngineStallWatch(Clock::duration limit, Clock::duration longestLook)
    : limit_(limit), longestLook_(longestLook)
{
}

bool EngineStallWatch::stalled(Clock::time_point now, uint64_t progress)
{
    if (!looked_ || progress != lastProgress_)
    {
        looked_ = true;
        lastProgress_ = progress;
        lastLook_ = now;
        still_ = Clock::duration::zero();
        return false;
    }
    // A gap longer than a look is a pause of the whole process, not of the engine alone.
    still_ += std::clamp(now - lastLook_, Clock::duration::zero(), longestLook_);
    lastLook_ = now;
    return still_ >= limit_;
}
