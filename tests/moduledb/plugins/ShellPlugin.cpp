// A shell plug-in: its section only says so; its factory lists the types it
// makes (without pins) and describes each fully when asked by id. The
// description it gives for "WBT Shell Broken" names another id. Its creation
// face makes "WBT Shell Delay", which delays its signal by eight samples.

#include "TestPlugin.h"

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <array>
#include <string>

// Names no type, so a reader has to ask the factory for the list and then for each description.
// "used" keeps the otherwise unreferenced array in the library.
__attribute__((section(".gmpxml"), used)) const char description[] = R"(<PluginList><ShellPlugin/></PluginList>)";

namespace
{
// Indexed by getPluginInformation, whose limit of 2 must match the number of entries.
const char* const listed[] = {
    R"(<PluginList><Plugin id="WBT Shell Delay" name="Shell Delay"/></PluginList>)",
    R"(<PluginList><Plugin id="WBT Shell Broken" name="Shell Broken"/></PluginList>)",
};

const char* const delayDescription = R"(<PluginList><Plugin id="WBT Shell Delay" name="Shell Delay">
  <Audio>
    <Pin name="Signal" datatype="float" rate="audio"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
  </Audio>
</Plugin></PluginList>)";

const char* const wrongDescription = R"(<PluginList><Plugin id="WBT Shell Other" name="Other">
  <Audio><Pin name="Out" datatype="float" rate="audio" direction="out"/></Audio>
</Plugin></PluginList>)";

// A ring of eight samples in which position_ marks the oldest one, the next to be played and
// replaced.
class ShellDelay final : public MpBase2, private testplugin::LiveCount
{
public:
    ShellDelay()
    {
        // Registered in the order of the pins in delayDescription: Signal, then Out.
        initializePin(signal_);
        initializePin(out_);
        setSubProcess(&ShellDelay::subProcess);
        // Keeps the module running when its input goes static, since the line still holds earlier
        // samples that have yet to come out.
        setSleep(false);
    }
    void subProcess(int sampleFrames)
    {
        const float* in = signal_.getBuffer() + getBlockPosition();
        float* out = out_.getBuffer() + getBlockPosition();
        for (int i = 0; i < sampleFrames; ++i)
        {
            // Reading before writing gives the full delay. Sample 0 is stored in slot 0 and read
            // when the position returns there at sample 8; writing first would pass the input
            // straight through.
            out[i] = line_[position_];
            line_[position_] = in[i];
            position_ = (position_ + 1) % line_.size();
        }
    }

private:
    AudioInPin signal_;
    AudioOutPin out_;
    // Starts at zero, so the first eight output samples are silent.
    std::array<float, 8> line_{};
    size_t position_ = 0;
};

// The description face comes first, so it also answers the base id; the creation face is reached
// through queryInterface.
class Factory final : public testplugin::PluginObject<gmpi::IModuleDescriptionSource, gmpi::IModuleFactoryWide>
{
public:
    int32_t createInstance(const char16_t* moduleId, int32_t subType, void** object) override
    {
        *object = nullptr;
        // "WBT Shell Broken" is listed and described but cannot be made: it leaves null and
        // returns fail.
        if (testplugin::narrow(moduleId) == "WBT Shell Delay" && subType == 0)
            *object = static_cast<gmpi::IMpPlugin2*>(new ShellDelay());
        return *object ? gmpi::result::ok : gmpi::result::fail;
    }
    int32_t unusedOperation3() override { return gmpi::result::fail; }
    int32_t unusedOperation4() override { return gmpi::result::fail; }
    int32_t unusedOperation5() override { return gmpi::result::fail; }
    int32_t getPluginInformation(int32_t index, gmpi::IString* xml) override
    {
        if (index < 0 || index >= 2)
            return gmpi::result::fail;
        // Gives only the short entry with id and name; the pins come from getPluginDescription.
        return testplugin::sendText(xml, listed[index]);
    }
    int32_t getPluginDescription(const char16_t* moduleId, gmpi::IString* xml) override
    {
        // A null id narrows to an empty string and so ends in fail, like any id not listed.
        const std::string id = testplugin::narrow(moduleId);
        if (id == "WBT Shell Delay")
            return testplugin::sendText(xml, delayDescription);
        if (id == "WBT Shell Broken")
            return testplugin::sendText(xml, wrongDescription);
        return gmpi::result::fail;
    }
};
} // namespace

// The void pointer holds the address of the description face, so the caller must take it as that
// interface or as its base. The caller owns the factory's first reference.
WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleDescriptionSource*>(new Factory);
    return gmpi::result::ok;
}
