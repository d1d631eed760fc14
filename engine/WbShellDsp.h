#pragma once
// The part of the runtime bridge that every shell of an engine has: the runtime state word, the
// running engine, the worker that builds a new engine while sound goes on, the container presets
// kept across a rebuild and the latencies modules reported.

#include "engine/AudioMasterBase.h"
#include "engine/IWbShellDsp.h"
#include "engine/WbAudioMaster.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class WbShellDsp : public IWbShellDsp
{
public:
    enum State : int32_t
    {
        Silent = 0,           // no engine processes; outputs are zeroed
        Built = 1,            // a new engine waits to be taken over
        BuildFailed = 2,      // the build threw; the engine stops
        Running = 3,          // the engine processes every block
        RestartRequested = 4, // the engine asked to be rebuilt or stopped
        Halted = 5,           // stopped for good; outputs are zeroed
    };

    WbShellDsp() { latencyMap.max_load_factor(1.0f); }

    // [audio thread] The engine master asks to be rebuilt or stopped; its own state says which.
    void RequestEngineRestart() override { state.exchange(RestartRequested); }
    LatencyMap* GetLatencyMap() override { return &latencyMap; } // [audio thread]
    int32_t GetState() const { return state.load(); }            // [any thread]

protected:
    std::atomic<int32_t> state{Silent};
    std::unique_ptr<WbAudioMaster> master; // owned here; freed by the audio thread at its end
    std::thread buildThread;
    ContainerPresets savedPresets;
    LatencyMap latencyMap;
};
