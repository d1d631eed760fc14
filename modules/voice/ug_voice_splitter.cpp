#include "modules/voice/ug_voice_splitter.h"

#include "engine/EngineModuleRegistration.h"

ug_voice_splitter::ug_voice_splitter()
{
    // A wire into its voice copies ends a voice for the voice monitor, and the feedback search
    // treats it as already visited.
    flags |= UGF_VOICE_SPLITTER | UGF_VISITED;
    // Silent until the voice routing is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_splitter::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0x48, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VoiceSplitter", 152, 324, &ug_voice_splitter::CreateInstance, 0x100);
} // namespace
