/*
 * Produces the samples of a move by repeated addition. SetTarget works out the first sample and
 * the differences that lead on from it, and Render writes and adds until the target is reached.
 * Process marks a finished move as settled, which SetTarget's shortcut for an unchanged target
 * relies on. Bind must come first, since Render writes through the sample pointer unchecked.
 */
#include "modules/common/OutputRamp.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"

#include <algorithm>

void OutputRamp::Bind(UPlug* output)
{
    plug = output;
    samples = output ? output->GetSamplePtr() : nullptr;
}

void OutputRamp::SetTarget(int64_t time, float x, int32_t steps)
{
    if (x == target && settled)
        return;
    settled = false;

    const bool jump = steps <= 0 || curve == step;
    const int32_t n = jump ? 1 : steps;

    if (curve == smooth && !jump)
    {
        // Forward differences of value + D (3u^2 - 2u^3) at u = 1/N, 2/N, ...
        const float N = static_cast<float>(n);
        const float D = x - value;
        const float k = 1.0f / (N * N * N);
        // From 0 to 1 in N = 4 steps, k is 1/64: running starts at 10/64 and difference1 is 22/64,
        // so the second sample is 32/64, the midpoint.
        running = value + (3.0f * N - 2.0f) * D * k;
        difference1 = (3.0f * N - 2.0f) * D * k + 6.0f * (N - 2.0f) * D * k;
        difference2 = -12.0f * D * k + 6.0f * (N - 2.0f) * D * k;
        difference3 = -12.0f * D * k;
    }
    else
    {
        difference1 = (x - value) / static_cast<float>(n);
        difference2 = 0.0f;
        difference3 = 0.0f;
        running = value + difference1;
    }
    stepsLeft = n - 1;
    target = x;

    if (n > 1 && plug)
        plug->TransmitState(time, ST_RUN);
}

bool OutputRamp::Render(int32_t start, int32_t count)
{
    const int32_t end = start + count;
    for (int32_t p = start; p < end; ++p)
    {
        samples[p] = running;

        bool arrived;
        // A linear move ends once running meets or passes the target in its direction. The other
        // curves count steps: n = 4 arrives on the fourth sample.
        if (curve == linear)
            arrived = difference1 > 0.0f ? target <= running : target >= running;
        else
            arrived = --stepsLeft < 0;

        if (arrived)
        {
            running = value = target;
            if (plug)
                plug->TransmitState(plug->owner->audioMaster->GetBlockStartClock() + p, ST_ONE_OFF);
            std::fill(samples + p, samples + end, target);
            return false;
        }

        running += difference1;
        if (curve != linear)
        {
            // The order matters: difference1 takes the old difference2 before that one changes.
            difference1 += difference2;
            difference2 += difference3;
        }
    }
    value = running;
    return true;
}

bool OutputRamp::Process(int32_t start, int32_t count, int32_t blockSize)
{
    if (!settled)
    {
        if (!Render(start, count))
        {
            settled = true;
            hold = blockSize;
        }
        return true;
    }
    if (hold > 0)
    {
        // The arriving span may still hold moving samples ahead of the arrival, so the value is
        // written for one block more.
        std::fill(samples + start, samples + start + std::min(hold, count), value);
        hold -= count;
        return true;
    }
    return false;
}
