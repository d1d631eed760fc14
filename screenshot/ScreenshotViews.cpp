/*
 * Draws a container's front panel or structure view offscreen with the ordinary view classes.
 * makeScreenshotView gives the new view its host, present fills it with children, and
 * contentBounds then tells the caller how much room they take. arrangeAt sets the zoom and centre
 * from which the transform used by renderWithCanvas is built, so it has to run before drawing. A
 * finished view is unloaded, a faulted one abandoned.
 */
#include "screenshot/ScreenshotViews.h"

#include "core/StaticTables.h"
#include "editing/MfcDocPresenter.h"
#include "moduledb/BundleInfo.h"
#include "screenshot/FaultGuard.h"
#include "screenshot/HeadlessDrawingHost.h"
#include "views/ComRef.h"
#include "views/ConnectorView2.h"
#include "views/JsonRead.h"
#include "views/ModuleView.h"
#include "views/PatchCableView.h"
#include "views/ResizeAdorner.h"
#include "views/ViewGeometry.h"

#include <algorithm>

namespace wb_cl
{
namespace
{
using gmpi::drawing::Color;
using gmpi::drawing::Rect;

Color srgbGrey(int code)
{
    const float v = srgbByteToLinear(code);
    return {v, v, v, 1.0f};
}
} // namespace

void ScreenshotViewBase::present(CContainer* container)
{
    auto* presenter = new MfcDocPresenter(container, getViewType());
    // A picture never changes what the document would save.
    presenter->SetLayoutWriteBack(false);
    // Attached last, so write-back is already off when the view starts working with the presenter.
    setPresenter(presenter);
}

Rect ScreenshotViewBase::contentBounds()
{
    Rect bounds{0.0f, 0.0f, 0.0f, 0.0f};
    bool any = false;
    for (const auto& child : children)
    {
        if (!child->isVisible())
            continue;
        // The frame of a module that is not drawn shows nothing either.
        if (auto* adorner = dynamic_cast<WB2::ResizeAdorner*>(child.get());
            adorner && adorner->module() && !adorner->module()->isVisible())
            continue;
        const Rect r = child->getLayoutRect();
        // Written as negated comparisons so that a rectangle with a NaN edge is skipped along with
        // the empty ones.
        if (!(r.right > r.left) || !(r.bottom > r.top))
            continue;
        // The first rectangle replaces the zero start value, which would otherwise pull the origin
        // in: children spanning 100 to 200 and 150 to 300 give 100 to 300, not 0 to 300.
        if (!any)
        {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

void ScreenshotViewBase::arrangeAt(Rect viewPart, float zoom, gmpi::drawing::Point centre)
{
    arrange(&viewPart);
    zoom_ = zoom;
    calcViewTransform();
    if (!updatingScrollBars_)
    {
        centre_ = centre;
        calcViewTransform();
        updateScrollBars();
    }
}

int32_t ScreenshotViewBase::renderWithCanvas(gmpi::drawing::api::IDeviceContext* context)
{
    if (!context)
        return 0;
    gmpi::drawing::Matrix3x2 outer;
    context->getTransform(&outer);
    // The view's transform is combined with the one the caller set, which is put back at the end
    // so that later drawing is unaffected.
    const gmpi::drawing::Matrix3x2 inView = WB2::multiply(getViewTransform(), outer);
    context->setTransform(&inView);

    WB2::ComRef<gmpi::drawing::api::ISolidColorBrush> brush;
    const Color outside = srgbGrey(85);
    if (context->createSolidColorBrush(&outside, nullptr, brush.put()) == 0 && brush)
    {
        // The side strips reach 1 DIP past the canvas, from -1 to 7969, and so overlap the strips
        // above and below; that keeps gaps from showing at the joins.
        const Rect around[] = {{-100000.0f, -100000.0f, 100000.0f, 0.0f},
                               {-100000.0f, canvasSize, 100000.0f, 100000.0f},
                               {-100000.0f, -1.0f, 0.0f, canvasSize + 1.0f},
                               {canvasSize, -1.0f, 100000.0f, canvasSize + 1.0f}};
        for (const Rect& r : around)
            context->fillRectangle(&r, brush.get());
        const Color canvas = canvasColour();
        brush->setColor(&canvas);
        const Rect whole{0.0f, 0.0f, canvasSize, canvasSize};
        context->fillRectangle(&whole, brush.get());
    }
    if (drawsGrid())
        drawGrid(context, gridColour());

    const int32_t result = ViewBase::render(context);
    context->setTransform(&outer);
    return result;
}

// Sets no transform of its own, so the context must already carry the one from viewToHost.
int32_t ScreenshotViewBase::renderChildren(gmpi::drawing::api::IDeviceContext* context)
{
    return ViewBase::render(context);
}

void ScreenshotViewBase::unloadView()
{
    unload();
}

// Stops the sources that could still call into the view, then keeps it; nothing is unloaded, since
// a fault may have left the children half way through a change.
void ScreenshotViewBase::abandon()
{
    if (auto* presenter = dynamic_cast<MfcDocPresenter*>(getPresenter()))
        presenter->StopListening();
    stopTimer();
    gmpi::TimerClient::stopTimer();
    keepAbandoned(this);
}

void ScreenshotPanelView::refresh(const Json::Value& model, WB2::ChildMap& map)
{
    setSkinName(WB2::json::readString(model, "skin"));
    TopView::refresh(model, map);
}

Color ScreenshotPanelView::canvasColour()
{
    const float v = 0.6514059901237488f;
    return {v, v, v, 1.0f};
}

Color ScreenshotPanelView::gridColour()
{
    return srgbGrey(221);
}

bool ScreenshotPanelView::drawsGrid()
{
    return BundleInfo::instance().isEditor;
}

Color ScreenshotStructView::canvasColour()
{
    return srgbGrey(172);
}

Color ScreenshotStructView::gridColour()
{
    return srgbGrey(176);
}

WB2::ConnectorViewBase* ScreenshotPanelView::createPatchCableView(int32_t, int32_t moduleHandle, int32_t pinId)
{
    return new WB2::PatchCableView(this, moduleHandle, pinId, -1, -1, -1);
}

WB2::ConnectorViewBase* ScreenshotStructView::createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId)
{
    // Every kind but 0 makes a wire here, whereas the panel ignores the kind.
    if (kind != 0)
        return new WB2::ConnectorView2(this, moduleHandle, pinId);
    return new WB2::PatchCableView(this, moduleHandle, pinId, -1, -1, -1);
}

std::unique_ptr<IScreenshotView> makeScreenshotView(bool panel, HeadlessDrawingHost& host)
{
    std::unique_ptr<ScreenshotViewBase> view;
    if (panel)
        view = std::make_unique<ScreenshotPanelView>();
    else
        view = std::make_unique<ScreenshotStructView>();
    view->setHost(static_cast<gmpi::api::IDrawingHost*>(&host));
    view->initialize();
    return view;
}
} // namespace wb_cl
