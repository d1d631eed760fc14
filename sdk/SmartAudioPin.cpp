/*
 * Fills an audio output stretch by stretch through a member-function pointer that selects the
 * current shape: first call, constant, linear, cubic or pulse. Setting a value picks the routine,
 * prepares its steps and reports the streaming state; the samples are written when the owner next
 * calls subProcess. Until processFirst has run, setValue takes a new value at once, without a
 * glide. The linear, cubic and pulse routines end in arrive, which switches back to the constant
 * fill and reports the pin static.
 */
#include "sdk/SmartAudioPin.h"

#include <algorithm>

int32_t SmartAudioPin::position(int32_t blockPosition) const
{
    return blockPosition == -1 && plugin_ ? plugin_->getBlockPosition() : blockPosition;
}

void SmartAudioPin::setTransitionTime(double samples)
{
    transitionTime_ = std::max(samples, 1.0);
    rate_ = 1.0 / transitionTime_;
}

void SmartAudioPin::setCurveType(int32_t curve)
{
    curve_ = curve;
    const double sampleRate = plugin_ ? plugin_->getSampleRate() : 0.0;
    if (sampleRate <= 0.0)
        return;
    // At 48000 Hz this is 1/720 per sample, and the adaptive curve moves it between 1/2400 and
    // 1/48. It replaces a rate from setTransitionTime, while the cubic ease and the pulse go on
    // using transitionTime_.
    rate_ = 66.66666666666667 / sampleRate; // 15 ms
    slowestRate_ = 20.0 / sampleRate;       // 50 ms
    fastestRate_ = 1000.0 / sampleRate;     // 1 ms
}

void SmartAudioPin::setValue(float value, int32_t blockPosition)
{
    const int32_t at = position(blockPosition);
    if (transitionTime_ <= 0.0 || !processedOnce_)
    {
        setValueInstant(value, at);
        return;
    }
    const double x = value;
    // Compared with the present output, not the target, so asking for the value a glide is just
    // passing stops it there.
    if (x == current_)
    {
        target_ = x;
        rampRunning_ = false;
        outputProcess_ = &SmartAudioPin::processConstant;
        if (isStreaming())
            setStreaming(false, at);
        return;
    }

    const double d = x - current_;
    target_ = x;
    if (curve_ == 0 || curve_ == 2)
    {
        if (curve_ == 2)
        {
            // Retriggered while gliding: a little faster each time; a fresh ramp: a little slower.
            if (rampRunning_)
                rate_ = std::min(rate_ * 1.05, fastestRate_);
            else
                rate_ = std::max(rate_ * 0.9, slowestRate_);
        }
        // Scaling by the distance makes a ramp last 1 / rate_ samples whatever its size.
        increment_ = d * rate_;
        rampRunning_ = true;
        outputProcess_ = &SmartAudioPin::processLinear;
    }
    else
    {
        // Forward differences of d * (3n^2/t^2 - 2n^3/t^3) leave three additions per sample. With
        // t = 4 and d = 1 the samples are 10/64, 32/64 and 54/64, then arrive sets the target
        // itself.
        const double t = transitionTime_;
        const double t3 = t * t * t;
        stepsLeft_ = static_cast<int32_t>(t) - 1;
        current_ += (3.0 * t - 2.0) * d / t3;
        first_ = (3.0 * t - 2.0) * d / t3 + 6.0 * (t - 2.0) * d / t3;
        second_ = -12.0 * d / t3 + 6.0 * (t - 2.0) * d / t3;
        third_ = -12.0 * d / t3;
        rampRunning_ = false;
        outputProcess_ = &SmartAudioPin::processCubic;
    }
    setStreaming(true, at);
}

void SmartAudioPin::setValueInstant(float value, int32_t blockPosition)
{
    const double x = value;
    // Must be worked out before current_ is overwritten below.
    const bool changed = x != current_ || isStreaming();
    current_ = target_ = x;
    rampRunning_ = false;
    outputProcess_ = processedOnce_ ? &SmartAudioPin::processConstant : &SmartAudioPin::processFirst;
    if (changed && processedOnce_)
        setStreaming(false, position(blockPosition));
}

void SmartAudioPin::pulse(float value, int32_t blockPosition)
{
    current_ = target_ = value;
    rampRunning_ = false;
    stepsLeft_ = static_cast<int32_t>(transitionTime_);
    outputProcess_ = &SmartAudioPin::processPulse;
    setStreaming(false, position(blockPosition));
}

void SmartAudioPin::processFirst(int32_t blockPosition, int32_t sampleFrames)
{
    processedOnce_ = true;
    outputProcess_ = &SmartAudioPin::processConstant;
    setStreaming(false, blockPosition);
    processConstant(blockPosition, sampleFrames);
}

void SmartAudioPin::processConstant(int32_t blockPosition, int32_t sampleFrames)
{
    if (buffer_)
        std::fill(buffer_ + blockPosition, buffer_ + blockPosition + sampleFrames, static_cast<float>(current_));
}

void SmartAudioPin::arrive(int32_t blockPosition, int32_t from, int32_t end)
{
    // Taking the target itself drops the overshoot or rounding error the steps have gathered.
    current_ = target_;
    rampRunning_ = false;
    outputProcess_ = &SmartAudioPin::processConstant;
    if (buffer_)
        std::fill(buffer_ + blockPosition + from, buffer_ + blockPosition + end, static_cast<float>(current_));
    setStreaming(false, blockPosition + from);
}

void SmartAudioPin::processLinear(int32_t blockPosition, int32_t sampleFrames)
{
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        current_ += increment_;
        if (increment_ > 0.0 ? current_ >= target_ : current_ <= target_)
        {
            arrive(blockPosition, i, sampleFrames);
            return;
        }
        if (buffer_)
            buffer_[blockPosition + i] = static_cast<float>(current_);
    }
}

void SmartAudioPin::processCubic(int32_t blockPosition, int32_t sampleFrames)
{
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        if (stepsLeft_ <= 0)
        {
            arrive(blockPosition, i, sampleFrames);
            return;
        }
        if (buffer_)
            buffer_[blockPosition + i] = static_cast<float>(current_);
        --stepsLeft_;
        current_ += first_;
        first_ += second_;
        second_ += third_;
    }
}

void SmartAudioPin::processPulse(int32_t blockPosition, int32_t sampleFrames)
{
    // The pin was reported static although its drop to 0 is still to come, so the countdown is
    // restarted on each stretch of the hold.
    if (plugin_)
        plugin_->resetSleepCountdown(blockPosition);
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        if (stepsLeft_ <= 0)
        {
            target_ = 0.0;
            arrive(blockPosition, i, sampleFrames);
            return;
        }
        if (buffer_)
            buffer_[blockPosition + i] = static_cast<float>(current_);
        --stepsLeft_;
    }
}
