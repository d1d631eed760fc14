/*
 * Ties a module to its host and pins and delivers groups of simultaneous events. Pins register
 * under an id, and buffers and events later find them through that map. Host references are taken
 * in setHost and released on replacement or destruction. Each group goes through three passes,
 * with onSetPins before the last one, so module code sees all new values while the changed flags
 * still stand.
 */
#include "sdk/MpPluginBase.h"

#include "sdk/MpPin.h"

#include <utility>

// Pins that are members of a derived module are already destroyed here, so their pointers must not
// be followed.
MpPluginBase::~MpPluginBase()
{
    pins_.clear(); // the pins are members; nothing to delete
    if (gmpiHost_)
        gmpiHost_->release();
    if (host_)
        host_->release();
}

int32_t MpPluginBase::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // Each face is a separate base with its own address, so the cast must come before the
    // conversion to void*.
    if (iid == gmpi::iid::IMpUnknown || iid == gmpi::iid::IMpPlugin)
        *returnInterface = static_cast<gmpi::IMpPlugin*>(this);
    else if (iid == gmpi::iid::IMpPlugin2)
        *returnInterface = static_cast<gmpi::IMpPlugin2*>(this);
    else if (iid == gmpi::iid::IMpLegacyInitialization)
        *returnInterface = static_cast<gmpi::IMpLegacyInitialization*>(this);
    else
        return gmpi::result::notSupported;
    addRef();
    return gmpi::result::ok;
}

int32_t MpPluginBase::setHost(gmpi::IMpUnknown* host)
{
    // The pointer is cleared before the release, so a failed query below leaves null instead of
    // the old host.
    if (gmpiHost_)
        std::exchange(gmpiHost_, nullptr)->release();
    if (host_)
        std::exchange(host_, nullptr)->release();
    if (!host)
        return gmpi::result::fail;
    void* found = nullptr;
    if (host->queryInterface(gmpi::iid::IGmpiHost, &found) == gmpi::result::ok)
        gmpiHost_ = static_cast<gmpi::IGmpiHost*>(found);
    found = nullptr;
    // Only this interface decides the result; a host without IGmpiHost is still accepted.
    const int32_t result = host->queryInterface(gmpi::iid::IMpHost, &found);
    if (result == gmpi::result::ok)
        host_ = static_cast<gmpi::IMpHost*>(found);
    return result;
}

int32_t MpPluginBase::setBuffer(int32_t pinId, float* buffer)
{
    MpPinBase* pin = getPin(pinId);
    if (!pin)
        return gmpi::result::fail;
    pin->setBuffer(buffer);
    return gmpi::result::ok;
}

void MpPluginBase::onGraphStart()
{
    for (const auto& [id, pin] : pins_)
        if (pin->getDirection() == MP_OUT)
            pin->sendFirstUpdate();
}

void MpPluginBase::initializePin(MpPinBase& pin, MpBaseMemberPtr handler)
{
    // Takes the highest id plus one and fills no gaps: after 0, 1 and 5 comes 6.
    const int32_t id = pins_.empty() ? 0 : pins_.rbegin()->first + 1;
    initializePinWithId(id, pin, handler);
}

void MpPluginBase::initializePinWithId(int32_t id, MpPinBase& pin, MpBaseMemberPtr handler)
{
    if (!handler && pin.getDirection() == MP_IN)
        handler = pin.getDefaultEventHandler();
    pin.initialize(this, id, handler);
    // A taken id keeps its first pin in the map.
    pins_.try_emplace(id, &pin);
}

MpPinBase* MpPluginBase::getPin(int32_t id) const
{
    const auto it = pins_.find(id);
    return it == pins_.end() ? nullptr : it->second;
}

int32_t MpPluginBase::getBlockSize()
{
    int32_t size = 0;
    if (host_)
        host_->getBlockSize(&size);
    return size;
}

float MpPluginBase::getSampleRate()
{
    float rate = 0.0f;
    if (host_)
        host_->getSampleRate(&rate);
    return rate;
}

void MpPluginBase::midiHelper(const gmpi::MpEvent* e)
{
    onMidiMessage(e->parm1, static_cast<const uint8_t*>(e->data()), e->parm2);
}

void MpPluginBase::dispatchEventGroup(const gmpi::MpEvent* first, const gmpi::MpEvent* end)
{
    auto isPinEvent = [](const gmpi::MpEvent* e)
    { return e->eventType >= gmpi::EVENT_PIN_SET && e->eventType <= gmpi::EVENT_MIDI; };

    bool pinsChanged = false;
    // All values are stored before any handler runs, so a handler for one pin can read the new
    // values of the others.
    for (const gmpi::MpEvent* e = first; e != end; e = e->next)
    {
        if (!isPinEvent(e))
            continue;
        // A group holding only MIDI does not trigger onSetPins.
        pinsChanged |= e->eventType != gmpi::EVENT_MIDI;
        if (MpPinBase* pin = getPin(e->parm1))
            pin->preProcessEvent(e);
    }
    for (const gmpi::MpEvent* e = first; e != end; e = e->next)
    {
        if (e->eventType == gmpi::EVENT_GRAPH_START)
            onGraphStart();
        else if (isPinEvent(e))
            if (MpPinBase* pin = getPin(e->parm1))
                pin->processEvent(e);
    }
    if (pinsChanged)
        onSetPins();
    // Clearing comes last because handlers and onSetPins may ask a pin whether it was updated.
    for (const gmpi::MpEvent* e = first; e != end; e = e->next)
        if (isPinEvent(e))
            if (MpPinBase* pin = getPin(e->parm1))
                pin->postProcessEvent(e);
}
