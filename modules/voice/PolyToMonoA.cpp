#include "modules/voice/PolyToMonoA.h"

#include "engine/EventProcessor.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistration.h"

PolyToMonoA::PolyToMonoA()
{
    initializePin(input_);
    initializePin(lastVoice_);
    initializePin(voiceActive_);
}

void* PolyToMonoA::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new PolyToMonoA());
}

int32_t PolyToMonoA::open()
{
    // Its position among the copies of its module: the copies listed before it.
    voicePosition_ = 0;
    void* found = nullptr;
    if (host_ && host_->createCloneIterator(&found) == gmpi::result::ok && found)
    {
        auto* clones = static_cast<gmpi::IMpCloneIterator*>(found);
        const auto* self = static_cast<gmpi::IMpUnknown*>(static_cast<gmpi::IMpPlugin2*>(this));
        gmpi::IMpUnknown* plugin = nullptr;
        clones->first();
        while (clones->next(&plugin) == gmpi::result::ok && plugin != self)
            ++voicePosition_;
        clones->release();
    }
    // Built in: the host is an engine module, which the voice allocation must treat as cloned.
    if (auto* module = dynamic_cast<ug_base*>(host_))
        module->flags |= UGF_CLONED;
    setSleep(true);
    return MpBase2::open();
}

void PolyToMonoA::onSetPins()
{
    if (!voiceActive_.isUpdated())
        return;
    const float level = voiceActive_.getValue();
    const bool active = level > 0.0f;
    // A full level arrives only when the voice starts a note. A voice reused after it was suspended
    // hears it again without ever having heard a drop, and is still the newest voice.
    const bool started = level >= 1.0f;
    if (active == lastActive_ && !started)
        return;
    lastActive_ = active;
    const uint8_t message[3] = {0xF0, static_cast<uint8_t>(voicePosition_), static_cast<uint8_t>(active ? 1 : 0)};
    lastVoice_.send(message, static_cast<int32_t>(sizeof(message)));
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB Poly to MonoA", &PolyToMonoA::CreateInstance);
} // namespace
