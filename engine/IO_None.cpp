/*
 * Runs the engine block by block without hardware. Start resets the sample count and start time
 * that the paced loop in Run measures against, so it must come first.
 */
#include "engine/IO_None.h"

#include "engine/AudioDriverClient.h"

#include <chrono>
#include <thread>

namespace
{
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void IO_None::ListOutputs()
{
    if (outputsListed_)
        return;
    outputsListed_ = true;
    outputs_.push_back(std::make_unique<IO_output_info>(L"<none>", L"<none>", this));
}

bool IO_None::Start()
{
    samplesProcessed_ = 0;
    startTime_ = steadyNanoseconds();
    return true;
}

void IO_None::Run()
{
    if (!client_)
        return;
    const int n = GetBlockSize();
    // Pacing is read once, so a change during the loop waits for the next Run.
    if (!IsPaced())
    {
        while (!client_->isStopped() && !IsFailed())
            ProcessBlock(n);
        return;
    }

    const int64_t rate = GetSampleRate();
    if (rate <= 0)
    {
        errorText_ = L"The sample rate is not set.";
        SetFailed(true);
        return;
    }
    // The loop below tests for a stop only after a block.
    if (client_->isStopped())
        return;
    do
    {
        if (IsFailed())
            return;
        ProcessBlock(n);
        samplesProcessed_ += n;
        const int64_t elapsedMs = (steadyNanoseconds() - startTime_) / 1000000;
        // Counted from Start, so rounding does not accumulate: 960 samples at 48000 Hz give 20 ms,
        // and with 15 ms elapsed the thread sleeps 5.
        const int64_t targetMs = samplesProcessed_ * 1000 / rate;
        if (targetMs > elapsedMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(targetMs - elapsedMs));
    } while (!client_->isStopped());
}
