#include "sdk/MpBase2.h"

#include <algorithm>

namespace
{
// The events after `first` that share its time.
const gmpi::MpEvent* groupEnd(const gmpi::MpEvent* first)
{
    const gmpi::MpEvent* e = first->next;
    while (e && e->timeDelta == first->timeDelta)
        e = e->next;
    return e;
}

// Walks the events of a span in groups of one time: before each group the samples up to its time
// are processed (with sleeping held off, a later event may still need the module), after the
// last group the rest of the span.
template <class Module>
void runSpan(Module& module, int32_t count, const gmpi::MpEvent* events, int32_t& blockPosition, bool& maySleepNow)
{
    blockPosition = 0;
    int32_t remaining = count;
    for (const gmpi::MpEvent* e = events; e;)
    {
        const int32_t ahead = std::min(e->timeDelta - blockPosition, remaining);
        if (ahead > 0)
        {
            maySleepNow = false;
            module.runActiveProcess(blockPosition, ahead);
            maySleepNow = true;
            remaining -= ahead;
            blockPosition += ahead;
            if (remaining <= 0)
                return;
        }
        const gmpi::MpEvent* end = groupEnd(e);
        module.dispatchGroup(e, end);
        e = end;
    }
    module.runActiveProcess(blockPosition, remaining);
}

bool sleepAllowed(int32_t sleepMode, int32_t streamingPins)
{
    return sleepMode == 1 || (sleepMode == -1 && streamingPins == 0);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MpBase2

void MpBase2::process(int32_t count, const gmpi::MpEvent* events)
{
    runSpan(*this, count, events, blockPosition_, maySleepNow_);
}

void MpBase2::processWithSleep(int sampleFrames)
{
    const int32_t start = blockPosition_;
    int32_t remaining = sampleFrames;
    for (;;)
    {
        if (!sleepAllowed(sleepMode_, streamingPinCount_))
        {
            activeProcess_ = subProcess_;
            if (remaining > 0)
                (this->*subProcess_)(remaining);
            break;
        }
        if (sleepCountdown_ < 1)
        {
            if (maySleepNow_)
            {
                if (host_)
                    host_->sleep();
                break;
            }
            sleepCountdown_ = remaining;
        }
        if (remaining <= 0)
            break;
        const int32_t n = std::min(sleepCountdown_, remaining);
        (this->*subProcess_)(n);
        sleepCountdown_ -= n;
        remaining -= n;
        blockPosition_ += n;
        if (remaining <= 0)
            break;
    }
    blockPosition_ = start;
}

void MpBase2::onSetStreaming(bool isStreaming)
{
    streamingPinCount_ += isStreaming ? 1 : -1;
    activeProcess_ = streamingPinCount_ != 0 && sleepMode_ != 1 ? subProcess_ : &MpBase2::processWithSleep;
}

void MpBase2::setSubProcess(SubProcessPtr routine)
{
    if (activeProcess_ != &MpBase2::processWithSleep)
        activeProcess_ = routine;
    subProcess_ = routine;
}

void MpBase2::setSleep(bool allowed)
{
    if (allowed)
    {
        sleepMode_ = 1;
        activeProcess_ = &MpBase2::processWithSleep;
    }
    else
    {
        sleepMode_ = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// MpBase

void MpBase::process(int32_t count, const gmpi::MpEvent* events)
{
    runSpan(*this, count, events, blockPosition_, maySleepNow_);
}

void MpBase::processWithSleep(int bufferOffset, int sampleFrames)
{
    int32_t offset = bufferOffset;
    int32_t remaining = sampleFrames;
    for (;;)
    {
        if (!sleepAllowed(sleepMode_, streamingPinCount_))
        {
            activeProcess_ = subProcess_;
            if (remaining > 0)
                (this->*subProcess_)(offset, remaining);
            break;
        }
        if (sleepCountdown_ < 1)
        {
            if (maySleepNow_)
            {
                if (host_)
                    host_->sleep();
                break;
            }
            sleepCountdown_ = remaining;
        }
        if (remaining <= 0)
            break;
        const int32_t n = std::min(sleepCountdown_, remaining);
        (this->*subProcess_)(offset, n);
        sleepCountdown_ -= n;
        remaining -= n;
        offset += n;
        if (remaining <= 0)
            break;
    }
}

void MpBase::onSetStreaming(bool isStreaming)
{
    streamingPinCount_ += isStreaming ? 1 : -1;
    activeProcess_ = streamingPinCount_ != 0 && sleepMode_ != 1 ? subProcess_ : &MpBase::processWithSleep;
}

void MpBase::setSubProcess(SubProcessPtr routine)
{
    if (activeProcess_ != &MpBase::processWithSleep)
        activeProcess_ = routine;
    subProcess_ = routine;
}

void MpBase::setSleep(bool allowed)
{
    if (allowed)
    {
        sleepMode_ = 1;
        activeProcess_ = &MpBase::processWithSleep;
    }
    else
    {
        sleepMode_ = 0;
    }
}
