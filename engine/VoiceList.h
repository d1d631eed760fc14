#pragma once
// The voices of a container (voice 0 holds the modules that every voice copies).

#include "engine/Voice.h"

#include <cstdint>
#include <vector>

class VoiceList : public std::vector<Voice*>
{
public:
    VoiceList() = default;
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;
    virtual ~VoiceList();

    // [audio thread] Suspends the voice at the time; nothing until the voice allocator takes over.
    virtual void SuspendVoice(int64_t /*time*/, int32_t /*voice*/) {}
    int32_t VoiceCount() const { return static_cast<int32_t>(size()); }
};
