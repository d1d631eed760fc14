// A plain module library without a description section: its factory describes
// its two types by index and makes their objects by wide or UTF-8 id.

#include "TestPlugin.h"

namespace
{
const char* const typeIds[] = {"WBT Plain Gain", "WBT Plain Meter", nullptr};

const char* const descriptions[] = {
    R"(<PluginList><Plugin id="WBT Plain Gain" name="Plain Gain" category="Test">
  <Audio>
    <Pin name="Signal" datatype="float" rate="audio"/>
    <Pin name="Gain" datatype="float" default="5"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
  </Audio>
</Plugin></PluginList>)",
    R"(<PluginList><Plugin id="WBT Plain Meter" name="Plain Meter">
  <GUI graphicsApi="GmpiGui">
    <Pin name="Level" datatype="float"/>
  </GUI>
</Plugin></PluginList>)",
};

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryUtf8, gmpi::IModuleFactoryWide>
{
public:
    int32_t createInstance(const char* moduleId, int32_t subType, void** object) override
    {
        return testplugin::makeObject(moduleId, typeIds, subType, object);
    }
    int32_t getPluginInformation(int32_t index, gmpi::IString* xml) override
    {
        if (index < 0 || index >= 2)
            return gmpi::result::fail;
        return testplugin::sendText(xml, descriptions[index]);
    }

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
    *factory = static_cast<gmpi::IModuleFactoryUtf8*>(new Factory);
    return gmpi::result::ok;
}
