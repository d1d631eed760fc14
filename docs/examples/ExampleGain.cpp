// A module plug-in for WirebenchCL: "Example Gain", Out = In x Gain. Built as a shared object
// named .wbm and put into the module folder (see the README), it can be added, wired and rendered
// like a built-in module.

#include "interfaces/PluginInterfaces.h"
#include "interfaces/RefCounted.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <string>

// The description the module scan reads from the file without loading it: the pins in the order
// the class initialises them.
extern "C" __attribute__((section(".gmpxml"), used)) const char exampleGainDescription[] = R"(<PluginList>
  <Plugin id="Example Gain" name="Example Gain" category="Examples">
    <Audio>
      <Pin name="In" datatype="float" rate="audio"/>
      <Pin name="Gain" datatype="float" default="0.5"/>
      <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    </Audio>
  </Plugin>
</PluginList>)";

namespace
{
class ExampleGain final : public MpBase2
{
public:
    ExampleGain()
    {
        initializePin(in_);
        initializePin(gain_);
        initializePin(out_);
        setSubProcess(&ExampleGain::subProcess);
    }
    // Silence in, silence out: the engine may then put the module to sleep.
    void onSetPins() override { out_.setStreaming(in_.isStreaming()); }
    void subProcess(int frames)
    {
        const float* in = in_.getBuffer() + getBlockPosition();
        float* out = out_.getBuffer() + getBlockPosition();
        const float gain = gain_.getValue();
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * gain;
    }

private:
    AudioInPin in_;
    FloatInPin gain_;
    AudioOutPin out_;
};

// Makes the module's parts by id and sub-type; 0 is the DSP part, the only one this module has.
class Factory final : public wb::RefCounted<gmpi::IModuleFactoryWide>
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** object) override
    {
        *object = nullptr;
        if (!gmpi::guidEquals(iid, gmpi::iid::IModuleFactoryWide) && !gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            return gmpi::result::notSupported;
        *object = static_cast<gmpi::IModuleFactoryWide*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t unusedOperation3() override { return gmpi::result::fail; }
    int32_t unusedOperation4() override { return gmpi::result::fail; }
    int32_t createInstance(const char16_t* id, int32_t subType, void** object) override
    {
        *object = nullptr;
        if (std::u16string(id) == u"Example Gain" && subType == 0)
            *object = static_cast<gmpi::IMpPlugin2*>(new ExampleGain());
        return *object ? gmpi::result::ok : gmpi::result::fail;
    }
};
} // namespace

// The one entry the program looks up in the library.
extern "C" __attribute__((visibility("default"))) int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryWide*>(new Factory);
    return gmpi::result::ok;
}
