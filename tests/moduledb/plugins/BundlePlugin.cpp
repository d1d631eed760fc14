// The library of a module bundle; the bundle's Resources folder holds the
// description. Makes objects by wide id.

#include "TestPlugin.h"

namespace
{
const char* const typeIds[] = {"WBT Bundle Filter", nullptr};

class Factory final : public gmpi::IModuleFactoryWide, public testplugin::RefCounted
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!gmpi::guidEquals(iid, gmpi::iid::IModuleFactoryWide) && !gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            return gmpi::result::notSupported;
        *out = static_cast<gmpi::IModuleFactoryWide*>(this);
        addReference();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

    int32_t unusedOperation3() override { return gmpi::result::fail; }
    int32_t unusedOperation4() override { return gmpi::result::fail; }
    int32_t createInstance(const wchar_t* moduleId, int32_t subType, void** object) override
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
