// The library of a module bundle; the bundle's Resources folder holds the
// description. Makes objects by wide id.

#include "TestPlugin.h"

namespace
{
const char* const typeIds[] = {"WBT Bundle Filter", nullptr};

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryWide>
{
public:
    int32_t unusedOperation3() override { return gmpi::result::fail; }
    int32_t unusedOperation4() override { return gmpi::result::fail; }
    int32_t createInstance(const char16_t* moduleId, int32_t subType, void** object) override
    {
        return testplugin::makeObject(testplugin::narrow(moduleId), typeIds, subType, object);
    }
};
} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryWide*>(new Factory);
    return gmpi::result::ok;
}
