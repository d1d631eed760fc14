/*
 * Open selects Fade, which raises the shared gain to 1 and then hands over to PlainCopy. StartFade
 * brings Fade back with a negative step, and once the gain reaches 0 Fade asks for an engine
 * restart. Both routines write through the pointers stored by SetIoBuffers and advance them, so
 * the next call goes on after the frames just written.
 */
#include "modules/io/ug_soundcard_out.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/io/DriverIoModule.h"

#include <algorithm>

ug_soundcard_out::ug_soundcard_out()
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
    SetProcessRoutine(&ug_base::DoNothing);
}

void ug_soundcard_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Out", DR_IN, DT_FSAMPLE, L"", L"", 0x20C, L"", nullptr);
}

int32_t ug_soundcard_out::Open()
{
    ug_base::Open();
    // Keeps the module idle through both early returns below, whatever routine was set before.
    SetProcessRoutine(&ug_base::DoNothing);
    if (refusesOversampling(*this))
        return 0;
    channelsUsed = channelsInUse(plugs);
    if (channelsUsed == 0)
        return 0; // nothing wired: silent and not registered
    SetProcessRoutine(&ug_soundcard_out::Fade);
    // At 48000 Hz the step is 1/240, so a full ramp takes 240 samples.
    step = gain = 200.0f / GetSampleRate(); // 5 ms, starting one step up
    audioMaster->RegisterSpecialIoModule(this, this);
    return 0;
}

void ug_soundcard_out::SetIoBuffers(float** channels, int32_t count)
{
    keepChannelPointers(driverChannels, channels, count);
}

void ug_soundcard_out::StartFade(bool /*fadeOut*/)
{
    SetProcessRoutine(&ug_soundcard_out::Fade);
    step = -200.0f / GetSampleRate();
    // A gain of exactly 0 is left alone: the next Fade then writes silence and requests the
    // restart at once.
    if (gain != 0.0f)
        gain = 1.0f + step; // a fade-in still running jumps to the top: the documented behaviour
}

int32_t ug_soundcard_out::DriverChannelsUsed() const
{
    // The smaller count keeps the index valid for both driverChannels and plugs.
    return std::min(static_cast<int32_t>(driverChannels.size()), channelsUsed);
}

void ug_soundcard_out::SilenceUnusedChannels(int32_t used, int32_t sampleFrames)
{
    for (size_t i = static_cast<size_t>(used); i < driverChannels.size(); ++i)
        if (float*& out = driverChannels[i])
        {
            // Channels without an input must be cleared here, since neither process routine writes
            // them otherwise.
            std::fill(out, out + sampleFrames, 0.0f);
            out += sampleFrames;
        }
}

void ug_soundcard_out::Fade(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t n = DriverChannelsUsed();
    float reached = gain;
    for (int32_t i = 0; i < n; ++i)
    {
        float*& out = driverChannels[static_cast<size_t>(i)];
        const float* in = plugs[static_cast<size_t>(i)]->GetSamplePtr();
        float g = gain; // every channel starts from the same gain
        if (out)
        {
            for (int32_t s = 0; s < sampleFrames; ++s)
            {
                out[s] = in ? g * in[bufferOffset + s] : 0.0f;
                g = std::clamp(g + step, 0.0f, 1.0f);
            }
            out += sampleFrames;
        }
        reached = g;
    }
    gain = reached;
    SilenceUnusedChannels(n, sampleFrames);

    // Without a driver channel the gain can't move, so n == 0 also counts as finished; otherwise
    // the fade would never end.
    if (gain != 0.0f && gain != 1.0f && n > 0)
        return;
    // Fade remains the routine here, so later calls write silence and repeat the request.
    if (step <= 0.0f)
        audioMaster->RequestEngineRestart(); // faded out: the engine may stop now
    else
        SetProcessRoutine(&ug_soundcard_out::PlainCopy);
}

void ug_soundcard_out::PlainCopy(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t n = DriverChannelsUsed();
    for (int32_t i = 0; i < n; ++i)
    {
        // A reference, so the advance below changes the stored pointer.
        float*& out = driverChannels[static_cast<size_t>(i)];
        if (!out)
            continue;
        if (const float* in = plugs[static_cast<size_t>(i)]->GetSamplePtr())
            std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out);
        else
            std::fill(out, out + sampleFrames, 0.0f);
        out += sampleFrames;
    }
    SilenceUnusedChannels(n, sampleFrames);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sound Out", 515, 323, &ug_soundcard_out::CreateInstance, 0x100);
} // namespace
