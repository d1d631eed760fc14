#include "modules/voice/VoiceMute.h"

#include "engine/BuiltinEngineObject.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/UPlug.h"
#include "moduledb/ModuleRegistration.h"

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

ULookup* fadeCurve(ug_base& module, const wchar_t* id, int32_t length)
{
    ULookup* table = nullptr;
    module.CreateSharedLookup(id, &table, static_cast<int32_t>(module.GetSampleRate()), length + 1, true);
    if (!table || !table->Data() || table->size < length + 1)
        return nullptr;
    if (!table->filled.exchange(true))
        for (int32_t i = 0; i <= length; ++i)
        {
            const float x = (static_cast<float>(i) / static_cast<float>(length) - 0.5f) * std::numbers::pi_v<float>;
            table->SetValue(i, (std::sin(x) + 1.0f) * 0.5f);
        }
    return table;
}
} // namespace

VoiceMute::VoiceMute()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&VoiceMute::Silence);
}

void VoiceMute::AssignPlugVariable(int32_t pinId, UPlug* plug)
{
    if (pinId == pinVoiceActive)
        plug->valuePtr = &voiceActive;
    else if (pinId == pinLegacyMode)
        plug->valuePtr = &legacyMode;
}

void VoiceMute::CreateAudioBuffers()
{
    // Plugs made by code get the same variables as plugs made from the description.
    if (UPlug* plug = GetPlug(pinVoiceActive); plug && !plug->valuePtr)
        AssignPlugVariable(pinVoiceActive, plug);
    if (UPlug* plug = GetPlug(pinLegacyMode); plug && !plug->valuePtr)
        AssignPlugVariable(pinLegacyMode, plug);
    CreatePlugBuffers();
}

void VoiceMute::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input1", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &voiceActive, L"VoiceActive", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &legacyMode, L"legacyMode", DR_IN, DT_BOOL, L"", L"", 0, L"", nullptr);
}

int32_t VoiceMute::Open()
{
    ug_base::Open();
    const float rate = GetSampleRate();
    fastLength = FastFadeLength(rate);
    slowLength = SlowFadeLength(rate);
    {
        std::lock_guard<std::mutex> hold(curveLock());
        fastCurve = fadeCurve(*this, L"VoiceMute:FadeCurveFast", fastLength);
        slowCurve = fadeCurve(*this, L"VoiceMute:FadeCurveSlow", slowLength);
    }
    // A voice that has not played yet adds nothing to what leaves the container.
    SetProcessRoutine(&VoiceMute::Silence);
    return 0;
}

void VoiceMute::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index == pinVoiceActive)
    {
        const bool active = voiceActive > 0.0f;
        if (active != lastActive)
        {
            lastActive = active;
            if (active)
            {
                if (legacyMode)
                {
                    delayLeft = 3;
                    SetProcessRoutine(&VoiceMute::StartDelay);
                }
                else
                {
                    SetProcessRoutine(&VoiceMute::PassThrough);
                }
            }
            else
            {
                // Released (0) fades slowly, stolen (negative) quickly.
                const bool released = voiceActive >= 0.0f;
                ULookup* table = released ? slowCurve : fastCurve;
                samplesLeft = released ? slowLength : fastLength;
                curve = table ? table->Data() : nullptr;
                SetProcessRoutine(curve ? &VoiceMute::Fade : &VoiceMute::Silence);
            }
        }
    }
    ReportOutputState(time);
}

void VoiceMute::ReportOutputState(int64_t time)
{
    UPlug* output = GetPlug(pinOutput);
    const UPlug* input = GetPlug(pinInput);
    if (!output || !input)
        return;
    const auto routine = processRoutine;
    uint8_t state = ST_ONE_OFF;
    if (routine == static_cast<ProcessRoutine>(&VoiceMute::PassThrough) ||
        routine == static_cast<ProcessRoutine>(&VoiceMute::StartDelay))
        state = input->streamingState == ST_RUN ? ST_RUN : ST_ONE_OFF;
    else if (routine == static_cast<ProcessRoutine>(&VoiceMute::Fade))
        state = samplesLeft > 0 ? ST_RUN : ST_ONE_OFF;
    output->TransmitState(time, state);
}

void VoiceMute::PassThrough(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = GetPlug(pinInput)->GetSamplePtr();
    float* out = GetPlug(pinOutput)->GetSamplePtr();
    if (in && out)
        std::copy(in + bufferOffset, in + bufferOffset + sampleFrames, out + bufferOffset);
}

void VoiceMute::StartDelay(int32_t bufferOffset, int32_t sampleFrames)
{
    float* out = GetPlug(pinOutput)->GetSamplePtr();
    const int32_t zeros = std::min(delayLeft, sampleFrames);
    if (out)
        std::fill(out + bufferOffset, out + bufferOffset + zeros, 0.0f);
    delayLeft -= zeros;
    if (delayLeft > 0)
        return;
    SetProcessRoutine(&VoiceMute::PassThrough);
    const UPlug* input = GetPlug(pinInput);
    if (input->streamingState != ST_RUN)
        GetPlug(pinOutput)->TransmitState(clock + zeros, ST_ONE_OFF);
    PassThrough(bufferOffset + zeros, sampleFrames - zeros);
}

void VoiceMute::Fade(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = GetPlug(pinInput)->GetSamplePtr();
    float* out = GetPlug(pinOutput)->GetSamplePtr();
    if (!in || !out)
        return;
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        if (--samplesLeft >= 0)
        {
            out[bufferOffset + i] = in[bufferOffset + i] * curve[samplesLeft];
            continue;
        }
        // Faded out: silent from this sample on.
        GetPlug(pinOutput)->TransmitState(clock + i, ST_ONE_OFF);
        SetProcessRoutine(&VoiceMute::Silence);
        Silence(bufferOffset + i, sampleFrames - i);
        return;
    }
}

void VoiceMute::Silence(int32_t bufferOffset, int32_t sampleFrames)
{
    float* out = GetPlug(pinOutput)->GetSamplePtr();
    if (out)
        std::fill(out + bufferOffset, out + bufferOffset + sampleFrames, 0.0f);
}

namespace
{
// The type is described by SDK XML; its factory makes this engine class.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Voice Mute", &BuiltinEngineObject::Factory<&VoiceMute::CreateInstance>);
} // namespace
