/*
 * Sums its inputs as an adder does and reports on the voice to the container's parameter setter.
 * Monitor gathers the peak over each part of a block and sends its reports at the block's end,
 * using the state that OnPlugStateChange keeps. Open and OnPlugStateChange set Monitor after
 * calling the base class, so it remains the process routine.
 */
#include "modules/voice/ug_voice_monitor.h"

#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "modules/voice/AdderPins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ug_voice_monitor::ug_voice_monitor()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_monitor::ListPins(InterfaceObjectArray& pins)
{
    listAdderPins(pins);
}

int32_t ug_voice_monitor::Open()
{
    ug_adder2::Open();
    outputState = ST_RUN;
    setter = parentContainer ? parentContainer->GetParameterSetter() : nullptr;
    const float blocksPerSecond = static_cast<float>(audioMaster->GetBlockSize()) * 100.0f;
    // At 48000 Hz with blocks of 64 this is 48000 / 6400, cut to 7; large blocks would give 0,
    // hence the minimum of 1.
    period = std::max(1, static_cast<int32_t>(audioMaster->GetSampleRate() / blocksPerSecond));
    countdown = period;
    SetProcessRoutine(&ug_voice_monitor::Monitor);
    return 0;
}

void ug_voice_monitor::Resume()
{
    countdown = period;
    ug_adder2::Resume();
}

void ug_voice_monitor::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    ug_adder2::OnPlugStateChange(time, plug, state);
    if (plug->index > 0)
    {
        // One input that stops is not enough: the output counts as static once no input streams.
        // The base class is called first, so its list is current.
        if (state == ST_RUN)
            outputState = ST_RUN;
        else if (streamingInputs.empty())
            outputState = ST_STATIC;
        staticBlocks = 0;
    }
    SetProcessRoutine(&ug_voice_monitor::Monitor); // a monitor never sleeps while its voice runs
}

void ug_voice_monitor::Report(int32_t type, int32_t p1, int32_t p2)
{
    if (setter)
        setter->AddEvent(new EngineEvent(audioMaster->GetSampleClock(), type, p1, p2, voiceNumber));
}

void ug_voice_monitor::Monitor(int32_t bufferOffset, int32_t sampleFrames)
{
    if (!streamingInputs.empty())
        ProcessStreaming(bufferOffset, sampleFrames);
    else if (float* out = GetPlug(0)->GetSamplePtr())
        std::fill(out + bufferOffset, out + bufferOffset + sampleFrames, staticSum);

    // The peak is the largest single input sample, not that of the sum: 0.4 and 0.5 give 0.5.
    if (outputState == ST_RUN)
        for (const float* in : streamingInputs)
            for (int32_t i = 0; i < sampleFrames; ++i)
                peak = std::max(peak, std::fabs(in[bufferOffset + i]));

    if (bufferOffset + sampleFrames < audioMaster->GetBlockSize())
        return; // reports go out at the end of the block
    if (outputState != lastReported)
    {
        Report(UET_VOICE_OUTPUT_STATUS, outputState, 0);
        lastReported = outputState;
    }
    // Sent once, at the second block end after the last input change.
    if (outputState != ST_RUN && ++staticBlocks == 2)
        Report(UET_VOICE_STATIC, outputState, 0);
    if (countdown-- <= 0)
    {
        int32_t bits = 0;
        // Carries the float's bits unchanged in an integer parameter.
        std::memcpy(&bits, &peak, sizeof(bits));
        Report(UET_VOICE_PEAK, outputState, bits);
        peak = 0.0f;
        countdown = period;
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VoiceMonitor", 0, 32829, &ug_voice_monitor::CreateInstance, 0);
} // namespace
