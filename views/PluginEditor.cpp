/*
 * Connects an editor object to its host and passes pin values on to its pins. The constructor
 * makes the editor the thread's current one, and pins built after it, as the subclass's members
 * are, add themselves to pins_ in construction order. setHost then replaces the held host
 * interfaces, and setPin reaches a pin by its position in that list.
 */
#include "views/PluginEditor.h"

namespace gmpi::editor
{
namespace api = gmpi::api;

namespace
{
thread_local PluginEditor* current = nullptr;

template <class Interface> void releaseHeld(Interface*& held)
{
    if (held)
        held->release();
    held = nullptr;
}

// The host's answer for the id, replacing what was held.
template <class Interface> void takeFace(api::IUnknown* host, const api::Guid& iid, Interface*& held)
{
    Interface* face = nullptr;
    if (host && host->queryInterface(&iid, reinterpret_cast<void**>(&face)) != 0)
        face = nullptr;
    // The old face is released only after the new one is held, so an object that supplies both
    // does not lose its last reference in between. A null host just empties the slot.
    releaseHeld(held);
    held = face;
}
} // namespace

PluginEditor::PluginEditor()
{
    current = this;
}

PluginEditor::~PluginEditor()
{
    // A pin made later on this thread must never find a deleted editor.
    if (current == this)
        current = nullptr;
    releaseHeld(drawingHost_);
    releaseHeld(inputHost_);
    // The subclass's pin members are already destroyed at this point, so the pointers are dropped
    // without being followed.
    pins_.clear();
    releaseHeld(dialogHost_);
    releaseHeld(editorHost_);
}

PluginEditor* PluginEditor::currentEditor()
{
    return current;
}

void PluginEditor::clearCurrentEditor()
{
    current = nullptr;
}

int32_t PluginEditor::queryInterface(const api::Guid* iid, void** returnInterface)
{
    if (!iid || !returnInterface)
        return gmpi::result::notSupported;
    // Each cast yields the address of a different base. IUnknown is answered with the IEditor one,
    // so repeated queries for it give the same pointer.
    if (*iid == api::IEditor_iid || *iid == api::IUnknown_iid)
        *returnInterface = static_cast<api::IEditor*>(this);
    else if (*iid == api::IInputClient_iid)
        *returnInterface = static_cast<api::IInputClient*>(this);
    else if (*iid == api::IDrawingClient_iid)
        *returnInterface = static_cast<api::IDrawingClient*>(this);
    else
        return gmpi::result::notSupported;
    addRef();
    return gmpi::result::ok;
}

int32_t PluginEditor::setHost(api::IUnknown* host)
{
    if (host)
        host->addRef(); // held while its faces are taken
    takeFace(host, api::IEditorHost_iid, editorHost_);
    takeFace(host, api::IDialogHost_iid, dialogHost_);
    // Pins keep this pointer uncounted, so they must receive the new one, or null on detaching,
    // whenever editorHost_ changes.
    for (PinBase* pin : pins_)
        pin->setHost(editorHost_);
    takeFace(host, api::IInputHost_iid, inputHost_);
    takeFace(host, api::IDrawingHost_iid, drawingHost_);
    if (host)
        host->release();
    return gmpi::result::ok;
}

int32_t PluginEditor::setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data)
{
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= pins_.size())
        return gmpi::result::fail;
    pins_[static_cast<std::size_t>(pinIndex)]->setValueRaw(voice, data, size);
    return gmpi::result::ok;
}

int32_t PluginEditor::measure(const api::Size* availableSize, api::Size* returnDesiredSize)
{
    if (!returnDesiredSize)
        return gmpi::result::fail;
    const api::Size available = availableSize ? *availableSize : api::Size{};
    *returnDesiredSize = (available.width <= 0.0f || available.height <= 0.0f) ? api::Size{100.0f, 100.0f} : available;
    return gmpi::result::ok;
}

int32_t PluginEditor::arrange(const api::Rect* finalRect)
{
    if (finalRect)
        bounds_ = *finalRect;
    return gmpi::result::ok;
}

int32_t PluginEditor::getClipArea(api::Rect* returnRect)
{
    if (!returnRect)
        return gmpi::result::fail;
    *returnRect = bounds_;
    return gmpi::result::ok;
}

void PluginEditor::registerPin(PinBase* pin)
{
    pins_.push_back(pin);
}

PinBase::PinBase()
{
    if (PluginEditor* editor = PluginEditor::currentEditor())
    {
        // The count before joining is the pin's position: the first pin gets 0, the second 1.
        // Registering first would put each index one past the slot setPin uses.
        index_ = static_cast<int32_t>(editor->pinCount());
        editor->registerPin(this);
    }
}

void PinBase::changed()
{
    if (callback_)
        callback_(this);
}

void Pin<bool>::setValueRaw(int32_t, const void* data, int32_t size)
{
    // Null or empty data keeps the old value, yet the callback still runs, as it does when the
    // value is unchanged.
    if (data && size > 0)
        value_ = *static_cast<const unsigned char*>(data) != 0;
    changed();
}
} // namespace gmpi::editor
