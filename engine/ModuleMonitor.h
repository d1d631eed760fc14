#pragma once
// Monitoring probe of a module whose DSP description asks for one ("Debugger"): collects the CPU
// time of the module and its voice clones for the editor's CPU display.

#include <cstdint>
#include <vector>

class ug_base;

class ModuleMonitor
{
public:
    // [build thread] One zeroed entry per plug; the probe of a clone head registers with the
    // module's audio master.
    explicit ModuleMonitor(ug_base* module);

    // [audio thread] One "cpu" message to the module's handle (when the queue has room), then the
    // figures start again.
    void SendCpuReport();

    // [main thread, before the engine starts] The scale factors from nanoseconds to shares of real
    // time: per internal block for the peak, per accounting period for the total.
    static void SetCpuScaleFactors(float perBlock, float perPeriod);

    ug_base* module;
    std::vector<int64_t> plugData;
    float cpuTotal = 0.0f; // summed over the accounting period
    float cpuPeak = 0.0f;  // longest single call in the period
};
