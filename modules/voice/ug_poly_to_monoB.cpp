#include "modules/voice/ug_poly_to_monoB.h"

#include "moduledb/ModuleRegistry.h"

ug_poly_to_monoB::ug_poly_to_monoB()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END | UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE;
    // Silent until the voice selection is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB Poly to Mono", &ug_poly_to_monoB::CreateInstance);
} // namespace
