#include "modules/io/LatencyAdjust.h"

#include "moduledb/ModuleRegistration.h"

#include <algorithm>

LatencyAdjust::LatencyAdjust()
{
    initializePin(input_);
    initializePin(output_);
}

void* LatencyAdjust::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new LatencyAdjust());
}

int32_t LatencyAdjust::open()
{
    // Voice copies are made before the engine sets the delay on the first module: take its delay.
    void* found = nullptr;
    if (delay_ == 0 && host_ && host_->createCloneIterator(&found) == gmpi::result::ok && found)
    {
        auto* clones = static_cast<gmpi::IMpCloneIterator*>(found);
        gmpi::IMpUnknown* first = nullptr;
        clones->first();
        if (clones->next(&first) == gmpi::result::ok && first)
            if (auto* prototype = dynamic_cast<LatencyAdjust*>(first))
                delay_ = prototype->delay_;
        clones->release();
    }
    line_.assign(static_cast<size_t>(delay_), 0.0f);
    position_ = 0;
    return MpBase2::open();
}

void LatencyAdjust::onGraphStart()
{
    MpBase2::onGraphStart();
    output_.setStreaming(false, getBlockPosition());
    if (delay_ > 0)
        setSubProcess(&LatencyAdjust::Delay);
    else
        setSubProcess(&LatencyAdjust::PassThrough); // nothing to delay: no line to index
    std::fill(line_.begin(), line_.end(), input_.getValue(0));
}

void LatencyAdjust::onSetPins()
{
    output_.setStreaming(input_.isStreaming(), getBlockPosition() + delay_);
    if (!input_.isStreaming())
    {
        // The line still holds changes for `delay` samples; then one more block before sleeping.
        activeProcess_ = &MpBase2::processWithSleep;
        resetSleepCountdown();
        sleepCountdown_ += delay_;
    }
}

void LatencyAdjust::Delay(int sampleFrames)
{
    const float* in = input_.getBuffer() + getBlockPosition();
    float* out = output_.getBuffer() + getBlockPosition();
    const auto length = static_cast<int32_t>(line_.size());
    for (int i = 0; i < sampleFrames; ++i)
    {
        const float x = in[i];
        out[i] = line_[static_cast<size_t>(position_)];
        line_[static_cast<size_t>(position_)] = x;
        if (++position_ == length)
            position_ = 0;
    }
}

void LatencyAdjust::PassThrough(int sampleFrames)
{
    const float* in = input_.getBuffer() + getBlockPosition();
    std::copy(in, in + sampleFrames, output_.getBuffer() + getBlockPosition());
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB LatencyAdjust", &LatencyAdjust::CreateInstance);
} // namespace
