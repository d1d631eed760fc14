/*
 * Registers a placeholder module under the Debug group, so that the module can be created by name.
 */
#include "modules/delays/ug_cancellation_helper.h"

#include "engine/EngineModuleRegistration.h"

namespace
{
[[maybe_unused]] const RegisterOutcome registered = registerModuleNamed(
    L"WB: Cancellation Helper", L"Cancellation Helper", L"Debug", &ug_cancellation_helper::CreateInstance, 0x100);
} // namespace
