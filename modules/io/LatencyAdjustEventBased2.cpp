#include "modules/io/LatencyAdjustEventBased2.h"

#include "moduledb/ModuleRegistry.h"

LatencyAdjustEventBased2::LatencyAdjustEventBased2()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const bool factoryAttached = ModuleRegistry::instance().attachDspFactory(
    L"WB LatencyAdjust-eventbased2", &LatencyAdjustEventBased2::CreateInstance);
} // namespace
