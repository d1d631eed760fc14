// A module library whose description is its ".gmpxml" section; its factory makes objects by UTF-8
// id only. "WBT Section Osc" is a processor: a sine of 0.5 peak at 440 x 2^(Pitch - 5) Hz at the
// rate the host reports, with a GMPI-API controller. "WBT Section Noise" makes no object.

#include "TestControllers.h"
#include "TestPlugin.h"

#include "interfaces/ProcessorApi.h"

#include <cmath>
#include <cstring>
#include <numbers>

// Nothing in the code refers to this array, so "used" keeps the compiler from dropping it. Pin
// order sets the indices the processor relies on: Pitch is 0 and Out is 1.
__attribute__((section(".gmpxml"), used)) const char description[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="WBT Section Osc" name="Section Osc" category="Test/Sources">
    <Parameters>
      <Parameter id="0" name="Tune" datatype="float" default="0"/>
    </Parameters>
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
// Plays a sine whose pitch can change at any sample. The host calls open and setBuffer first;
// until both have succeeded, render writes nothing.
class SectionOsc final : public gmpi::api::IProcessor, private testplugin::RefCounted
{
public:
    // Gives back the reference that open obtained through queryInterface; open may have failed or
    // never been called, hence the null test.
    ~SectionOsc() override
    {
        if (host_)
            host_->release();
    }
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!gmpi::guidEquals(iid, gmpi::api::IProcessorIid) && !gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
            return gmpi::result::notSupported;
        *out = static_cast<gmpi::api::IProcessor*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return addReference(); }
    int32_t release() override { return releaseReference(); }

    int32_t open(gmpi::IMpUnknown* host) override
    {
        void* found = nullptr;
        // A successful query hands over a reference, so host_ is kept without a further addRef.
        if (!host || host->queryInterface(gmpi::api::IProcessorHostIid, &found) != gmpi::result::ok)
            return gmpi::result::fail;
        host_ = static_cast<gmpi::api::IProcessorHost*>(found);
        return gmpi::result::ok;
    }
    int32_t setBuffer(int32_t pinIndex, float* buffer) override
    {
        // Only Out has a buffer; Pitch arrives as events, so its index is refused here.
        if (pinIndex != 1)
            return gmpi::result::fail;
        out_ = buffer;
        return gmpi::result::ok;
    }
    // Each event splits the block: the samples before it are rendered with the old pitch, then the
    // event takes effect. With 64 frames and a Pitch event at 16, samples 0 to 15 keep the old
    // pitch and 16 to 63 get the new one. This relies on events coming in order of timeDelta.
    void process(int32_t frames, const gmpi::api::Event* events) override
    {
        int32_t position = 0;
        for (const gmpi::api::Event* e = events; e; e = e->next)
        {
            render(position, e->timeDelta);
            position = e->timeDelta;
            // At graph start the output is declared streaming from that event's sample on. A Pitch
            // value is taken only if it is four bytes long, the size of the float it is copied
            // into.
            if (e->eventType == gmpi::api::GraphStart && host_)
                host_->setPinStreaming(e->timeDelta, 1, true);
            else if (e->eventType == gmpi::api::PinSet && e->pinIndex == 0 && e->size == 4)
                std::memcpy(&pitch_, e->data(), 4);
        }
        // Renders what follows the last event, or the whole block when there are no events.
        render(position, frames);
    }

private:
    void render(int32_t from, int32_t to)
    {
        // An empty range is normal: two events on the same sample, or one at sample 0, leave
        // nothing to render between them.
        if (!out_ || !host_ || to <= from)
            return;
        // The phase advance per sample in radians. Pitch 5 gives 440 Hz and pitch 6 gives 880 Hz;
        // at 48000 Hz, pitch 5 makes a step of about 0.0576.
        const double step = 2.0 * std::numbers::pi * 440.0 * std::exp2(pitch_ - 5.0) / host_->getSampleRate();
        for (int32_t i = from; i < to; ++i)
        {
            out_[i] = static_cast<float>(0.5 * std::sin(phase_));
            // Wrapping keeps the phase small, so precision does not fade over a long run. The
            // phase carries over between calls, so the wave stays continuous across blocks and
            // pitch changes.
            phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
        }
    }

    gmpi::api::IProcessorHost* host_ = nullptr;
    // Borrowed from the host through setBuffer and never freed here.
    float* out_ = nullptr;
    float pitch_ = 5.0f;
    double phase_ = 0.0;
};

class Factory final : public testplugin::PluginObject<gmpi::IModuleFactoryUtf8>
{
public:
    int32_t createInstance(const char* moduleId, int32_t subType, void** object) override
    {
        const std::string id = moduleId;
        *object = nullptr;
        if (id == "WBT Section Osc" && subType == 0)
            *object = static_cast<gmpi::api::IProcessor*>(new SectionOsc());
        else if (id == "WBT Section Osc" && subType == 4)
            *object = static_cast<gmpi::api::IController*>(new testplugin::GmpiController());
        return *object ? gmpi::result::ok : gmpi::result::fail;
    }
    // Fails for every index, as the descriptions are found only in the section above.
    int32_t getPluginInformation(int32_t, gmpi::IString*) override { return gmpi::result::fail; }
};
} // namespace

WB_TEST_PLUGIN_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = static_cast<gmpi::IModuleFactoryUtf8*>(new Factory);
    return gmpi::result::ok;
}
