/*
 * Folds a plug's samples into a running minimum and maximum and queues each pair as one message
 * for the reply handle. The countdown and both extremes persist between Process calls, so a point
 * may span several blocks.
 */
#include "engine/AudioWaveMonitor.h"

#include "core/NumberUtils.h"
#include "core/QueMessage.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>

AudioWaveMonitor::AudioWaveMonitor(UPlug* watched, int32_t replyHandle, int32_t sampleRate,
                                   gmpi::hosting::IWriteableQue* queue)
    : samplesPerPoint(static_cast<int32_t>(std::lround(static_cast<float>(sampleRate) * (1.0f / 96.0f)))),
      plug_(watched), replyHandle_(replyHandle), queue_(queue), countdown_(samplesPerPoint)
{
}

void AudioWaveMonitor::Process(int32_t offset, int32_t frames)
{
    const float* samples = plug_->GetSamplePtr();
    if (!samples)
        return;
    for (int32_t i = 0; i < frames; ++i)
    {
        const float x = samples[offset + i];
        if (countdown_ > 0)
        {
            runningMin_ = std::min(runningMin_, x);
            runningMax_ = std::max(runningMax_, x);
        }
        else
        {
            // This sample opens the next point: it seeds both extremes below and counts as the
            // first of samplesPerPoint samples, 500 at 48000 Hz.
            countdown_ = samplesPerPoint;
            if (queue_)
            {
                struct
                {
                    int32_t count;
                    float minimum;
                    float maximum;
                } point{2, runningMin_, runningMax_};
                gmpi::hosting::writeQueMessage(*queue_, replyHandle_, fourCharCode("hvsw"), &point, sizeof(point));
            }
            runningMin_ = runningMax_ = x;
        }
        --countdown_;
    }
}
