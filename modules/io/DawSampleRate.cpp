#include "modules/io/DawSampleRate.h"

#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistration.h"

DawSampleRate::DawSampleRate()
{
    initializePin(rate_);
}

void* DawSampleRate::CreateInstance()
{
    return static_cast<gmpi::IMpPlugin2*>(new DawSampleRate());
}

void DawSampleRate::onGraphStart()
{
    MpBase2::onGraphStart();
    // Out through every oversampler to the engine master.
    auto* module = dynamic_cast<ug_base*>(host_);
    WbAudioMaster* top = module ? module->GetTopAudioMaster() : nullptr;
    const float rate = top ? top->GetSampleRate() : getSampleRate();
    if (rate != rate_.getValue())
        rate_.setValue(rate, getBlockPosition());
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered =
    registerPluginFactory(subtype::dsp, L"WB DAW Sample Rate", &DawSampleRate::CreateInstance);
} // namespace
