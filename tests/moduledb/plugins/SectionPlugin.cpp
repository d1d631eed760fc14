// A module library whose description is its ".gmpxml" section; its factory
// makes objects by UTF-8 id only.

#include "TestPlugin.h"

__attribute__((section(".gmpxml"), used)) const char description[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="WBT Section Osc" name="Section Osc" category="Test/Sources">
    <Audio>
      <Pin name="Pitch" datatype="float" default="5"/>
      <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    </Audio>
  </Plugin>
  <Plugin id="WBT Section Noise" name="Section Noise">
    <Audio>
      <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    </Audio>
  </Plugin>
</PluginList>)";

namespace
{
const char* const typeIds[] = {"WBT Section Osc", "WBT Section Noise", nullptr};

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryUtf8>
{
public:
    int32_t createInstance(const char* moduleId, int32_t subType, void** object) override
    {
        return testplugin::makeObject(moduleId, typeIds, subType, object);
    }
    int32_t getPluginInformation(int32_t, gmpi::IString*) override { return gmpi::result::fail; }
};
} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryUtf8*>(new Factory);
    return gmpi::result::ok;
}
