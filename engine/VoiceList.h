#pragma once
// The voices of a container (voice 0 holds the modules that every voice copies).

#include "engine/Voice.h"

#include <cstdint>
#include <vector>

class ug_container;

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

    // What a polyphonic gate parameter asks of the voice allocator; nothing until allocation is
    // built. [audio thread] velocity -1: none.
    virtual void KeyDown(ug_container* /*container*/, int64_t /*time*/, int32_t /*key*/, int32_t /*velocity*/) {}
    virtual void KeyUp(ug_container* /*container*/, int64_t /*time*/, int32_t /*key*/) {}
    // [audio thread] The voice that plays the key, a held one first; null when none does.
    virtual Voice* FindVoiceForKey(ug_container* /*container*/, int32_t /*key*/) { return nullptr; }
    // [audio thread] Host controls 14 and 40, whose values the allocator keeps itself.
    virtual void SetAllocatorHostControl(ug_container* /*container*/, int32_t /*hostControl*/, const void* /*data*/,
                                         int32_t /*size*/)
    {
    }
};
