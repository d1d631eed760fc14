#include "modules/voice/VoiceParameterWatcher.h"

#include "engine/IWbAudioMaster.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistration.h"

VoiceParameterWatcher::VoiceParameterWatcher()
{
    initializePin(polyphony_);
    initializePin(reserveVoices_);
    initializePin(allocationMode_);
}

void* VoiceParameterWatcher::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new VoiceParameterWatcher());
}

int32_t VoiceParameterWatcher::open()
{
    // Built in: the host is an engine module, and its container holds the voices.
    if (auto* module = dynamic_cast<ug_base*>(host_))
        voices_ = module->parentContainer;
    setSleep(true);
    return MpBase2::open();
}

void VoiceParameterWatcher::onSetPins()
{
    if (!voices_)
        return;
    if (polyphony_.isUpdated())
        voices_->SetPolyphony(polyphony_.getValue());
    if (reserveVoices_.isUpdated())
        voices_->SetReserveVoices(reserveVoices_.getValue());
    if (allocationMode_.isUpdated() && VoiceList::IsMonoMode(allocationMode_.getValue()))
        if (auto* module = dynamic_cast<ug_base*>(host_); module && module->audioMaster)
            voices_->ReleaseKey(module->audioMaster->GetSampleClock(), -1);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB VoiceParameterWatcher", &VoiceParameterWatcher::CreateInstance);
} // namespace
