#include "modules/midi/ug_patch_automator.h"

#include "moduledb/ModuleRegistry.h"

ug_patch_automator::ug_patch_automator()
{
    flags |= UGF_PATCH_AUTOMATOR;
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB Patch Automator", &ug_patch_automator::CreateInstance);
} // namespace
