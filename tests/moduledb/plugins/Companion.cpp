// The companion library CompanionPlugin.cpp needs.

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t wbt_companion_result()
{
    return 1;
}
