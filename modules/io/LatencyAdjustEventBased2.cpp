/*
 * Takes events off the input queue, stamps values and MIDI later by the delay (1000 becomes 1064
 * with a delay of 64) and hands them to the plugs connected to output plug 1. Nothing is held back
 * here: the delay exists only in the time stamps. A Blob2 value carries one object reference per
 * event, and the fan-out, the drop without receivers and the destructor all keep that count
 * balanced.
 */
#include "modules/io/LatencyAdjustEventBased2.h"

#include "engine/UPlug.h"
#include "interfaces/IMpUnknown.h"
#include "moduledb/ModuleRegistry.h"

#include <cstring>

namespace
{
// The Blob2 object a value event carries, or null.
gmpi::IMpUnknown* blob2Object(const EngineEvent* e, int32_t datatype)
{
    // The payload counts as an object pointer only if its size is exactly that of a pointer;
    // otherwise the result is null and callers leave the reference count alone.
    if (datatype != DT_BLOB2 || e->eventType != UET_EVENT_SETPIN || e->parm2 != static_cast<int32_t>(sizeof(void*)))
        return nullptr;
    gmpi::IMpUnknown* object = nullptr;
    std::memcpy(&object, e->Data(), sizeof(object));
    return object;
}

EngineEvent* copyOf(const EngineEvent* e)
{
    auto* copy = new EngineEvent(e->time, e->eventType, e->parm1, e->parm2, e->parm3, e->parm4);
    if (e->extraData && e->parm2 > 0)
    {
        // The copy gets its own buffer, so that two events never share one payload.
        copy->extraData = new char[static_cast<size_t>(e->parm2)];
        std::memcpy(copy->extraData, e->extraData, static_cast<size_t>(e->parm2));
    }
    return copy;
}
} // namespace

LatencyAdjustEventBased2::LatencyAdjustEventBased2()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

LatencyAdjustEventBased2::~LatencyAdjustEventBased2()
{
    // Values still queued hold their own references.
    for (EngineEvent* e = events.tail(); e; e = events.later(e))
        if (gmpi::IMpUnknown* object = blob2Object(e, datatype))
            object->release();
}

ug_base* LatencyAdjustEventBased2::Clone()
{
    auto* clone = static_cast<LatencyAdjustEventBased2*>(ug_base::Clone());
    if (clone)
    {
        clone->delay = delay;
        clone->datatype = datatype;
    }
    return clone;
}

void LatencyAdjustEventBased2::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    UPlug* out = GetPlug(1);
    while (EngineEvent* e = events.tail())
    {
        events.unlink(e);
        // Other event types are handled by this module itself, undelayed, and are not forwarded.
        if (e->eventType != UET_EVENT_SETPIN && e->eventType != UET_EVENT_MIDI)
        {
            HandleEvent(e);
            delete e;
            continue;
        }
        // Values sent at the start (time 0) stay at the start.
        if (e->time != 0)
            e->time += delay;
        gmpi::IMpUnknown* blob = blob2Object(e, datatype);
        const std::vector<UPlug*> receivers = out ? out->connections : std::vector<UPlug*>{};
        if (receivers.empty())
        {
            if (blob)
                blob->release();
            delete e;
            continue;
        }
        // Copies go to the last receiver down to the second, then the first gets the event itself:
        // three receivers take two copies and two added references. The original must go last,
        // because the copies are made from it and it is handed over by AddEvent.
        for (size_t i = receivers.size(); i-- > 1;)
        {
            EngineEvent* copy = copyOf(e);
            copy->parm1 = receivers[i]->index;
            if (blob)
                blob->addRef(); // each receiver releases its own
            receivers[i]->owner->AddEvent(copy, datatype);
        }
        e->parm1 = receivers[0]->index;
        receivers[0]->owner->AddEvent(e, datatype);
    }
    clock += sampleFrames;
    SleepIfIdle(bufferOffset, sampleFrames);
}

namespace
{
[[maybe_unused]] const bool factoryAttached = ModuleRegistry::instance().attachDspFactory(
    L"WB LatencyAdjust-eventbased2", &LatencyAdjustEventBased2::CreateInstance);
} // namespace
