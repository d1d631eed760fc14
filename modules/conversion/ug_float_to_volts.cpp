#include "modules/conversion/ug_float_to_volts.h"

#include "moduledb/ModuleRegistry.h"

ug_float_to_volts::ug_float_to_volts()
{
    // Silent until the smoothing ramp is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"FloatToVolts", &ug_float_to_volts::CreateInstance);
} // namespace
