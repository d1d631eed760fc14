/*
 * Reports the CPU time and run state of a module and its voice clones to the GUI queue. All probes
 * share one pair of scale factors, held in atomics because they are set and read on different
 * threads. SendCpuReport scales the accumulated figures, sends them as one message and starts a
 * new period.
 */
#include "engine/ModuleMonitor.h"

#include "core/NumberUtils.h"
#include "core/QueMessage.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/ug_base.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<float> peakScale{0.0f};
std::atomic<float> totalScale{0.0f};

// The oversampler that runs a module, if one does.
ug_base* runningOversampler(ug_base* module)
{
    return module->audioMaster ? dynamic_cast<ug_base*>(module->audioMaster) : nullptr;
}
} // namespace

ModuleMonitor::ModuleMonitor(ug_base* monitored) : module(monitored), plugData(monitored->plugs.size(), 0)
{
    // A probe on any other clone stays unregistered: the head's report already walks the whole
    // nextClone chain.
    if (monitored->cloneHead == monitored && monitored->audioMaster)
        monitored->audioMaster->RegisterModuleMonitor(this);
}

void ModuleMonitor::SetCpuScaleFactors(float perBlock, float perPeriod)
{
    peakScale.store(perBlock);
    totalScale.store(perPeriod);
}

void ModuleMonitor::SendCpuReport()
{
    constexpr int32_t maxClones = 128;
    // Average at byte 0, peak at 4, clone count at 8, then one state byte per clone: 3 clones make
    // 15 bytes.
    uint8_t payload[12 + maxClones];
    int32_t count = 0;
    for (ug_base* m = module; m && count < maxClones; m = m->nextClone)
    {
        ug_base* oversampler = runningOversampler(m);
        // Suspension, the module's own or its oversampler's, overrides both of these states.
        uint8_t state = m->sleeping ? 2 : 3;
        if (m->IsSuspended() || (oversampler && oversampler->IsSuspended()))
            state = 1;
        payload[12 + count++] = state;
    }
    const float average = cpuTotal * totalScale.load();
    const float peak = cpuPeak * peakScale.load();
    std::memcpy(payload, &average, 4);
    std::memcpy(payload + 4, &peak, 4);
    std::memcpy(payload + 8, &count, 4);

    IWbShellDsp* shell = module->audioMaster ? module->audioMaster->GetShell() : nullptr;
    if (auto* queue = shell ? shell->GetQueToGui() : nullptr)
        gmpi::hosting::writeQueMessage(*queue, module->handle, fourCharCode("cpu"), payload, 12 + count);
    // Cleared even when there was no queue to write to, so a report never includes an earlier
    // period.
    cpuTotal = 0.0f;
    cpuPeak = 0.0f;
}
