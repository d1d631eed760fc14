#pragma once
// The CPU history a module keeps while its CPU meter is switched on: the engine's reports for the
// module, smoothed and kept in a ring of the last 100 (as log10 values) for the meter's view.

#include <array>
#include <cstdint>

struct CpuHistory
{
    static constexpr int ringSize = 100;
    static constexpr int maxStates = 128;

    CpuHistory()
    {
        loadHistory.fill(-7.0f);
        peakHistory.fill(-7.0f);
        instanceStates.fill(0);
    }

    // One report: the load, the second figure and the state byte of each engine instance (at most
    // 128 are kept).
    void Update(float load, float peak, const uint8_t* states, int32_t stateCount);

    std::array<float, ringSize> loadHistory;
    std::array<float, ringSize> peakHistory;
    std::array<uint8_t, maxStates + 1> instanceStates; // the states, then the end mark 0xFF
    float average = 0.0f;
    float follower = 0.0f;
    float slowFollower = 0.0f;
    int32_t position = 0;
};
