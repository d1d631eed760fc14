// A module library whose one GUI type shows an image named by its "Image" text pin, as a
// third-party image module does: whatever name the pin holds (an absolute path too) goes to the
// host's register-resource request, so the exporter is asked to bundle it.

#include "OneGuiFactory.h"

#include "sdk/MpGuiBase2.h"

#include <string>

namespace
{
const char* const description = R"(<PluginList><Plugin id="WBT Image" name="Image" category="Test">
  <GUI>
    <Pin name="Image" datatype="string"/>
  </GUI>
</Plugin></PluginList>)";

// Receives the URI the host answers; the module does not need it.
class Ignored final : public gmpi::IString
{
public:
    int32_t setData(const char*, int32_t) override { return gmpi::result::ok; }
    int32_t getSize() override { return 0; }
    const char* getData() override { return ""; }
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        if (gmpi::guidEquals(iid, gmpi::iid::IString) || gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
        {
            *out = this;
            return gmpi::result::ok;
        }
        *out = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
};

class ImageGui final : public MpGuiBase2, private testplugin::RefCounted
{
public:
    ImageGui() { initializePin(0, image_, &ImageGui::onImage); }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

private:
    void onImage(int32_t)
    {
        if (!host2_ || image_.getValue().empty())
            return;
        std::string name;
        for (wchar_t c : image_.getValue())
            name += static_cast<char>(c); // test paths are ASCII
        Ignored uri;
        host2_->registerResourceUri(name.c_str(), "Image", &uri);
    }

    StringGuiPin image_;
};

} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory =
        static_cast<gmpi::IModuleFactoryUtf8*>(new testplugin::OneGuiFactory<ImageGui>("WBT Image", description));
    return gmpi::result::ok;
}
