// A library with a factory that offers neither a description nor a way to make objects.

#include "TestPlugin.h"

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IMpUnknown*>(new testplugin::TestObject(gmpi::iid::IMpUnknown));
    return gmpi::result::ok;
}
