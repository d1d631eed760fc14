#include "modules/voice/ug_voice_combiner.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/voice/AdderPins.h"

ug_voice_combiner::ug_voice_combiner()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END | UGF_POLYPHONIC_AGREGATOR;
    // Sums as "Float Adder2" does; as a polyphonic aggregator it gathers every voice's signal.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_combiner::ListPins(InterfaceObjectArray& pins)
{
    listAdderPins(pins);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Voice Combiner", 518, 324, &ug_voice_combiner::CreateInstance, 0x100);
} // namespace
