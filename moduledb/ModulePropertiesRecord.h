#pragma once
// Filled by the describe function of ModuleRegistry::registerModuleProperties.

#include <cstdint>
#include <string>

struct ModulePropertiesRecord
{
    std::string id;
    std::wstring categoryAndName; // category before the last "/", display name after it
    int32_t flags = 0;
};
