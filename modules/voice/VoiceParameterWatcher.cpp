#include "modules/voice/VoiceParameterWatcher.h"

#include "engine/BuiltinEngineObject.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistration.h"

VoiceParameterWatcher::VoiceParameterWatcher()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void VoiceParameterWatcher::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &polyphony, L"Polyphony", DR_IN, DT_INT, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &reserveVoices, L"ReserveVoices", DR_IN, DT_INT, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &allocationMode, L"VoiceAllocationMode", DR_IN, DT_INT, L"", L"", 0, L"", nullptr);
}

void VoiceParameterWatcher::CreateAudioBuffers()
{
    int32_t* variables[] = {&polyphony, &reserveVoices, &allocationMode};
    for (int32_t pin = pinPolyphony; pin <= pinVoiceAllocationMode; ++pin)
        if (UPlug* plug = GetPlug(pin); plug && !plug->valuePtr)
            plug->valuePtr = variables[pin];
    CreatePlugBuffers();
}

void VoiceParameterWatcher::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t /*state*/)
{
    ug_container* voices = parentContainer;
    if (!voices)
        return;
    switch (plug->index)
    {
    case pinPolyphony:
        voices->SetPolyphony(polyphony);
        break;
    case pinReserveVoices:
        voices->SetReserveVoices(reserveVoices);
        break;
    case pinVoiceAllocationMode:
        if (VoiceList::IsMonoMode(allocationMode) && audioMaster)
            voices->ReleaseKey(audioMaster->GetSampleClock(), -1);
        break;
    default:
        break;
    }
}

namespace
{
// The type is described by SDK XML; its factory makes this engine class.
[[maybe_unused]] const int registered = registerPluginFactory(
    subtype::dsp, L"WB VoiceParameterWatcher", &BuiltinEngineObject::Factory<&VoiceParameterWatcher::CreateInstance>);
} // namespace
