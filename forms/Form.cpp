/*
 * Connects a host to the views declared by Body. setHost collects the host's services, rebuild
 * creates and lays out the views, and update, run by the timer, renders them when something is
 * marked dirty. Pointer input goes to the mouse list unless a capture is active, in which case
 * moves go to the capture callback until pointer-up.
 */
#include "forms/Form.h"

#include "core/TextEncoding.h"
#include "forms/Controls.h"

namespace gmpi::ui
{
Form::Form()
{
    startTimer(16);
}

// The timer stops first so no tick reaches a half-destroyed form. The views go before the dialog
// host they open dialogs through.
Form::~Form()
{
    stopTimer();
    destroyViews();
    captureCallback = nullptr;
    keyHandler = nullptr;
    environment.setDialogHost(nullptr);
}

// Each interface is a separate base with its own address, so the cast must match the id. IUnknown
// is answered with the editor face, which gives callers one stable identity pointer.
int32_t Form::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!iid || !returnInterface)
        return gmpi::result::notSupported;
    void* face = nullptr;
    if (*iid == gmpi::api::IEditor_iid || *iid == gmpi::api::IUnknown_iid)
        face = static_cast<gmpi::api::IEditor*>(this);
    else if (*iid == gmpi::api::IInputClient_iid)
        face = static_cast<gmpi::api::IInputClient*>(this);
    else if (*iid == gmpi::api::IDrawingClient_iid)
        face = static_cast<gmpi::api::IDrawingClient*>(this);
    if (!face)
        return gmpi::result::notSupported;
    *returnInterface = face;
    addRef();
    return gmpi::result::ok;
}

int32_t Form::setHost(gmpi::api::IUnknown* host)
{
    if (!host)
    {
        drawingHost = nullptr;
        inputHost = nullptr;
        environment.setDialogHost(nullptr);
        return gmpi::result::ok;
    }
    // The form does not keep references on the drawing and input hosts: the host outlives it.
    void* found = nullptr;
    drawingHost = nullptr;
    if (host->queryInterface(&gmpi::api::IDrawingHost_iid, &found) == gmpi::result::ok && found)
    {
        drawingHost = static_cast<gmpi::api::IDrawingHost*>(found);
        // Released at once: the pointer stays as a borrowed one and is valid only until setHost
        // changes it or the host goes.
        drawingHost->release();
    }
    found = nullptr;
    inputHost = nullptr;
    if (host->queryInterface(&gmpi::api::IInputHost_iid, &found) == gmpi::result::ok && found)
    {
        inputHost = static_cast<gmpi::api::IInputHost*>(found);
        inputHost->release();
    }
    // Cleared before asking, so a new host without a dialog service does not leave the previous
    // host's in use.
    environment.setDialogHost(nullptr);
    found = nullptr;
    if (host->queryInterface(&gmpi::api::IDialogHost_iid, &found) == gmpi::result::ok && found)
    {
        auto* dialogs = static_cast<gmpi::api::IDialogHost*>(found);
        environment.setDialogHost(dialogs);
        // The environment has taken its own reference, so the one from the query is given up.
        dialogs->release();
    }
    return gmpi::result::ok;
}

void Form::destroyViews()
{
    // The lists link primitives that the views own, so they are emptied, and the hover pointer
    // dropped, before the views are destroyed.
    primitive::displayList::clearList();
    primitive::mouseList::clearList();
    hoverTarget = nullptr;
    children.clear();
    childDirty = true;
}

void Form::rebuild()
{
    destroyViews();
    auto*& current = gmpi::ui::builder::currentContainer();
    // The previous container is put back after Body, so a rebuild started while another container
    // is being filled does not divert its views.
    auto* saved = current;
    current = this;
    Body();
    current = saved;
    // Layout comes before update, so views render with their final bounds.
    for (auto& view : children)
        view->layout();
    update();
}

void Form::update()
{
    // Comparing generations catches a theme change even when no state has changed.
    const int32_t generation = gmpi::ui::builder::formsThemeGeneration();
    if (generation != themeGeneration)
    {
        themeGeneration = generation;
        for (auto& view : children)
            view->markDirty();
    }
    if (!childDirty)
        return;
    // The size is read again on each pass, so the loop stays valid if children are added
    // meanwhile.
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->update(&environment, this, this);
    childDirty = false;
    // Rendering may have replaced the targets under the pointer, so hover is worked out again.
    refreshHover(hoverTarget);
}

int32_t Form::render(gmpi::api::IUnknown* drawingContext)
{
    if (!drawingContext)
        return gmpi::result::ok;
    void* found = nullptr;
    if (drawingContext->queryInterface(&gmpi::drawing::api::IDeviceContext_iid, &found) != gmpi::result::ok || !found)
        return gmpi::result::ok; // not a context this toolkit draws on: nothing to draw
    auto* dc = static_cast<gmpi::drawing::api::IDeviceContext*>(found);
    gmpi::drawing::Rect clip{};
    dc->getAxisAlignedClip(&clip);
    primitive::DrawContext context{dc};
    drawList(context, clip);
    // Pairs with the successful query above; the early returns hold no reference.
    dc->release();
    return gmpi::result::ok;
}

int32_t Form::setHover(bool isMouseOverMe)
{
    primitive::mouseList::setHover(isMouseOverMe);
    return gmpi::result::ok;
}

int32_t Form::onPointerDown(gmpi::drawing::Point point, int32_t flags)
{
    // Remembered so that a capture begun by this press measures its first move from here.
    lastPoint = point;
    const primitive::PointerEvent event{point, flags, this};
    primitive::mouseList::onPointerDown(event);
    return gmpi::result::ok;
}

int32_t Form::onPointerMove(gmpi::drawing::Point point, int32_t)
{
    const auto previous = lastPoint;
    lastPoint = point;
    if (captureCallback)
    {
        // The callback gets the step since the last point, not the position: from (10, 10) to (13,
        // 8) it receives (3, -2).
        captureCallback({point.x - previous.x, point.y - previous.y});
        return gmpi::result::ok;
    }
    primitive::mouseList::onPointerMove(point);
    return gmpi::result::ok;
}

int32_t Form::onPointerUp(gmpi::drawing::Point point, int32_t)
{
    // The pointer-up that ends a capture is consumed here and does not reach the mouse list.
    if (captureCallback)
    {
        captureCallback = nullptr;
        return gmpi::result::ok;
    }
    primitive::mouseList::onPointerUp(point);
    return gmpi::result::ok;
}

int32_t Form::onMouseWheel(gmpi::drawing::Point point, int32_t flags, int32_t delta)
{
    primitive::mouseList::onMouseWheel(flags, delta, point);
    return gmpi::result::ok;
}

int32_t Form::onKeyPress(wchar_t c)
{
    if (!keyHandler)
        return gmpi::result::ok;
    std::string text;
    // Converts a single UTF-16 unit. A zero character skips this, and the handler is called with
    // empty text.
    if (c != 0)
        text = wideToUtf8(std::wstring(1, static_cast<wchar_t>(static_cast<char16_t>(c))));
    keyHandler(text);
    return gmpi::result::ok;
}

int32_t Form::captureMouse(std::function<void(gmpi::drawing::Size)> f)
{
    // Replaces any capture already running.
    captureCallback = std::move(f);
    // Without an input host the capture still runs until the next pointer-up.
    return inputHost ? inputHost->setCapture() : gmpi::result::ok;
}

void Form::invalidate(const gmpi::drawing::Rect& r)
{
    // Without a drawing host the request is dropped.
    if (drawingHost)
        drawingHost->invalidateRect(&r);
}

void Form::invalidateAll()
{
    if (drawingHost)
        drawingHost->invalidateRect(nullptr);
}
} // namespace gmpi::ui
