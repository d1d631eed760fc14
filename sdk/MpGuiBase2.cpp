/*
 * Passes pin values between a module's GUI and its host. Pins register with their owner under an
 * id in initialize; the host's values come in through setPin or setPinNotify, and a pin's own
 * value goes out through sendToHost to pinHost_, which setHost must have found first. The graphics
 * class adds a graphics host to the same setup.
 */
#include "sdk/MpGuiBase2.h"

#include <utility>

void MpGuiPinBase::initialize(GuiPinOwner* owner, int32_t id, IGuiPinCallbackImpl* callback)
{
    owner_ = owner;
    id_ = id;
    // The pin owns its callback, so a later call must bring a new object, never the one already
    // held.
    delete callback_;
    callback_ = callback;
    if (owner)
        owner->addPin(id, this);
}

void MpGuiPinBase::sendToHost()
{
    if (owner_)
        owner_->sendPinToHost(id_, getValueSize(), getValueRaw(), 0);
}

MpGuiPinBase* GuiPinOwner::getPin(int32_t id) const
{
    const auto it = pins_.find(id);
    return it == pins_.end() ? nullptr : it->second;
}

int32_t GuiPinOwner::setPin(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return -1;
    pin->setValueRaw(voice, size, data);
    return 0;
}

int32_t GuiPinOwner::setPinNotify(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return -1;
    // notify is called only when setValueRaw answers true; setPin never calls it and notifyPin
    // does so for every known pin.
    if (pin->setValueRaw(voice, size, data))
        pin->notify(voice);
    return 0;
}

int32_t GuiPinOwner::notifyPin(int32_t pinId, int32_t voice)
{
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin)
        return -1;
    pin->notify(voice);
    return 0;
}

void GuiPinOwner::sendPinToHost(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    if (pinHost_)
        pinHost_->pinTransmit(pinId, size, data, voice);
}

MpGuiBase2::~MpGuiBase2()
{
    if (host_)
        host_->release();
    if (host2_)
        host2_->release();
}

int32_t MpGuiBase2::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IMpUserInterface2 || iid == gmpi::iid::IMpUserInterface2B || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IMpUserInterface2B*>(this);
        addRef();
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

int32_t MpGuiBase2::setHost(gmpi::IMpUnknown* host)
{
    if (!host)
        return -2;
    void* found = nullptr;
    host->queryInterface(gmpi::iid::IMpUserInterfaceHost2, &found);
    pinHost_ = static_cast<gmpi::IMpUserInterfaceHost2*>(found);
    found = nullptr;
    // The member is cleared before the release, so nothing called from there can meet the old
    // pointer.
    if (host_)
        std::exchange(host_, nullptr)->release();
    host->queryInterface(gmpi::iid::IMpUserInterfaceHost, &found);
    host_ = static_cast<gmpi::IMpUserInterfaceHost*>(found);
    found = nullptr;
    if (host2_)
        std::exchange(host2_, nullptr)->release();
    host->queryInterface(gmpi::iid::IMpUserInterfaceHost2, &found);
    host2_ = static_cast<gmpi::IMpUserInterfaceHost2*>(found);
    // Only the pin host is required; the other two lookups may fail without changing the answer.
    return pinHost_ ? 0 : -2;
}

namespace gmpi_gui
{
MpGuiGfxBase::~MpGuiGfxBase()
{
    if (graphicsHost_)
        graphicsHost_->release();
}

int32_t MpGuiGfxBase::setHost(gmpi::IMpUnknown* host)
{
    const int32_t result = MpGuiBase2::setHost(host);
    if (graphicsHost_)
        std::exchange(graphicsHost_, nullptr)->release();
    void* found = nullptr;
    // A null host was already refused by the base class, yet the old graphics host is dropped all
    // the same. Finding no graphics host does not change the result.
    if (host && host->queryInterface(gmpi::iid::IMpGraphicsHost, &found) == 0)
        graphicsHost_ = static_cast<gmpi::IMpUnknown*>(found);
    return result;
}
} // namespace gmpi_gui
