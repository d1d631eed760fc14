/*
 * Open counts the outputs in use, sets their streaming states and registers the module with the
 * audio master. The driver then stores its channel pointers through SetIoBuffers, and CopyInputs
 * reads from them and moves them on, so successive calls within one driver buffer continue where
 * the last one stopped.
 */
#include "modules/io/ug_soundcard_in.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/io/DriverIoModule.h"

#include <algorithm>

ug_soundcard_in::ug_soundcard_in()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_soundcard_in::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"In", DR_OUT, DT_FSAMPLE, L"", L"", 0xC, L"", nullptr);
}

int32_t ug_soundcard_in::Open()
{
    ug_base::Open();
    if (refusesOversampling(*this))
    {
        for (UPlug* output : plugs)
            output->TransmitState(clock, ST_ONE_OFF);
        return 0;
    }
    channelsUsed = channelsInUse(plugs);
    // With four outputs and channelsUsed at 2, outputs 0 and 1 stream while 2 and 3 get a one-off
    // state.
    for (size_t i = 0; i < plugs.size(); ++i)
        plugs[i]->TransmitState(clock, static_cast<int32_t>(i) < channelsUsed ? ST_RUN : ST_ONE_OFF);
    // With nothing in use, the idle routine from the constructor stays.
    if (channelsUsed > 0)
        SetProcessRoutine(&ug_soundcard_in::CopyInputs);
    audioMaster->RegisterSpecialIoModule(this, this);
    return 0;
}

void ug_soundcard_in::SetIoBuffers(float** channels, int32_t count)
{
    // Grows only when the driver hands more channels than before.
    keepChannelPointers(driverChannels, channels, count);
}

void ug_soundcard_in::CopyInputs(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t n = std::min(static_cast<int32_t>(driverChannels.size()), channelsUsed);
    for (int32_t i = 0; i < channelsUsed && i < static_cast<int32_t>(plugs.size()); ++i)
    {
        float* out = plugs[static_cast<size_t>(i)]->GetSamplePtr();
        if (!out)
            continue;
        out += bufferOffset;
        // Kept as a pointer to the stored entry, so the advance below persists into the next call.
        // Outputs from n up have no driver channel and are filled with silence.
        float** in = i < n ? &driverChannels[static_cast<size_t>(i)] : nullptr;
        if (in && *in)
        {
            std::copy(*in, *in + sampleFrames, out);
            *in += sampleFrames;
        }
        else
        {
            std::fill(out, out + sampleFrames, 0.0f);
        }
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sound In", 516, 323, &ug_soundcard_in::CreateInstance, 0x100);
} // namespace
