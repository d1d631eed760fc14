// A module library whose one GUI type faults while it draws: "WBT Crash Panel" stores through a
// pointer into the unmapped first page (not null itself, which the sanitizers would report
// before the fault). The screenshot tests check that the program survives it.

#include "OneGuiFactory.h"

#include "interfaces/GuiGraphicsApi.h"
#include "sdk/MpGuiBase2.h"

#include <cstdint>
#include <string>

namespace
{
const char* const description = R"(<PluginList><Plugin id="WBT Crash Panel" name="Crash Panel" category="Test">
  <GUI>
    <Pin name="Value" datatype="float" private="true"/>
  </GUI>
</Plugin></PluginList>)";

class CrashPanel final : public MpGuiBase2, public gmpi_gui_api::IMpGraphics, private testplugin::RefCounted
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        if (iid == gmpi_gui_api::IMpGraphics_iid)
        {
            *out = static_cast<gmpi_gui_api::IMpGraphics*>(this);
            addRef();
            return 0;
        }
        return MpGuiBase2::queryInterface(iid, out);
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

    int32_t measure(gmpi::drawing::Size, gmpi::drawing::Size* desired) override
    {
        *desired = {40.0f, 30.0f};
        return 0;
    }
    int32_t arrange(gmpi::drawing::Rect) override { return 0; }
    int32_t OnRender(gmpi::IMpUnknown*) override
    {
        *reinterpret_cast<volatile int32_t*>(static_cast<uintptr_t>(8)) = 1;
        return 0;
    }
    int32_t onPointerDown(int32_t, gmpi::drawing::Point) override { return -1; }
    int32_t onPointerMove(int32_t, gmpi::drawing::Point) override { return -1; }
    int32_t onPointerUp(int32_t, gmpi::drawing::Point) override { return -1; }
};

} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryUtf8*>(
        new testplugin::OneGuiFactory<CrashPanel>("WBT Crash Panel", description));
    return gmpi::result::ok;
}
