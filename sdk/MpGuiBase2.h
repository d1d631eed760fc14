#pragma once
// Base of module-SDK GUI classes: the GUI interfaces towards the editor's module view, and the
// pins, which the host fills (set pin) before the GUI reacts (notify pin). Concrete classes add
// reference counting.

#include "interfaces/GuiInterfaces.h"
#include "sdk/MpGuiPin.h"

#include <cstdint>
#include <map>

class GuiPinOwner
{
public:
    virtual ~GuiPinOwner() { pins_.clear(); } // the pins are members
    // [main thread] Stores a value without reacting; -1 when no pin has the id.
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data);
    // [main thread] Stores a value and reacts when it changed.
    int32_t setPinNotify(int32_t pinId, int32_t voice, int32_t size, const void* data);
    // [main thread] Runs the pin's reaction; -1 when no pin has the id.
    int32_t notifyPin(int32_t pinId, int32_t voice);
    // [main thread] The host's pin-transmit operation.
    void sendPinToHost(int32_t pinId, int32_t size, const void* data, int32_t voice);

    // [main thread] From MpGuiPinBase::initialize: a taken id keeps its first pin.
    void addPin(int32_t id, MpGuiPinBase* pin) { pins_.try_emplace(id, pin); }
    MpGuiPinBase* getPin(int32_t id) const; // [main thread]

protected:
    std::map<int32_t, MpGuiPinBase*> pins_;
    gmpi::IMpUserInterfaceHost2* pinHost_ = nullptr;
};

class MpGuiBase2 : public gmpi::IMpUserInterface2B, public GuiPinOwner
{
public:
    MpGuiBase2() = default;
    MpGuiBase2(const MpGuiBase2&) = delete;
    MpGuiBase2& operator=(const MpGuiBase2&) = delete;
    ~MpGuiBase2() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override; // [main thread]
    int32_t setHost(gmpi::IMpUnknown* host) override;                                 // [main thread]
    int32_t initialize() override { return 0; }                                       // [main thread]
    // [main thread]
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override
    {
        return GuiPinOwner::setPin(pinId, voice, size, data);
    }
    int32_t receiveMessageFromAudio(int32_t, int32_t, const void*) override { return -1; } // [main thread]
    int32_t populateContextMenu(float, float, gmpi::IMpUnknown*) override { return -1; }   // [main thread]
    int32_t onContextMenu(int32_t) override { return -1; }                                 // [main thread]
    int32_t reservedOperation9() override { return -1; }
    // [main thread]
    int32_t notifyPin(int32_t pinId, int32_t voice) override { return GuiPinOwner::notifyPin(pinId, voice); }

    // [main thread] Registration, in the constructor; the member function (or none) reacts to the pin.
    void initializePin(int32_t pinId, MpGuiPinBase& pin) { pin.initialize(this, pinId, nullptr); }
    // [main thread]
    template <class Module> void initializePin(int32_t pinId, MpGuiPinBase& pin, void (Module::*handler)(int32_t))
    {
        pin.initialize(this, pinId, new IGuiPinCallback<Module>(static_cast<Module*>(this), handler));
    }

    gmpi::IMpUserInterfaceHost* getHost() const { return host_; } // [main thread]

protected:
    gmpi::IMpUserInterfaceHost* host_ = nullptr;
    gmpi::IMpUserInterfaceHost2* host2_ = nullptr;
};

namespace gmpi_gui
{
// A GUI class that also draws: it keeps the graphics host, released before the GUI part goes.
class MpGuiGfxBase : public MpGuiBase2
{
public:
    ~MpGuiGfxBase() override;
    int32_t setHost(gmpi::IMpUnknown* host) override; // [main thread]

protected:
    gmpi::IMpUnknown* graphicsHost_ = nullptr;
};
} // namespace gmpi_gui
