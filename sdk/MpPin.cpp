/*
 * Moves values and streaming state between pins and the module's host. For incoming events, an
 * audio input first takes over the streaming state, then the registered handler runs, then the
 * changed flag drops. Outgoing values and streaming changes carry a block position and need an
 * owner with a host to be sent.
 */
#include "sdk/MpPin.h"

void MpPinBase::processEvent(const gmpi::MpEvent* e)
{
    if (eventHandler_ && plugin_)
        (plugin_->*eventHandler_)(e);
}

void MpPinBase::sendPinUpdate(int32_t size, const void* data, int32_t blockPosition)
{
    if (!plugin_ || !plugin_->getHost())
        return;
    const int32_t position = blockPosition == -1 ? plugin_->getBlockPosition() : blockPosition;
    plugin_->getHost()->setPin(position, id_, size, data);
}

float MpAudioPinBase::getValue(int32_t blockPosition) const
{
    if (!buffer_)
        return 0.0f;
    // A pin without an owner keeps -1 here and so reads sample 0.
    const int32_t position = blockPosition == -1 && plugin_ ? plugin_->getBlockPosition() : blockPosition;
    return buffer_[position < 0 ? 0 : position];
}

void AudioInPin::preProcessEvent(const gmpi::MpEvent* e)
{
    if (e->eventType != gmpi::EVENT_PIN_STREAMING_START && e->eventType != gmpi::EVENT_PIN_STREAMING_STOP)
        return;
    streamingChanged_ = true;
    const bool nowStreaming = e->eventType == gmpi::EVENT_PIN_STREAMING_START;
    // A repeated start or stop still marks the pin as changed, but the module hears only of real
    // transitions.
    if (nowStreaming != streaming_)
    {
        streaming_ = nowStreaming;
        if (plugin_)
            plugin_->onSetStreaming(nowStreaming);
    }
    // A new constant value still has to be processed once before the module may sleep.
    if (!streaming_ && plugin_)
        plugin_->raiseSleepCountdown(1);
}

void AudioInPin::postProcessEvent(const gmpi::MpEvent* e)
{
    if (e->eventType == gmpi::EVENT_PIN_STREAMING_START || e->eventType == gmpi::EVENT_PIN_STREAMING_STOP)
        streamingChanged_ = false;
}

void AudioOutPin::setStreaming(bool isStreaming, int32_t blockPosition)
{
    if (!plugin_)
        return;
    const int32_t position = blockPosition == -1 ? plugin_->getBlockPosition() : blockPosition;
    if (isStreaming != streaming_)
    {
        streaming_ = isStreaming;
        plugin_->onSetStreaming(isStreaming);
    }
    // Repeated static calls count too, since each may announce a new constant: with blocks of 64
    // and a change 10 samples past the block position, the countdown becomes at least 74.
    if (!isStreaming)
        plugin_->resetSleepCountdown(position);
    if (auto* host = plugin_->getHost())
        host->setPinStreaming(position, id_, isStreaming ? 1 : 0);
}
