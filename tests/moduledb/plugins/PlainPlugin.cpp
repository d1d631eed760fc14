// A plain module library without a description section: its factory describes its two types by
// index and makes their objects by wide or UTF-8 id. "WBT Plain Gain" is a DSP class on the SDK
// (Out = Signal x Gain / 10, asleep while Signal is static) with an SDK3 controller; "WBT Plain
// Meter" is a GUI class.

#include "TestControllers.h"
#include "TestPlugin.h"

#include "sdk/MpBase2.h"
#include "sdk/MpGuiBase2.h"
#include "sdk/MpPin.h"

namespace
{
// The array position is the index the factory is asked for, and the limit of 2 in
// getPluginInformation must grow with it. Within an entry the pin order matters: PlainGain
// registers its pins in the order Signal, Gain, Out.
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

// Inherits only the live count, not RefCounted, because the reference counting comes with MpBase2.
class PlainGain final : public MpBase2, private testplugin::LiveCount
{
public:
    PlainGain()
    {
        initializePin(signal_);
        initializePin(gain_);
        initializePin(out_);
        setSubProcess(&PlainGain::subProcess);
    }
    // Gain takes no part in this: the output counts as streaming exactly when Signal does.
    void onSetPins() override { out_.setStreaming(signal_.isStreaming()); }
    void subProcess(int sampleFrames)
    {
        // The host may split a block at events, so a call can start partway into the buffers;
        // without the offset it would overwrite the start of the block.
        const float* in = signal_.getBuffer() + getBlockPosition();
        float* out = out_.getBuffer() + getBlockPosition();
        // Gain is in volts, with 10 V as unity: the default 5 gives a scale of 0.5, so a sample of
        // 0.8 leaves as 0.4.
        const float scale = gain_.getValue() / 10.0f;
        for (int i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * scale;
    }

private:
    AudioInPin signal_;
    FloatInPin gain_;
    AudioOutPin out_;
};

class PlainMeter final : public MpGuiBase2, private testplugin::RefCounted
{
public:
    // Index 0 is the Level pin, the one pin in the GUI part of the description.
    PlainMeter() { initializePin(0, level_); }
    // Routes the SDK's counting to RefCounted, whose count starts at 1, so whoever receives the
    // new object owns that first reference.
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

private:
    MpGuiPin<float> level_;
};

// Shared by the wide and the UTF-8 createInstance. The object pointer is cleared first, so an
// unknown pair of id and sub-type leaves null and returns fail.
int32_t make(const std::string& id, int32_t subType, void** object)
{
    *object = nullptr;
    // Sub-type 0 is the processor, 2 the GUI and 4 the controller. Each object is cast to its
    // interface before it becomes a void pointer, as the receiver can only read it back as that
    // same interface.
    if (id == "WBT Plain Gain" && subType == 0)
        *object = static_cast<gmpi::IMpPlugin2*>(new PlainGain());
    else if (id == "WBT Plain Gain" && subType == 4)
        *object = static_cast<gmpi::IMpController*>(new testplugin::Sdk3Controller());
    else if (id == "WBT Plain Meter" && subType == 2)
        *object = static_cast<gmpi::IMpUserInterface2B*>(new PlainMeter());
    return *object ? gmpi::result::ok : gmpi::result::fail;
}

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryUtf8, gmpi::IModuleFactoryWide>
{
public:
    int32_t createInstance(const char* moduleId, int32_t subType, void** object) override
    {
        // The id becomes a std::string here, so it must not be null; the wide overload accepts
        // null, which narrow turns into an empty id that matches nothing.
        return make(moduleId, subType, object);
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
        return make(testplugin::narrow(moduleId), subType, object);
    }
};
} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryUtf8*>(new Factory);
    return gmpi::result::ok;
}
