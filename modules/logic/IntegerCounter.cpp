#include "modules/logic/IntegerCounter.h"

#include "moduledb/ModuleRegistration.h"

#include <new>

IntegerCounter::IntegerCounter()
{
    initializePin(gate_);
    initializePin(reset_);
    initializePin(steps_);
    initializePin(out_);
}

void* IntegerCounter::CreateInstance()
{
    auto* made = new (std::nothrow) IntegerCounter();
    return made ? static_cast<gmpi::IMpPlugin2*>(made) : nullptr;
}

void IntegerCounter::onSetPins()
{
    // A changed "Steps" alone waits for the next gate; with one step or fewer the count stays 0.
    if (gate_.isUpdated() && gate_.getValue() && !reset_.getValue())
    {
        const int64_t next = static_cast<int64_t>(out_.getValue()) + 1;
        out_.setValue(next < steps_.getValue() ? static_cast<int32_t>(next) : 0); // sent only when it changes
    }
    if (reset_.isUpdated() && reset_.getValue())
        out_.setValue(0);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Integer Counter2", &IntegerCounter::CreateInstance);
} // namespace
