/*
 * Carries a plug-in GUI's calls to the module view, its parent, the patch manager's GUI host or
 * the resource manager. The view pointer is the only state: parent, hosts and presenter are looked
 * up again when a call needs them, so a view without a parent yields a failure or a default value.
 * Dialog and drawing requests go through dialogHost and drawingHost, and a refused request for an
 * object also nulls the caller's pointer. The view must stay alive for as long as the GUI may
 * call.
 */
#include "views/guihost/GmpiHelper.h"

#include "core/IGuiHost2.h"
#include "document/IPatchManager.h"
#include "editing/IPresenter.h"
#include "interfaces/IString.h"
#include "skins/GmpiResourceManager_editor.h"
#include "views/ModuleView.h"
#include "views/ViewBase.h"
#include "views/guihost/GuiHostShared.h"

#include <algorithm>

namespace WB2
{
namespace api = gmpi::api;

namespace
{
using guihost::parameterHost;

// Receives the view's pins for a plug-in's per-pin callback.
struct PinCallbackReceiver final : IGuiPinReceiver
{
    // Borrows the callback without adding a reference, so it must not outlive the one its creator
    // holds.
    explicit PinCallbackReceiver(wirebench::IPinCountCallback* target) : callback(target) {}
    void onPin(bool isOutput, int32_t datatype) override { callback->onPin(isOutput ? 1 : 0, datatype); }
    wirebench::IPinCountCallback* callback;
};

using guihost::refuse;
} // namespace

void splitResourceName(const std::string& fullName, std::string& name, std::string& type)
{
    // The last dot decides: ".png" gives an empty name and "knob." an empty type. name and type
    // must not be the string passed as fullName, which is read again after name is written.
    const std::size_t dot = fullName.rfind('.');
    if (dot == std::string::npos)
    {
        name = fullName;
        type.clear();
        return;
    }
    name = fullName.substr(0, dot);
    type = fullName.substr(dot + 1);
}

int32_t GmpiHelper::queryInterface(const api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid)
        return gmpi::result::notSupported;
    // Each base class has its own place in the object, so the cast picks the address that fits the
    // interface; storing this directly could call the wrong functions. IUnknown is answered with
    // the IInputHost address each time, so two such answers compare equal.
    if (*iid == api::IInputHost_iid || *iid == api::IUnknown_iid)
        *returnInterface = static_cast<api::IInputHost*>(this);
    else if (*iid == api::IDialogHost_iid)
        *returnInterface = static_cast<api::IDialogHost*>(this);
    else if (*iid == api::IEditorHost_iid)
        *returnInterface = static_cast<api::IEditorHost*>(this);
    else if (*iid == api::IEditorHost2_iid)
        *returnInterface = static_cast<api::IEditorHost2*>(this);
    else if (*iid == api::IDrawingHost_iid)
        *returnInterface = static_cast<api::IDrawingHost*>(this);
    else if (*iid == api::IParameterSetter_iid)
        *returnInterface = static_cast<api::IParameterSetter*>(this);
    else if (*iid == wirebench::IEmbeddedFileSupportIid)
        *returnInterface = static_cast<wirebench::IEmbeddedFileSupport*>(this);
    else if (*iid == wirebench::IPinCountIid)
        *returnInterface = static_cast<wirebench::IPinCount*>(this);
    else
        return gmpi::result::notSupported;
    addRef();
    return gmpi::result::ok;
}

int32_t GmpiHelper::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return queryInterface(&iid, returnInterface);
}

api::IDialogHost* GmpiHelper::dialogHost() const
{
    ViewBase* parent = view_->parent();
    return parent ? parent->dialogHost() : nullptr;
}

api::IDrawingHost* GmpiHelper::drawingHost() const
{
    ViewBase* parent = view_->parent();
    return parent ? parent->drawingHost() : nullptr;
}

int32_t GmpiHelper::setCapture()
{
    // getCapture answers from this flag and not from the parent, so it has to change together with
    // the capture, here and in releaseCapture.
    view_->setPointerCaptured(true);
    ViewBase* parent = view_->parent();
    return parent ? parent->setCapture(view_) : gmpi::result::fail;
}

int32_t GmpiHelper::getCapture(bool& returnValue)
{
    returnValue = view_->isPointerCaptured();
    return gmpi::result::ok;
}

int32_t GmpiHelper::releaseCapture()
{
    view_->setPointerCaptured(false);
    ViewBase* parent = view_->parent();
    return parent ? parent->releaseCapture() : gmpi::result::fail;
}

int32_t GmpiHelper::createTextEdit(const api::Rect* rect, api::IUnknown** returnTextEdit)
{
    api::IDialogHost* host = dialogHost();
    if (!host || !rect)
        return refuse(returnTextEdit);
    // The dialog host places the edit in the window, not in the GUI's own coordinates. placed is a
    // local, so its address holds only during the call.
    const api::Rect placed = view_->mapRectToWindow(*rect);
    return host->createTextEdit(&placed, returnTextEdit);
}

int32_t GmpiHelper::createPopupMenu(const api::Rect* rect, api::IUnknown** returnPopupMenu)
{
    api::IDialogHost* host = dialogHost();
    if (!host || !rect)
        return refuse(returnPopupMenu);
    const api::Rect placed = view_->mapRectToWindow(*rect);
    return host->createPopupMenu(&placed, returnPopupMenu);
}

int32_t GmpiHelper::createKeyListener(const api::Rect* rect, api::IUnknown* callback, api::IUnknown** returnObject)
{
    api::IDialogHost* host = dialogHost();
    return host ? host->createKeyListener(rect, callback, returnObject) : refuse(returnObject);
}

int32_t GmpiHelper::MakeFileChooser(int32_t dialogType, api::IUnknown** returnFileDialog)
{
    api::IDialogHost* host = dialogHost();
    return host ? host->MakeFileChooser(dialogType, returnFileDialog) : refuse(returnFileDialog);
}

int32_t GmpiHelper::createStockDialog(int32_t dialogType, const char* title, const char* text,
                                      api::IUnknown** returnStockDialog)
{
    api::IDialogHost* host = dialogHost();
    return host ? host->createStockDialog(dialogType, title, text, returnStockDialog) : refuse(returnStockDialog);
}

int32_t GmpiHelper::setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data)
{
    // The view takes size and data before voice. size and voice are both int32_t, so swapping them
    // would compile unnoticed.
    view_->onGuiPinChanged(pinIndex, size, data, voice);
    return gmpi::result::ok;
}

int32_t GmpiHelper::getHandle()
{
    return view_->getModuleHandle();
}

int32_t GmpiHelper::requestLayout()
{
    view_->invalidateLayout();
    return gmpi::result::ok;
}

int32_t GmpiHelper::getDrawingFactory(api::IUnknown** returnFactory)
{
    api::IDrawingHost* host = drawingHost();
    return host ? host->getDrawingFactory(returnFactory) : refuse(returnFactory);
}

void GmpiHelper::invalidateRect(const api::Rect* invalidRect)
{
    ViewBase* parent = view_->parent();
    if (!parent)
        return;
    const Rect area = view_->getLayoutRect();
    // Null means the view's whole layout rectangle, which needs no offset.
    if (!invalidRect)
    {
        parent->invalidateRect(area);
        return;
    }
    // guiRect counts from the layout rectangle's corner, so both offsets add: with area.left 100
    // and gui.left 5, a GUI rectangle from 10 to 20 becomes 115 to 125 in the parent.
    const Rect gui = view_->guiRect();
    const float dx = area.left + gui.left;
    const float dy = area.top + gui.top;
    parent->invalidateRect(
        {invalidRect->left + dx, invalidRect->top + dy, invalidRect->right + dx, invalidRect->bottom + dy});
}

void GmpiHelper::invalidateMeasure()
{
    view_->invalidateMeasure();
}

float GmpiHelper::getRasterizationScale()
{
    api::IDrawingHost* host = drawingHost();
    return host ? host->getRasterizationScale() : 1.0f;
}

int32_t GmpiHelper::getParameterHandle(int32_t moduleParameterId, int32_t& returnHandle)
{
    IGuiHost2* host = parameterHost(*view_);
    // Without a patch manager the handle is -1 while the call still returns ok, so a caller has to
    // test the handle.
    returnHandle = host ? host->getParameterHandle(view_->getModuleHandle(), moduleParameterId) : -1;
    return gmpi::result::ok;
}

// Without a GUI host the value is dropped and the result is ok all the same.
int32_t GmpiHelper::setParameter(int32_t parameterHandle, int32_t fieldId, int32_t, int32_t size, const void* data)
{
    // Parameters of a panel GUI are set for voice 0, whatever voice it names.
    if (IGuiHost2* host = parameterHost(*view_))
        host->setParameterField(data, size, parameterHandle, fieldId, 0);
    return gmpi::result::ok;
}

int32_t GmpiHelper::resolveFilename(const char* fullName, gmpi::IString* returnUri)
{
    std::string name, type;
    // A null name is looked up as an empty name and type; without a parent the skin is an empty
    // string.
    splitResourceName(fullName ? fullName : "", name, type);
    ViewBase* parent = view_->parent();
    const std::string skin = parent ? parent->getSkinName() : std::string();
    return GmpiResourceManager_editor::Instance().FindResourceUri(view_->getModuleHandle(), skin, name, type,
                                                                  returnUri);
}

int32_t GmpiHelper::registerResourceUri(const char* uri)
{
    return GmpiResourceManager_editor::Instance().RegisterResourceUri(view_->getModuleHandle(), uri ? uri : "");
}

int32_t GmpiHelper::openFileUtf8(const char*, gmpi::IProtectedFile2** file)
{
    // The path is not looked at; the pointer is cleared so that a caller who ignores the result
    // finds null.
    if (file)
        *file = nullptr;
    return gmpi::result::notSupported;
}

int32_t GmpiHelper::clearResourceUris()
{
    GmpiResourceManager_editor::Instance().ClearResourceUris(view_->getModuleHandle());
    return gmpi::result::ok;
}

int32_t GmpiHelper::getDuplicatedPinCount()
{
    return std::max(view_->pinCount(), int32_t{0});
}

int32_t GmpiHelper::reportPins(gmpi::IMpUnknown* receiver)
{
    if (!receiver)
        return gmpi::result::ok;
    // Keeps the receiver alive while the listing calls back into the plug-in, which could let go
    // of it.
    receiver->addRef();
    wirebench::IPinCountCallback* callback = nullptr;
    // A receiver without the callback interface gets no pins, and the result is still ok.
    if (receiver->queryInterface(wirebench::IPinCountCallbackIid, reinterpret_cast<void**>(&callback)) == 0 && callback)
    {
        PinCallbackReceiver forward(callback);
        view_->listGuiPins(forward);
        // Given back after the listing, because forward only borrows it.
        callback->release();
    }
    receiver->release();
    return gmpi::result::ok;
}
} // namespace WB2
