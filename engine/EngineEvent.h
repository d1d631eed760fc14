#pragma once
// One queued engine event. From `timeDelta` to `chain` the record has the layout of the event that
// SDK3 plug-ins receive, because the host hands plug-ins pointers into its own queue records.

#include "interfaces/MpEvent.h"

#include <cstddef>
#include <cstdint>

enum EngineEventType : int32_t
{
    UET_SUSPEND_VOICE = 1,
    UET_VOICE_OUTPUT_STATUS = 13,
    UET_DEFERRED_CALL = 17,
    UET_NEVER_DUE = 19,
    UET_VOICE_HOST_CONTROL = 20,
    UET_VOICE_PEAK = 21,
    UET_VOICE_STATIC = 22,
    UET_EVENT_SETPIN = 100,
    UET_EVENT_STREAMING_START = 101,
    UET_EVENT_STREAMING_STOP = 102,
    UET_EVENT_MIDI = 103,
    UET_GRAPH_START = 104,
};

inline constexpr bool isPinEventType(int32_t type)
{
    return type >= UET_EVENT_SETPIN && type <= UET_EVENT_STREAMING_STOP;
}

struct EngineEvent final
{
    EngineEvent* next = nullptr; // towards earlier events
    EngineEvent* prev = nullptr; // towards later events
    int64_t time = 0;            // absolute sample time

    int32_t timeDelta = 0; // filled only when handed to a plug-in
    int32_t eventType = 0;
    int32_t parm1 = 0;              // pin index
    int32_t parm2 = 0;              // payload size in bytes
    int32_t parm3 = 0;              // inline payload, left-aligned ...
    int32_t parm4 = 0;              // ... rest zero
    char* extraData = nullptr;      // owned copy of a payload longer than 8 bytes
    gmpi::MpEvent* chain = nullptr; // links events handed to a plug-in

    EngineEvent() = default;
    EngineEvent(int64_t eventTime, int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0)
        : time(eventTime), eventType(type), parm1(p1), parm2(p2), parm3(p3), parm4(p4)
    {
    }
    EngineEvent(const EngineEvent&) = delete;
    EngineEvent& operator=(const EngineEvent&) = delete;
    ~EngineEvent() { delete[] extraData; }

    const void* Data() const { return extraData ? static_cast<const void*>(extraData) : &parm3; }

    // The part a plug-in reads, in place.
    gmpi::MpEvent* AsMpEvent() { return reinterpret_cast<gmpi::MpEvent*>(&timeDelta); }
    static EngineEvent* FromMpEvent(gmpi::MpEvent* e)
    {
        return reinterpret_cast<EngineEvent*>(reinterpret_cast<char*>(e) - offsetof(EngineEvent, timeDelta));
    }

    // Events come and go at audio rate; freed records are kept per thread for reuse, so a running
    // engine does not go to the heap for every event.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
};

static_assert(offsetof(EngineEvent, chain) - offsetof(EngineEvent, timeDelta) == offsetof(gmpi::MpEvent, next) &&
                  offsetof(EngineEvent, extraData) - offsetof(EngineEvent, timeDelta) ==
                      offsetof(gmpi::MpEvent, extraData) &&
                  offsetof(EngineEvent, timeDelta) % alignof(void*) == 0,
              "the plug-in event layout must follow the time field unchanged");
