/*
 * Stands in as the host for drawing code that runs without a window. Drawing code asks
 * queryInterface() for the drawing, input or dialog side of this one object, and gets its factory
 * from getDrawingFactory(). Requests for text edits, menus, key listeners and dialogs all end in
 * makesNothing(), which reports them as not supported.
 */
#include "screenshot/HeadlessDrawingHost.h"

#include "screenshot/ScreenshotUniversalFactory.h"

namespace wb_cl
{
namespace
{
// Clears the caller's pointer as well, so code that ignores the result finds null and not a stale
// value.
int32_t makesNothing(gmpi::api::IUnknown** out)
{
    if (out)
        *out = nullptr;
    return gmpi::result::notSupported;
}
} // namespace

int32_t HeadlessDrawingHost::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    // The result is nulled before the id is looked at, so every refusal below leaves null behind.
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid)
        return gmpi::result::notSupported;
    // Each cast selects the base that matches the id, as the address passes through void* and
    // cannot be adjusted later. IUnknown shares the IDrawingHost branch, so both ids give the same
    // pointer.
    if (*iid == gmpi::api::IDrawingHost_iid || *iid == gmpi::api::IUnknown_iid)
        *returnInterface = static_cast<gmpi::api::IDrawingHost*>(this);
    else if (*iid == gmpi::api::IInputHost_iid)
        *returnInterface = static_cast<gmpi::api::IInputHost*>(this);
    else if (*iid == gmpi::api::IDialogHost_iid)
        *returnInterface = static_cast<gmpi::api::IDialogHost*>(this);
    else
        return gmpi::result::notSupported;
    return gmpi::result::ok;
}

int32_t HeadlessDrawingHost::getDrawingFactory(gmpi::api::IUnknown** returnFactory)
{
    if (!returnFactory)
        return gmpi::result::fail;
    *returnFactory = factory_;
    return gmpi::result::ok;
}

int32_t HeadlessDrawingHost::createTextEdit(const gmpi::api::Rect*, gmpi::api::IUnknown** returnTextEdit)
{
    return makesNothing(returnTextEdit);
}

int32_t HeadlessDrawingHost::createPopupMenu(const gmpi::api::Rect*, gmpi::api::IUnknown** returnPopupMenu)
{
    return makesNothing(returnPopupMenu);
}

int32_t HeadlessDrawingHost::createKeyListener(const gmpi::api::Rect*, gmpi::api::IUnknown*,
                                               gmpi::api::IUnknown** returnObject)
{
    return makesNothing(returnObject);
}

int32_t HeadlessDrawingHost::MakeFileChooser(int32_t, gmpi::api::IUnknown** returnFileDialog)
{
    return makesNothing(returnFileDialog);
}

int32_t HeadlessDrawingHost::createStockDialog(int32_t, const char*, const char*,
                                               gmpi::api::IUnknown** returnStockDialog)
{
    return makesNothing(returnStockDialog);
}
} // namespace wb_cl
