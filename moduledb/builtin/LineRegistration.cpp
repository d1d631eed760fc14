// The module type of wires: legacy ids only, no factory, so no pins.

#include "moduledb/ModuleRegistry.h"

#include <memory>

namespace
{
[[maybe_unused]] const RegisterOutcome lineRegistered =
    ModuleRegistry::instance().registerModule(std::make_unique<Module_Info>(L"Line", 32829, 32829, nullptr, 0x100));
} // namespace
