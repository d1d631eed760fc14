#pragma once
// One voice of a container: the modules that play it and the state the voice allocator reads.
// Allocation, suspension and the voice monitor build on this.

#include <cstdint>
#include <limits>
#include <vector>

class ug_base;

class Voice
{
public:
    static constexpr int64_t never = std::numeric_limits<int64_t>::max();

    explicit Voice(int32_t voiceIndex) : index(voiceIndex) {}
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    virtual ~Voice(); // deletes the voice's modules

    void AddModule(ug_base* module); // [build thread] the voice owns the module from now on
    // [audio thread] Decides whether the silent voice may be suspended.
    virtual void CheckSuspend(int64_t /*time*/) {}

    int32_t index;
    std::vector<ug_base*> modules;
    int64_t silentSince = never; // sample time since which the voice's output is silent
    float peak = 0.0f;
};
