#include "modules/flow/StepSequencer.h"

#include "moduledb/ModuleRegistration.h"

#include <cstring>
#include <new>

StepSequencer::StepSequencer(bool withSteps)
{
    initializePin(gate_);
    initializePin(reset_);
    if (withSteps)
        initializePin(steps_);
    initializePin(out_);
}

StepSequencer::~StepSequencer() = default;

int32_t StepSequencer::open()
{
    // The document gives the module as many "In" pins as it wired: every pin past the registered
    // ones is one.
    int32_t count = 0;
    gmpi::IMpPinIterator* pins = nullptr;
    if (host_ && host_->createPinIterator(&pins) == gmpi::result::ok && pins)
    {
        pins->getCount(&count);
        pins->release();
    }
    const int32_t registered = static_cast<int32_t>(pins_.size());
    for (int32_t k = 0; k < count - registered; ++k)
    {
        inputs_.push_back(std::make_unique<AudioInPin>());
        initializePinWithId(pins_.rbegin()->first + 1, *inputs_.back());
    }
    selected_ = 0;
    wrap_ = inputs_.size();
    return MpBase2::open();
}

void StepSequencer::onSetPins()
{
    if (inputs_.empty())
    {
        out_.setStreaming(false);
        return;
    }
    const size_t before = selected_;
    if (gate_.isUpdated() && gate_.getValue() && !reset_.getValue())
    {
        ++selected_;
        // A selection already past the wrap point runs on to the last input.
        if (selected_ == wrap_ || selected_ >= inputs_.size())
            selected_ = 0;
    }
    if (reset_.isUpdated() && reset_.getValue())
        selected_ = 0;

    const AudioInPin& input = *inputs_[selected_];
    if (selected_ != before || input.isStreamingChanged())
        out_.setStreaming(input.isStreaming());
    setSubProcess(&StepSequencer::CopySelected);
}

void StepSequencer::CopySelected(int sampleFrames)
{
    const float* from = inputs_[selected_]->getBuffer();
    float* to = out_.getBuffer();
    if (!from || !to || sampleFrames <= 0)
        return;
    const int32_t at = getBlockPosition();
    std::memcpy(to + at, from + at, sizeof(float) * static_cast<size_t>(sampleFrames));
}

void* StepSequencer2::CreateInstance()
{
    auto* made = new (std::nothrow) StepSequencer2();
    return made ? static_cast<gmpi::IMpPlugin2*>(made) : nullptr;
}

void* StepSequencer3::CreateInstance()
{
    auto* made = new (std::nothrow) StepSequencer3();
    return made ? static_cast<gmpi::IMpPlugin2*>(made) : nullptr;
}

void StepSequencer3::onSetPins()
{
    // A step count outside the inputs cycles through all of them.
    if (steps_.isUpdated())
    {
        const int32_t steps = steps_.getValue();
        wrap_ = steps > 0 && static_cast<size_t>(steps) < inputs_.size() ? static_cast<size_t>(steps) : inputs_.size();
    }
    StepSequencer::onSetPins();
}

namespace
{
// The types are described by SDK XML (moduledb/builtin); these attach their DSP factories.
[[maybe_unused]] const int sequencer2Registered =
    registerPluginFactory(subtype::dsp, L"WB StepSequencer2", &StepSequencer2::CreateInstance);
[[maybe_unused]] const int sequencer3Registered =
    registerPluginFactory(subtype::dsp, L"WB StepSequencer3", &StepSequencer3::CreateInstance);
} // namespace
