#pragma once
// The one export of a module plug-in library, by which the host gets its factory.

#include <cstdint>

namespace gmpi
{
// [main or build thread] Fills the pointer with the factory object (one reference).
using GetFactoryFunction = int32_t (*)(void** factory);
inline constexpr const char* getFactoryExportName = "MP_GetFactory";
} // namespace gmpi
