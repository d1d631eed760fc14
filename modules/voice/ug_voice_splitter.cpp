/*
 * Copies each block of input samples to a single output, chosen in Open from the voice number. A
 * state change on the input is passed on to that output and picks the process routine: Copy while
 * the input runs, otherwise CopyStatic until the sleep countdown is used up, then SleepIfIdle.
 */
#include "modules/voice/ug_voice_splitter.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>

ug_voice_splitter::ug_voice_splitter()
{
    // A wire into its voice copies ends a voice for the voice monitor, and the feedback search
    // treats it as already visited.
    flags |= UGF_VOICE_SPLITTER | UGF_VISITED;
    SetProcessRoutine(&ug_voice_splitter::Copy);
}

void ug_voice_splitter::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0x48, L"", nullptr);
}

int32_t ug_voice_splitter::Open()
{
    ug_base::Open();
    const int32_t outputs = static_cast<int32_t>(plugs.size()) - 1;
    // Voice 3 gives index 2 and so plugs[3], because plugs[0] is the input.
    const int32_t index = std::max(voiceNumber - 1, 0);
    selected = index < outputs ? plugs[static_cast<size_t>(index) + 1] : nullptr;
    SetProcessRoutine(selected ? &ug_voice_splitter::Copy : &ug_base::SleepIfIdle);
    return 0;
}

void ug_voice_splitter::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    if (!selected || plug->index != 0)
        return;
    selected->TransmitState(time, static_cast<uint8_t>(state));
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_voice_splitter::Copy);
        return;
    }
    // Copying goes on for the length of the countdown, restarted here, so the output buffer still
    // receives the input after it stops running.
    ResetSleepCountdown();
    SetProcessRoutine(&ug_voice_splitter::CopyStatic);
}

void ug_voice_splitter::Copy(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = plugs.empty() ? nullptr : plugs[0]->GetSamplePtr();
    // Null when the voice has no output, and then nothing is written.
    float* out = selected ? selected->GetSamplePtr() : nullptr;
    if (in && out)
        std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out + bufferOffset);
}

void ug_voice_splitter::CopyStatic(int32_t bufferOffset, int32_t sampleFrames)
{
    Copy(bufferOffset, sampleFrames);
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VoiceSplitter", 152, 324, &ug_voice_splitter::CreateInstance, 0x100);
} // namespace
