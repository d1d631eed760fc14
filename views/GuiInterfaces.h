#pragma once
// The interfaces of a module's GUI that only this program's views ask for:
// the sub-view of a container module, a GUI that takes part in the view's
// layout, and a GUI that draws in layers.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/IMpUnknown.h"
#include "views/ViewChild.h"

namespace WB2
{
inline constexpr gmpi::api::Guid ISubView_iid{
    0x4F6B4050, 0xF169, 0x401C, {0xAA, 0xEB, 0xD6, 0x05, 0x7E, 0xCD, 0xF5, 0x8E}};
inline constexpr gmpi::api::Guid ILayoutClient_iid{
    0x593ABAD0, 0x295A, 0x419C, {0xB3, 0x4A, 0x68, 0xD4, 0xB6, 0xAC, 0xF4, 0x72}};
inline constexpr gmpi::api::Guid ILayeredDrawing_iid{
    0xE5A12A5B, 0x54C0, 0x4DDA, {0xAF, 0x75, 0x37, 0x88, 0x67, 0xA8, 0xC7, 0xCB}};

// A container module's view drawn inside a panel.
class ISubView : public gmpi::api::IUnknown
{
public:
    // As IViewChild::findCableDropPin, the point in the GUI's coordinates.
    virtual void findCableDropPin(const CableEnds& cable, Point point, DropPin& best) = 0;
    virtual bool acceptsRectHit() = 0;
    virtual void updateLayout() = 0;

protected:
    ~ISubView() = default;
};

class ILayoutClient : public gmpi::api::IUnknown
{
public:
    virtual void updateLayout() = 0;

protected:
    ~ILayoutClient() = default;
};

class ILayeredDrawing : public gmpi::api::IUnknown
{
public:
    virtual int32_t renderLayer(gmpi::api::IUnknown* drawingContext, int32_t layer) = 0;

protected:
    ~ILayeredDrawing() = default;
};

// The first form of the older GUI interface, without a host of its own.
inline constexpr gmpi::MpGuid ILegacyGuiFirstForm_iid{
    0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};
// An older interface that only takes the host.
inline constexpr gmpi::MpGuid ILegacyHostTaker_iid{
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};

class ILegacyGuiFirstForm : public gmpi::IMpUnknown
{
public:
    virtual int32_t initialize() = 0;
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;
    virtual int32_t receiveMessageFromAudio(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~ILegacyGuiFirstForm() = default;
};

class ILegacyHostTaker : public gmpi::IMpUnknown
{
public:
    virtual int32_t setHost(gmpi::IMpUnknown* host) = 0;

protected:
    ~ILegacyHostTaker() = default;
};
} // namespace WB2
