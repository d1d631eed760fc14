// A sound library file that the system's loader refuses: it needs a symbol no library defines.

#include "TestPlugin.h"

extern "C" int32_t wbt_symbol_no_library_defines;

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = nullptr;
    return wbt_symbol_no_library_defines;
}
