#pragma once
// Constant description of a built-in type registered by ModuleRegistry::registerStaticModule.

#include "moduledb/DspFactory.h"
#include "moduledb/StaticPinRecord.h"

#include <cstdint>

struct StaticModuleRecord
{
    const char* id;
    int32_t legacyNameId;
    int32_t legacyGroupId;
    DspFactory factory;
    int32_t flags;
    const StaticPinRecord* pins;
    int32_t pinCount;
};
