/*
 * Runs a processor through a block: process() cuts the block at its event times, runs the current
 * routine up to each event, hands the events to the pins they name, then runs what is left. It
 * calls subProcess, which starts as the sleep wrapper around realSubProcess and points straight at
 * realSubProcess once sleep is ruled out. Events and buffers address pins by registration order.
 */
#include "engine/gmpi/Processor.h"

#include "engine/gmpi/PinBase.h"

#include <algorithm>

namespace gmpi
{
Processor*& Processor::underConstruction()
{
    thread_local Processor* processor = nullptr;
    return processor;
}

Processor::Processor()
{
    // Base constructors run before the members of derived classes, so pins declared there find
    // this pointer.
    underConstruction() = this;
}

Processor::~Processor()
{
    // Without this, a pin made later on this thread could register with a destroyed processor.
    if (underConstruction() == this)
        underConstruction() = nullptr;
    if (host)
        host->release();
}

void Processor::registerPin(PinBase* pin)
{
    pin->processor = this;
    pin->index = static_cast<int32_t>(pins.size());
    pins.push_back(pin);
}

int32_t Processor::queryInterface(const api::Guid& iid, void** returnInterface)
{
    if (iid == api::IProcessorIid || iid == api::IUnknownIid)
    {
        *returnInterface = static_cast<api::IProcessor*>(this);
        addRef();
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

int32_t Processor::open(api::IUnknown* hostObject)
{
    void* found = nullptr;
    if (!hostObject || hostObject->queryInterface(api::IProcessorHostIid, &found) != 0 || !found)
        return -1;
    if (host)
        host->release();
    host = static_cast<api::IProcessorHost*>(found);
    return 0;
}

int32_t Processor::setBuffer(int32_t pinIndex, float* buffer)
{
    if (pinIndex < 0 || pinIndex >= static_cast<int32_t>(pins.size()))
        return -1;
    pins[pinIndex]->setBuffer(buffer);
    return 0;
}

void Processor::onGraphStart()
{
    for (PinBase* pin : pins)
        if (pin->getDirection() == 1)
            pin->sendFirstUpdate();
}

void Processor::process(int32_t frames, const api::Event* events)
{
    blockPos = 0;
    if (!events)
    {
        (this->*subProcess)(frames);
        return;
    }

    auto pinOf = [this](const api::Event* e) -> PinBase*
    { return e->pinIndex >= 0 && e->pinIndex < static_cast<int32_t>(pins.size()) ? pins[e->pinIndex] : nullptr; };

    const api::Event* e = events;
    // Events at 0, 10 and 10 in a 64-frame block: the first is handled at once, the routine runs
    // 10 frames, the other two are handled together, and the last 54 frames follow.
    while (e)
    {
        const int32_t delta = e->timeDelta - blockPos;
        if (delta > 0)
        {
            // An event is still waiting, so the wrapper must not ask the host to sleep in this
            // stretch.
            atBlockEnd = false;
            (this->*subProcess)(delta);
            atBlockEnd = true;
            blockPos += delta;
            frames -= delta;
        }

        // The group: this event and those after it that are due now.
        const api::Event* groupEnd = e->next;
        while (groupEnd && groupEnd->timeDelta <= blockPos)
            groupEnd = groupEnd->next;

        bool pinsChanged = false;
        for (const api::Event* g = e; g != groupEnd; g = g->next)
        {
            if (g->eventType == api::GraphStart)
                continue;
            if (PinBase* pin = pinOf(g))
                pin->preProcessEvent(g);
            if (g->eventType == api::PinSet || g->eventType == api::PinStreamingStart ||
                g->eventType == api::PinStreamingStop)
                pinsChanged = true;
        }
        // The pins named in the group take their events before onSetPins() runs, so it sees the
        // changes of one instant together.
        for (const api::Event* g = e; g != groupEnd; g = g->next)
        {
            if (g->eventType == api::GraphStart)
                onGraphStart();
            else if (PinBase* pin = pinOf(g))
                pin->processEvent(g);
        }
        if (pinsChanged)
            onSetPins();
        for (const api::Event* g = e; g != groupEnd; g = g->next)
            if (g->eventType != api::GraphStart)
                if (PinBase* pin = pinOf(g))
                    pin->postProcessEvent(g);
        e = groupEnd;
    }
    if (frames > 0)
        (this->*subProcess)(frames);
}

void Processor::subProcessWithSleep(int32_t frames)
{
    // process() advances blockPos itself, so the wrapper moves it only for the routine and
    // restores it on each way out.
    const int32_t savedPosition = blockPos;
    for (;;)
    {
        const bool canSleep = sleepMode == -1 ? streamingInputs == 0 : sleepMode == 1;
        if (!canSleep)
            break;
        // With a countdown of 10 and 64 frames at the block's end, the routine gets 10 frames and
        // then the host is asked to sleep; before a pending event the countdown is refilled
        // instead.
        if (sleepCountdown < 1)
        {
            if (atBlockEnd)
            {
                if (host)
                    host->sleep();
                blockPos = savedPosition;
                return;
            }
            sleepCountdown = frames;
        }
        // A zero-length step would otherwise repeat without end.
        if (frames == 0)
        {
            blockPos = savedPosition;
            return;
        }
        const int32_t n = std::min(sleepCountdown, frames);
        sleepCountdown -= n;
        (this->*realSubProcess)(n);
        blockPos += n;
        frames -= n;
    }
    // Once it cannot sleep, the wrapper steps aside for good.
    subProcess = realSubProcess;
    if (frames > 0)
        (this->*realSubProcess)(frames);
    blockPos = savedPosition;
}

// Allowing sleep puts the wrapper back; forbidding it leaves an installed wrapper to remove itself
// on its next run.
void Processor::setSleep(bool allowed)
{
    if (allowed)
    {
        subProcess = &Processor::subProcessWithSleep;
        sleepMode = 1;
    }
    else
    {
        sleepMode = 0;
    }
}
} // namespace gmpi
