/*
 * Runs one voice's signal through four sub-processes, of which one is in use at a time. onSetPins
 * picks it when the voice turns active or inactive; StartDelay then hands over to PassThrough, and
 * Fade to Silence, by themselves and in mid-block if need be. The fade tables are obtained in
 * open, and the audio thread only reads them.
 */
#include "modules/voice/VoiceMute.h"

#include "moduledb/ModuleRegistration.h"
#include "sdk/Utf16Text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace
{
// Several engines may open voice mutes at once; one of them fills each table.
std::mutex& curveLock()
{
    static std::mutex lock;
    return lock;
}

// A rising half sine of length + 1 entries, shared by every voice mute of the engine at this rate.
const float* fadeCurve(gmpi::IMpHost* host, const wchar_t* name, float sampleRate, int32_t length)
{
    void* data = nullptr;
    int32_t needsFilling = 0;
    // One entry more than the length, because both ends of the curve, index 0 and index length,
    // are stored.
    const int32_t bytes = (length + 1) * static_cast<int32_t>(sizeof(float));
    if (!host || length < 1 ||
        host->allocateSharedMemory(gmpi_sdk::utf16FromWide(name).c_str(), &data, sampleRate, bytes, &needsFilling) !=
            gmpi::result::ok ||
        !data)
        return nullptr;
    auto* table = static_cast<float*>(data);
    if (needsFilling)
        for (int32_t i = 0; i <= length; ++i)
        {
            // x runs from -pi/2 to pi/2, so the entries rise from 0 at i = 0 through 0.5 halfway
            // to 1 at i = length.
            const float x = (static_cast<float>(i) / static_cast<float>(length) - 0.5f) * std::numbers::pi_v<float>;
            table[i] = (std::sin(x) + 1.0f) * 0.5f;
        }
    return table;
}
} // namespace

VoiceMute::VoiceMute()
{
    initializePin(input_);
    initializePin(voiceActive_);
    initializePin(output_);
    initializePin(legacyMode_);
}

void* VoiceMute::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new VoiceMute());
}

int32_t VoiceMute::open()
{
    const float rate = getSampleRate();
    // At 48000 Hz these are about 240 and 960 samples.
    fastLength_ = FastFadeLength(rate);
    slowLength_ = SlowFadeLength(rate);
    {
        std::lock_guard<std::mutex> hold(curveLock());
        fastCurve_ = fadeCurve(host_, L"VoiceMute:FadeCurveFast", rate, fastLength_);
        slowCurve_ = fadeCurve(host_, L"VoiceMute:FadeCurveSlow", rate, slowLength_);
    }
    // A voice that has not played yet adds nothing to what leaves the container.
    setSubProcess(&VoiceMute::Silence);
    return MpBase::open();
}

void VoiceMute::onSetPins()
{
    if (voiceActive_.isUpdated())
    {
        const float level = voiceActive_.getValue();
        const bool active = level > 0.0f;
        // Only a change between active and inactive picks a new sub-process. Going from one
        // positive level to another, or from 0 to a negative one, leaves a running sub-process
        // alone.
        if (active != lastActive_)
        {
            lastActive_ = active;
            if (active)
            {
                if (legacyMode_.getValue())
                {
                    // Legacy mode puts three samples of silence before the signal.
                    delayLeft_ = 3;
                    setSubProcess(&VoiceMute::StartDelay);
                }
                else
                {
                    setSubProcess(&VoiceMute::PassThrough);
                }
            }
            else
            {
                // Released (0) fades slowly, stolen (negative) quickly.
                const bool released = level >= 0.0f;
                curve_ = released ? slowCurve_ : fastCurve_;
                // Has to match the chosen curve's length, because Fade uses this count as its
                // index into the table.
                samplesLeft_ = released ? slowLength_ : fastLength_;
                // Without a table the voice is cut at once, so Fade never sees a null curve.
                setSubProcess(curve_ ? &VoiceMute::Fade : &VoiceMute::Silence);
            }
        }
    }

    // Worked out on every pin update, because the input may start or stop streaming while the
    // sub-process stays the same. A fade streams even over a constant input, since its gain
    // changes at each sample.
    bool streaming = false;
    if (subProcess_ == static_cast<SubProcessPtr>(&VoiceMute::PassThrough) ||
        subProcess_ == static_cast<SubProcessPtr>(&VoiceMute::StartDelay))
        streaming = input_.isStreaming();
    else if (subProcess_ == static_cast<SubProcessPtr>(&VoiceMute::Fade))
        streaming = samplesLeft_ > 0;
    output_.setStreaming(streaming);
}

void VoiceMute::PassThrough(int bufferOffset, int sampleFrames)
{
    const float* in = input_.getBuffer();
    float* out = output_.getBuffer();
    if (in && out)
        std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out + bufferOffset);
}

void VoiceMute::StartDelay(int bufferOffset, int sampleFrames)
{
    float* out = output_.getBuffer();
    // The delay may span calls: with 3 left and 2 frames, two zeros are written and 1 is left; the
    // next call writes one zero and passes on the rest.
    const int32_t zeros = std::min(delayLeft_, sampleFrames);
    if (out)
        std::fill(out + bufferOffset, out + bufferOffset + zeros, 0.0f);
    delayLeft_ -= zeros;
    if (delayLeft_ > 0)
        return;
    setSubProcess(&VoiceMute::PassThrough);
    if (!input_.isStreaming())
        output_.setStreaming(false, bufferOffset + zeros);
    PassThrough(bufferOffset + zeros, sampleFrames - zeros);
}

void VoiceMute::Fade(int bufferOffset, int sampleFrames)
{
    const float* in = input_.getBuffer();
    float* out = output_.getBuffer();
    if (!in || !out)
        return;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        // Counts down before use: a fade of 240 samples reads entries 239 to 0, and the sample
        // after that ends it.
        if (--samplesLeft_ >= 0)
        {
            out[bufferOffset + i] = in[bufferOffset + i] * curve_[samplesLeft_];
            continue;
        }
        // Faded out: silent from this sample on.
        output_.setStreaming(false, bufferOffset + i);
        setSubProcess(&VoiceMute::Silence);
        // The rest of this call's frames still has to be written here.
        Silence(bufferOffset + i, sampleFrames - i);
        return;
    }
}

void VoiceMute::Silence(int bufferOffset, int sampleFrames)
{
    float* out = output_.getBuffer();
    if (out)
        std::fill(out + bufferOffset, out + bufferOffset + sampleFrames, 0.0f);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Voice Mute", &VoiceMute::CreateInstance);
} // namespace
