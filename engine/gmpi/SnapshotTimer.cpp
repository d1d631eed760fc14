/*
 * Counts processed frames and, in the stretch that covers timestamp, asks its host module's top
 * audio master for a snapshot; open() rules out sleep, so the count goes on through quiet blocks.
 */
#include "engine/gmpi/SnapshotTimer.h"

#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "moduledb/DspFactory.h"
#include "moduledb/ModuleRegistration.h"

namespace gmpi
{
void* SnapshotTimer::CreateInstance()
{
    auto* timer = new SnapshotTimer();
    // Ends pin registration for this timer; a pin made later on this thread must not join it.
    underConstruction() = nullptr;
    return static_cast<api::IUnknown*>(timer);
}

int32_t SnapshotTimer::open(api::IUnknown* hostObject)
{
    setSubProcess(&SnapshotTimer::Process);
    setSleep(false); // its count must follow the engine's clock
    return Processor::open(hostObject);
}

// A stretch of 64 frames from 128 covers 128 to 191, so neighbouring stretches never both match.
void SnapshotTimer::Process(int32_t frames)
{
    // The stretch that holds the wanted sample time.
    if (sampleCount <= timestamp && timestamp < sampleCount + frames)
        if (auto* module = dynamic_cast<ug_base*>(host))
            if (WbAudioMaster* master = module->GetTopAudioMaster())
                master->RequestSnapshot();
    sampleCount += frames;
}

namespace
{
[[maybe_unused]] const int snapshotTimerRegistered =
    registerPluginFactory(subtype::dsp, L"WB Snapshot Timer", &SnapshotTimer::CreateInstance);
} // namespace
} // namespace gmpi
