/*
 * Answers the calls an SDK3 module GUI makes to its host by forwarding them to the module view,
 * the view's parent, the patch-manager host, the resource manager or the shared newer host. Calls
 * that depend on the parent or the patch-manager host look it up each time and cope with its
 * absence, mostly by returning a failure. Dialogs are created by the newer interfaces, queried for
 * their concrete type, and, except for the stock dialog, wrapped in a legacy adapter that takes
 * over the reference. Out pointers for dialogs and the drawing factory are cleared before work
 * starts, so a failed creation does not leave a stale pointer behind.
 */
#include "views/guihost/Sdk3Helper.h"

#include "core/IGuiHost2.h"
#include "core/TextEncoding.h"
#include "document/IPatchManager.h"
#include "editing/IPresenter.h"
#include "interfaces/IString.h"
#include "interfaces/LegacyDrawingApi.h"
#include "skins/GmpiResourceManager_editor.h"
#include "views/ModuleView.h"
#include "views/ViewBase.h"
#include "views/guihost/GuiHostShared.h"
#include "views/guihost/LegacyDialogAdapters.h"

#include <algorithm>
#include <vector>

namespace WB2
{
namespace api = gmpi::api;

namespace
{
constexpr char16_t hostName[] = u"Wirebench";
constexpr int32_t hostVersion = 1000;

using guihost::parameterHost;

// Null when the view has no parent, so callers must check the result before creating a dialog.
api::IDialogHost* dialogHostOf(ModuleView& view)
{
    ViewBase* parent = view.parent();
    return parent ? parent->dialogHost() : nullptr;
}

using guihost::refuse;

// The object's newer dialog of the given id, or null; the object's own reference is dropped.
template <class Dialog> Dialog* takeDialog(api::IUnknown* object, const api::Guid& iid)
{
    if (!object)
        return nullptr;
    Dialog* dialog = nullptr;
    // A failed query may have left something in the pointer, so it is reset and callers need only
    // test for null.
    if (object->queryInterface(&iid, reinterpret_cast<void**>(&dialog)) != 0)
        dialog = nullptr;
    // Released only after the query: the reference gained by the query keeps the dialog alive,
    // whereas releasing first could destroy the object while it is still needed. The caller ends
    // up owning exactly that one reference.
    object->release();
    return dialog;
}
} // namespace

// Each base class has its own subobject, so the cast must name the requested face before the
// address goes into the untyped pointer; storing plain "this" could give the GUI the wrong
// function table. The unknown interface is reachable through more than one base, which is why one
// face is picked for it.
int32_t Sdk3Helper::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (iid == gmpi::iid::IMpUserInterfaceHost2)
        *returnInterface = static_cast<gmpi::IMpUserInterfaceHost2*>(this);
    else if (iid == gmpi::iid::IMpUserInterfaceHost)
        *returnInterface = static_cast<gmpi::IMpUserInterfaceHost*>(this);
    else if (iid == gmpi_gui::IMpGraphicsHost_iid || iid == gmpi_gui::IMpGraphicsHostBase_iid ||
             iid == gmpi::iid::IMpUnknown)
        *returnInterface = static_cast<gmpi_gui::IMpGraphicsHost*>(this);
    else
        return gmpi::result::notSupported;
    // Keeps to the usual query convention, but counts nothing here: the helper's lifetime is the
    // module view's, so a GUI must not use it after the view is gone.
    addRef();
    return gmpi::result::ok;
}

int32_t Sdk3Helper::pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    view_->onGuiPinChanged(pinId, size, data, voice);
    return gmpi::result::ok;
}

int32_t Sdk3Helper::createPinIterator(gmpi::IMpPinIterator** iterator)
{
    return refuse(iterator);
}

int32_t Sdk3Helper::getHandle(int32_t* handle)
{
    // A null pointer is tolerated and still reports success.
    if (handle)
        *handle = view_->getModuleHandle();
    return gmpi::result::ok;
}

int32_t Sdk3Helper::sendMessageToAudio(int32_t id, int32_t size, const void* data)
{
    // The host is fetched per call, and without one the message is dropped with a failure rather
    // than queued.
    IGuiHost2* host = parameterHost(*view_);
    return host ? host->sendModuleMessage(view_->getModuleHandle(), id, size, data) : gmpi::result::fail;
}

std::string Sdk3Helper::skinName() const
{
    ViewBase* parent = view_->parent();
    return parent ? parent->getSkinName() : std::string();
}

int32_t Sdk3Helper::clearResourceUris()
{
    // Clears by module handle, the same key used when registering and finding resources.
    GmpiResourceManager_editor::Instance().ClearResourceUris(view_->getModuleHandle());
    return gmpi::result::ok;
}

int32_t Sdk3Helper::registerResourceUri(const char* name, const char* type, gmpi::IString* uri)
{
    return GmpiResourceManager_editor::Instance().ResolveResource(view_->getModuleHandle(), skinName(),
                                                                  name ? name : "", type ? type : "", uri, true);
}

int32_t Sdk3Helper::openUri(const char* uri, gmpi::IProtectedFile2** file)
{
    return GmpiResourceManager_editor::Instance().OpenUri(uri, file);
}

int32_t Sdk3Helper::findResourceUri(const char* name, const char* type, gmpi::IString* uri)
{
    return GmpiResourceManager_editor::Instance().FindResourceUri(view_->getModuleHandle(), skinName(),
                                                                  name ? name : "", type ? type : "", uri);
}

int32_t Sdk3Helper::getHostId(int32_t capacity, char16_t* name)
{
    // The array size counts the terminator: nine letters plus one give 10, so a capacity of 9
    // fails and 10 succeeds.
    constexpr int32_t needed = static_cast<int32_t>(std::size(hostName)); // with the terminator
    if (!name || capacity < needed)
        return gmpi::result::fail;
    std::copy(std::begin(hostName), std::end(hostName), name);
    return gmpi::result::ok;
}

int32_t Sdk3Helper::getHostVersion(int32_t* version)
{
    if (version)
        *version = hostVersion;
    return gmpi::result::ok;
}

int32_t Sdk3Helper::resolveFilename(const char16_t* shortName, int32_t capacity, char16_t* fullPath)
{
    IGuiHost2* host = parameterHost(*view_);
    // Rejecting a capacity of zero or less also protects the code below, which sizes a vector from
    // it and writes to its last element.
    if (!host || !shortName || !fullPath || capacity <= 0)
        return gmpi::result::fail;
    const std::wstring name = fromUtf16(std::u16string_view(shortName));
    std::vector<wchar_t> resolved(static_cast<std::size_t>(capacity), L'\0');
    const int32_t result = host->resolveFilename(name.c_str(), capacity, resolved.data());
    if (result != 0)
        return result;
    // Forces a terminator, so that building the view below cannot run past the buffer even if the
    // host filled it completely.
    resolved.back() = L'\0';
    // Capacity is checked again after conversion because the length can grow: where wchar_t is 32
    // bits, a character outside the basic plane becomes two UTF-16 units. With a capacity of 260,
    // a path of 259 units fits with its terminator and one of 260 fails.
    const std::u16string path = toUtf16(std::wstring_view(resolved.data()));
    // A path that needs more UTF-16 units than the buffer holds is not cut short.
    if (static_cast<int32_t>(path.size()) >= capacity)
        return gmpi::result::fail;
    std::copy(path.begin(), path.end(), fullPath);
    fullPath[path.size()] = u'\0';
    return gmpi::result::ok;
}

int32_t Sdk3Helper::getPinCount(int32_t* count)
{
    // A negative count means the view has none to give, which is reported as failure and leaves
    // the caller's value untouched.
    const int32_t pins = view_->pinCount();
    if (!count || pins < 0)
        return gmpi::result::fail;
    *count = pins;
    return gmpi::result::ok;
}

int32_t Sdk3Helper::lastOperation(int32_t, void** out)
{
    return refuse(out);
}

int32_t Sdk3Helper::createFileDialog(int32_t dialogType, gmpi_gui::legacy::IMpFileDialog** returnFileDialog)
{
    if (!returnFileDialog)
        return gmpi::result::fail;
    *returnFileDialog = nullptr;
    api::IDialogHost* host = dialogHostOf(*view_);
    if (!host)
        return gmpi::result::fail;
    api::IUnknown* object = nullptr;
    // On failure the object is treated as absent, which takeDialog turns into a null dialog, so
    // one check below covers both a failed creation and an unsupported interface.
    if (host->MakeFileChooser(dialogType, &object) != 0)
        object = nullptr;
    auto* dialog = takeDialog<api::IFileDialog>(object, api::IFileDialog_iid);
    if (!dialog)
        return gmpi::result::fail;
    *returnFileDialog = new LegacyFileDialogAdapter(dialog);
    return gmpi::result::ok;
}

int32_t Sdk3Helper::GetDrawingFactory(gmpi::IMpUnknown** returnFactory)
{
    if (!returnFactory)
        return gmpi::result::fail;
    *returnFactory = nullptr;
    // The drawing host belongs to the parent view, so a view without a parent cannot supply a
    // factory.
    ViewBase* parent = view_->parent();
    api::IDrawingHost* host = parent ? parent->drawingHost() : nullptr;
    if (!host)
        return gmpi::result::fail;
    api::IUnknown* factory = nullptr;
    if (host->getDrawingFactory(&factory) != 0 || !factory)
        return gmpi::result::fail;
    // Asks the newer factory for the older family's interface; the query's own result goes back to
    // the GUI.
    return factory->queryInterface(&GmpiDrawing_API::SE_IID_FACTORY2_MPGUI, reinterpret_cast<void**>(returnFactory));
}

void Sdk3Helper::invalidateRect(const gmpi::drawing::Rect* invalidRect)
{
    shared_.invalidateRect(invalidRect);
}

void Sdk3Helper::invalidateMeasure()
{
    view_->invalidateMeasure();
}

int32_t Sdk3Helper::setCapture()
{
    return shared_.setCapture();
}

int32_t Sdk3Helper::getCapture(int32_t& returnValue)
{
    // Read from the view itself, while setting and releasing capture go through the shared helper.
    returnValue = view_->isPointerCaptured() ? 1 : 0;
    return gmpi::result::ok;
}

int32_t Sdk3Helper::releaseCapture()
{
    return shared_.releaseCapture();
}

int32_t Sdk3Helper::createPlatformMenu(const gmpi::drawing::Rect* rect, gmpi_gui::legacy::IMpPlatformMenu** returnMenu)
{
    if (!rect || !returnMenu)
        return refuse(returnMenu);
    *returnMenu = nullptr;
    api::IUnknown* object = nullptr;
    if (shared_.createPopupMenu(rect, &object) != 0)
        object = nullptr;
    // The adapter created below takes over the reference returned here, so it must not be released
    // in this method.
    auto* menu = takeDialog<api::IPopupMenu>(object, api::IPopupMenu_iid);
    if (!menu)
        return gmpi::result::fail;
    *returnMenu = new LegacyMenuAdapter(menu);
    return gmpi::result::ok;
}

int32_t Sdk3Helper::createPlatformTextEdit(const gmpi::drawing::Rect* rect,
                                           gmpi_gui::legacy::IMpPlatformText** returnTextEdit)
{
    if (!rect || !returnTextEdit)
        return refuse(returnTextEdit);
    *returnTextEdit = nullptr;
    api::IUnknown* object = nullptr;
    if (shared_.createTextEdit(rect, &object) != 0)
        object = nullptr;
    auto* textEdit = takeDialog<api::ITextEdit>(object, api::ITextEdit_iid);
    if (!textEdit)
        return gmpi::result::fail;
    *returnTextEdit = new LegacyTextEditAdapter(textEdit);
    return gmpi::result::ok;
}

int32_t Sdk3Helper::createOkCancelDialog(int32_t dialogType, gmpi::IMpUnknown** returnDialog)
{
    if (!returnDialog)
        return gmpi::result::fail;
    *returnDialog = nullptr;
    api::IDialogHost* host = dialogHostOf(*view_);
    api::IUnknown* object = nullptr;
    if (!host || host->createStockDialog(dialogType, "", "", &object) != 0 || !object)
        return gmpi::result::fail;
    // No adapter is involved: the queried interface goes straight to the caller, who owns that
    // reference. The creation reference is dropped afterwards whether or not the query succeeded.
    const int32_t result = object->queryInterface(&api::IStockDialog_iid, reinterpret_cast<void**>(returnDialog));
    object->release();
    return result;
}

void Sdk3Helper::onPatchCablesChanged(const char* bytes, int32_t length)
{
    // Without a parent there is no view to receive the cable list, and the change is silently
    // ignored.
    if (ViewBase* parent = view_->parent())
        parent->onPatchCablesChanged(bytes, length);
}
} // namespace WB2
