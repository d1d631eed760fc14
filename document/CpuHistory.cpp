/*
 * Smooths each load report with two followers whose step limits scale with a running average, then
 * stores the first follower and the raw peak as log10 values in a ring.
 */
#include "document/CpuHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Moves `value` towards `target` by at most `limit`.
float stepTowards(float value, float target, float limit)
{
    const float difference = target - value;
    return value + std::clamp(difference, -limit, limit);
}
} // namespace

void CpuHistory::Update(float load, float peak, const uint8_t* states, int32_t stateCount)
{
    const int32_t kept = std::clamp(stateCount, 0, maxStates);
    if (kept > 0 && states)
        std::memcpy(instanceStates.data(), states, static_cast<size_t>(kept));
    // kept is at most 128 and the array holds 129 bytes, so the end mark fits.
    instanceStates[static_cast<size_t>(kept)] = 0xFF;

    if (average < 0.0f || std::isnan(average))
        average = follower = slowFollower = load;
    average = average * 0.95f + load * 0.050000012f;
    // At an average of 0.5 the follower moves by at most 0.02 per report.
    follower = stepTowards(follower, load, std::max(average * 0.04f, 0.00001f));
    slowFollower = stepTowards(slowFollower, load, std::max(average * 0.005f, 0.000001f));

    position = (position + 1) % ringSize;
    loadHistory[static_cast<size_t>(position)] = std::log10(std::max(follower, 1e-7f));
    peakHistory[static_cast<size_t>(position)] = std::log10(std::max(peak, 1e-7f));
}
