#include "modules/conversion/ug_volts_to_float.h"

#include "moduledb/ModuleRegistry.h"

ug_volts_to_float::ug_volts_to_float()
{
    flags |= UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE;
    // Silent until the measuring is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_volts_to_float2::ug_volts_to_float2()
{
    // The inserted converter does not gather the voices.
    flags &= ~UGF_POLYPHONIC_AGREGATOR;
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"VoltsToFloat", &ug_volts_to_float::CreateInstance);
[[maybe_unused]] const bool factory2Attached =
    ModuleRegistry::instance().attachDspFactory(L"VoltsToFloat2", &ug_volts_to_float2::CreateInstance);
} // namespace
