/*
 * Wakes a processor and moves its clock while keeping its event queue consistent with the new
 * time.
 */
#include "engine/EventProcessor.h"

#include "engine/IWbAudioMaster.h"

#include <algorithm>

EventProcessor::~EventProcessor() = default;

void EventProcessor::Wake()
{
    if (audioMaster)
        audioMaster->WakeIfAsleep(this);
    sleeping = 0;
}

void EventProcessor::SetClock(int64_t time)
{
    // Walks from the earliest event and stops at the first one not before `time`, so the order
    // holds: 5, 8, 20 moved to 10 become 10, 10, 20.
    for (auto* e = events.tail(); e && e->time < time; e = events.later(e))
        e->time = time;
    clock = time;
}
