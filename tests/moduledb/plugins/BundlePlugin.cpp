// The library of a module bundle; the bundle's Resources folder holds the description.
// "WBT Bundle Filter" is a one-pole low pass written for the older DSP face: it answers
// gmpi::IMpPlugin only, so the host makes it again through the hosted factory, which hands it
// the host at once.

#include "TestPlugin.h"

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cmath>
#include <numbers>

namespace
{
// The smoothing state and coefficient live in the object, so they carry over from one block to the
// next.
class BundleFilter final : public MpBase2, private testplugin::LiveCount
{
public:
    BundleFilter()
    {
        initializePin(signal_);
        initializePin(cutoff_);
        initializePin(out_);
        setSubProcess(&BundleFilter::subProcess);
        setSleep(false);
    }
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        // The refusal has to come before the base class is asked, since MpBase2 would answer for
        // the newer interface.
        if (gmpi::guidEquals(iid, gmpi::iid::IMpPlugin2))
        {
            *out = nullptr;
            return gmpi::result::notSupported;
        }
        return MpBase2::queryInterface(iid, out);
    }
    void onSetPins() override
    {
        const double rate = getSampleRate();
        // At a cutoff of 1000 and a rate of 48000 the coefficient is 1 - exp(-0.1309), about
        // 0.123. Without a valid rate it is 1, which passes the input through unchanged.
        coefficient_ = rate > 0.0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * cutoff_.getValue() / rate) : 1.0;
    }
    void subProcess(int sampleFrames)
    {
        // A block can be processed in parts, so both buffers are read from the current block
        // position and not from their start.
        const float* in = signal_.getBuffer() + getBlockPosition();
        float* out = out_.getBuffer() + getBlockPosition();
        for (int i = 0; i < sampleFrames; ++i)
        {
            // Moves the state towards the input by the coefficient's share of the distance. The
            // state is kept as a double and narrowed only for the output.
            state_ += coefficient_ * (in[i] - state_);
            out[i] = static_cast<float>(state_);
        }
    }

private:
    AudioInPin signal_;
    FloatInPin cutoff_;
    AudioOutPin out_;
    double coefficient_ = 1.0;
    double state_ = 0.0;
};

bool isFilter(const char16_t* moduleId, int32_t subType)
{
    return testplugin::narrow(moduleId) == "WBT Bundle Filter" && subType == 0;
}

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryWide, gmpi::IModuleFactoryHosted>
{
public:
    int32_t unusedOperation3() override { return gmpi::result::fail; }
    int32_t unusedOperation4() override { return gmpi::result::fail; }
    // The cast matters because the pointer leaves as void*: the caller must get the address of the
    // IMpPlugin part, which can differ from that of the whole object.
    int32_t createInstance(const char16_t* moduleId, int32_t subType, void** object) override
    {
        *object = isFilter(moduleId, subType) ? static_cast<gmpi::IMpPlugin*>(new BundleFilter()) : nullptr;
        return *object ? gmpi::result::ok : gmpi::result::fail;
    }
    int32_t createInstance(const char16_t* moduleId, int32_t subType, gmpi::IMpUnknown* host, void** object) override
    {
        *object = nullptr;
        // An unknown id or sub-type fails before anything is made, with the null set above as the
        // result.
        if (!isFilter(moduleId, subType))
            return gmpi::result::fail;
        auto* filter = new BundleFilter();
        // The host is set before the object is handed out, so the caller never holds a filter
        // without one.
        static_cast<IoldSchoolInitialisation*>(filter)->setHost(host);
        *object = static_cast<gmpi::IMpPlugin*>(filter);
        return gmpi::result::ok;
    }
};
} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryWide*>(new Factory);
    return gmpi::result::ok;
}
