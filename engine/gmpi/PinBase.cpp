/*
 * Attaches a new pin to the processor under construction on this thread and keeps that processor's
 * streamingInputs in step with its input pins.
 */
#include "engine/gmpi/PinBase.h"

#include "engine/gmpi/Processor.h"

namespace gmpi
{
PinBase::PinBase(int32_t pinDirection) : direction(pinDirection)
{
    if (Processor* owner = Processor::underConstruction())
        owner->registerPin(this);
}

void PinBase::processEvent(const api::Event* e)
{
    if (direction != 0 || !processor)
        return;
    // A repeated start or stop is ignored, so a pin adds at most one to the count.
    if (e->eventType == api::PinStreamingStart && !streaming)
    {
        streaming = true;
        ++processor->streamingInputs;
    }
    else if (e->eventType == api::PinStreamingStop && streaming)
    {
        streaming = false;
        --processor->streamingInputs;
    }
}
} // namespace gmpi
