#include "modules/controls/ug_default_setter.h"

#include "engine/EngineModuleRegistration.h"

ug_default_setter::ug_default_setter()
{
    // An input fed only by this module counts as unconnected.
    flags |= UGF_DEFAULT_SETTER | UGF_POLYPHONIC_AGREGATOR | UGF_TIED_PINS;
    // Silent until sending the defaults at start is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Default Setter", 151, 32829, &ug_default_setter::CreateInstance, 0x100);
} // namespace
