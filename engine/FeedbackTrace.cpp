/*
 * Turns one wire of a feedback path into a stored entry. AddLine maps both plugs through
 * reportedPlug, then copies handle, index and name out of them.
 */
#include "engine/FeedbackTrace.h"

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_oversampler.h"

namespace
{
// A plug of an oversampler is reported as the plug inside that it stands for.
UPlug* reportedPlug(UPlug* plug)
{
    if (auto* oversampler = dynamic_cast<ug_oversampler*>(plug->owner))
        if (UPlug* inside = oversampler->InsidePlugFor(plug))
            return inside;
    // Also reached when the oversampler has no inside plug for this one.
    return plug;
}
} // namespace

void FeedbackTrace::AddLine(UPlug* first, UPlug* second)
{
    // Mapping comes first so that module, handle, index and name all describe the same plug.
    first = reportedPlug(first);
    second = reportedPlug(second);
    FeedbackTraceEntry entry;
    entry.firstModule = first->owner;
    entry.secondModule = second->owner;
    entry.firstHandle = first->owner->handle;
    entry.firstPlugIndex = first->index;
    entry.firstName = first->owner->GetModuleName(false);
    entry.secondHandle = second->owner->handle;
    entry.secondPlugIndex = second->index;
    entry.secondName = second->owner->GetModuleName(false);
    entries.push_back(std::move(entry));
}
