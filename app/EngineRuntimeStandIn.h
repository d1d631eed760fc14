#pragma once
// What the application asks of the runtime bridge that owns the audio engine,
// until the engine can run in this program: no engine ever runs, so there are
// no queues to service and nothing to stop. The runtime bridge replaces it.
// Main thread only.

class EngineRuntimeStandIn
{
public:
    bool isEngineRunning() const { return false; }
    // Render runs set it; staged module files are then left alone.
    void setDeterministic() { deterministic_ = true; }
    bool isDeterministic() const { return deterministic_; }
    // Shut-down: forget the stored engine description and any engine state.
    void clearEngineState() {}

private:
    bool deterministic_ = false;
};
