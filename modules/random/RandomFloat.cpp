#include "modules/random/RandomFloat.h"

#include "moduledb/ModuleRegistration.h"

#include <new>

namespace
{
constexpr int32_t offlineRender = 2;
} // namespace

RandomFloat::RandomFloat()
{
    initializePin(renderMode_);
    initializePin(trigger_);
    initializePin(output_);
}

void* RandomFloat::CreateInstance()
{
    auto* made = new (std::nothrow) RandomFloat();
    return made ? static_cast<gmpi::IMpPlugin2*>(made) : nullptr;
}

void RandomFloat::onSetPins()
{
    if (renderMode_.isUpdated())
    {
        // Either way the next draw regenerates the generator's state.
        int32_t handle = 0;
        if (renderMode_.getValue() == offlineRender && host_ && host_->getHandle(&handle) == gmpi::result::ok)
            generator_.seed(static_cast<uint32_t>(handle));
        else
            generator_.seed(std::random_device{}());
    }
    if (!trigger_.getValue())
        return;
    // The top 24 bits of a draw: 0 <= v < 10 in steps of 10 / 2^24.
    const uint32_t u = generator_();
    const float v = (high_ - low_) * static_cast<float>(u >> 8) * 0x1p-24f + low_;
    if (v == lastValue_)
        return;
    lastValue_ = v;
    output_.setValue(v);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Random Voltage", &RandomFloat::CreateInstance);
} // namespace
