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

    ug_base* module;
    std::vector<int64_t> plugData;
    float cpuTotal = 0.0f; // summed over the accounting period
    float cpuPeak = 0.0f;  // longest single call in the period
};
