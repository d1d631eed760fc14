/*
 * Runs a module's processing between its events and asks the host to let it sleep once a countdown
 * has run out. process cuts the span at the event times; runActiveProcess then calls either the
 * module's routine directly or processWithSleep, which counts sleepCountdown_ down around that
 * routine. activeProcess_ holds this choice and changes with streaming pins, the sleep mode and
 * the outcome of a managed run. Both classes follow the same logic and differ in how the routine
 * learns its start position.
 */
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
        // With 64 samples and events at 0, 16 and 16, the first is dispatched before any sample,
        // 16 samples run, the other two are dispatched together and 48 samples finish the span. An
        // event behind the current position is dispatched at once.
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

} // namespace

// Answers false when sleeping is not allowed, which makes the caller switch to calling the routine
// directly; true keeps the managed path.
template <class Module> bool MpPluginBase::runWithSleep(int32_t frames, Module& module)
{
    int32_t remaining = frames;
    for (;;)
    {
        if (!sleepAllowed())
        {
            if (remaining > 0)
                module.runStretch(remaining);
            return false;
        }
        if (sleepCountdown_ < 1)
        {
            // Going to sleep drops the rest of the run: a countdown of 40 in a run of 64 processes
            // 40 samples and leaves 24. While sleeping is held off, the countdown becomes those 24
            // instead and they are processed.
            if (maySleepNow_)
            {
                if (host_)
                    host_->sleep();
                return true;
            }
            sleepCountdown_ = remaining;
        }
        if (remaining <= 0)
            return true;
        const int32_t n = std::min(sleepCountdown_, remaining);
        module.runStretch(n);
        // An output change inside the stretch reset the countdown counted from the stretch's start.
        sleepCountdown_ -= n;
        remaining -= n;
        blockPosition_ += n;
        if (remaining <= 0)
            return true;
    }
}

// ---------------------------------------------------------------------------------------------
// MpBase2

void MpBase2::process(int32_t count, const gmpi::MpEvent* events)
{
    runSpan(*this, count, events, blockPosition_, maySleepNow_);
}

void MpBase2::runActiveProcess(int32_t /*offset*/, int32_t sampleFrames)
{
    const bool managed = activeProcess_ == &MpBase2::processWithSleep;
    (this->*activeProcess_)(sampleFrames);
    // The sub-process ran alone and its last streaming output went static inside the stretch: the
    // countdown was reset counted from the stretch's start.
    if (!managed && activeProcess_ == &MpBase2::processWithSleep)
        sleepCountdown_ -= sampleFrames;
}

void MpBase2::processWithSleep(int sampleFrames)
{
    // The run moves the position so the routine can read it; it is restored because runSpan
    // advances it by the same samples itself.
    const int32_t start = blockPosition_;
    if (!runWithSleep(sampleFrames, *this))
        activeProcess_ = subProcess_;
    blockPosition_ = start;
}

void MpBase2::runStretch(int32_t sampleFrames)
{
    (this->*subProcess_)(sampleFrames);
}

// Each call must match one real change of a pin, because the running count decides whether the
// direct path is used; mode 1 overrides it.
void MpBase2::onSetStreaming(bool isStreaming)
{
    streamingPinCount_ += isStreaming ? 1 : -1;
    activeProcess_ = streamingPinCount_ != 0 && sleepMode_ != 1 ? subProcess_ : &MpBase2::processWithSleep;
}

void MpBase2::setSubProcess(SubProcessPtr routine)
{
    // If the sleep logic is active it stays in charge and picks up the new routine through
    // subProcess_.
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

void MpBase::runActiveProcess(int32_t offset, int32_t sampleFrames)
{
    const bool managed = activeProcess_ == &MpBase::processWithSleep;
    (this->*activeProcess_)(offset, sampleFrames);
    if (!managed && activeProcess_ == &MpBase::processWithSleep)
        sleepCountdown_ -= sampleFrames;
}

void MpBase::processWithSleep(int bufferOffset, int sampleFrames)
{
    const int32_t start = blockPosition_;
    // runStretch passes blockPosition_ on as the buffer offset, so the run has to start from the
    // given one.
    blockPosition_ = bufferOffset;
    if (!runWithSleep(sampleFrames, *this))
        activeProcess_ = subProcess_;
    blockPosition_ = start;
}

void MpBase::runStretch(int32_t sampleFrames)
{
    (this->*subProcess_)(blockPosition_, sampleFrames);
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
        // activeProcess_ is left alone; processWithSleep hands over to the direct path at its next
        // run once sleepAllowed() says no.
        sleepMode_ = 0;
    }
}
