#include "modules/voice/PolyToMonoA.h"

#include "engine/BuiltinEngineObject.h"
#include "engine/UPlug.h"
#include "moduledb/ModuleRegistration.h"

PolyToMonoA::PolyToMonoA()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void PolyToMonoA::AssignPlugVariable(int32_t pinId, UPlug* plug)
{
    if (pinId == pinVoiceActive)
        plug->valuePtr = &voiceActive;
}

void PolyToMonoA::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"LastVoice", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &voiceActive, L"VoiceActive", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
}

void PolyToMonoA::CreateAudioBuffers()
{
    // Plugs made by code get the same variable as plugs made from the description.
    if (UPlug* plug = GetPlug(pinVoiceActive); plug && !plug->valuePtr)
        AssignPlugVariable(pinVoiceActive, plug);
    CreatePlugBuffers();
}

int32_t PolyToMonoA::Open()
{
    ug_base::Open();
    voicePosition = 0;
    for (const ug_base* copy = cloneHead; copy && copy != this; copy = copy->nextClone)
        ++voicePosition;
    flags |= UGF_CLONED;
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return 0;
}

void PolyToMonoA::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != pinVoiceActive)
        return;
    const bool active = voiceActive > 0.0f;
    if (active == lastActive)
        return;
    lastActive = active;
    if (UPlug* out = GetPlug(pinLastVoice))
    {
        const unsigned char message[3] = {0xF0, static_cast<unsigned char>(voicePosition),
                                          static_cast<unsigned char>(active ? 1 : 0)};
        out->Transmit(time, static_cast<int32_t>(sizeof(message)), message);
    }
}

namespace
{
// The type is described by SDK XML; its factory makes this engine class.
[[maybe_unused]] const int registered = registerPluginFactory(
    subtype::dsp, L"WB Poly to MonoA", &BuiltinEngineObject::Factory<&PolyToMonoA::CreateInstance>);
} // namespace
