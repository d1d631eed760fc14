#include "modules/voice/ug_voice_monitor.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/voice/AdderPins.h"

ug_voice_monitor::ug_voice_monitor()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until summing and the voice reports are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_monitor::ListPins(InterfaceObjectArray& pins)
{
    listAdderPins(pins);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VoiceMonitor", 0, 32829, &ug_voice_monitor::CreateInstance, 0);
} // namespace
