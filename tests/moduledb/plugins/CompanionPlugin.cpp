// A library that needs a companion library, sought beside it through $ORIGIN.

#include "TestPlugin.h"

extern "C" int32_t wbt_companion_result();

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = nullptr;
    return wbt_companion_result();
}
