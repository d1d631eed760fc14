#pragma once
// "WB Snapshot Timer": asks the engine master for a snapshot of every audio buffer when the engine
// passes a configured sample time. The engine adds it when it is built in snapshot mode.

#include "engine/gmpi/Processor.h"

#include <cstdint>

namespace gmpi
{
class SnapshotTimer : public Processor
{
public:
    // [build thread] The registry's factory: a new timer, as a plug-in object.
    static void* CreateInstance();
    int32_t open(api::IUnknown* hostObject) override; // [build thread]
    void Process(int32_t frames);                     // [audio thread]

    int64_t timestamp = -1; // the sample time the snapshot is wanted at
    int64_t sampleCount = 0;
};
} // namespace gmpi
