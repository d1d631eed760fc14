/*
 * Draws a patch cable, tells whether the pointer is on it, and starts or ends the dragging of one
 * of its ends. calcBounds rebuilds the curve from from_ and to_ and records the rectangle it
 * covers; render and hitTest work from that stored geometry, so a moved end needs calcBounds
 * before either sees it. hover_ and draggedEnd_ choose between the plain and the highlighted look.
 * setHover must have reported the pointer as over the cable before onPointerDown can pick up an
 * end.
 */
#include "views/PatchCableView.h"

#include "views/DrawingHelpers.h"
#include "views/FactoryResources.h"
#include "views/PatchCableColour.h"
#include "views/PointerRules.h"
#include "views/ViewBase.h"
#include "views/WireShape.h"

#include <algorithm>

namespace WB2
{
namespace drawing = gmpi::drawing;

std::shared_ptr<PatchCableResources> PatchCableResources::forContext(drawing::api::IDeviceContext* context)
{
    if (!context)
        return {};
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    return FactoryResources<PatchCableResources>::get(factory.get(),
                                                      [context]
                                                      {
                                                          auto made = std::make_shared<PatchCableResources>();
                                                          for (int32_t i = 0; i < patchCableColourCount; ++i)
                                                          {
                                                              // Two slots per colour: colour 3 fills slot 6 opaque
                                                              // and slot 7 half transparent. render picks with the
                                                              // same formula, and the array's ten slots hold five
                                                              // colours at most.
                                                              made->colours[2 * i] =
                                                                  solidBrush(context, patchCableColour(i, 1.0f));
                                                              made->colours[2 * i + 1] =
                                                                  solidBrush(context, patchCableColour(i, 0.5f));
                                                          }
                                                          made->white = solidBrush(context, {1.0f, 1.0f, 1.0f, 1.0f});
                                                          made->black = solidBrush(context, {0.0f, 0.0f, 0.0f, 1.0f});
                                                          return made;
                                                      });
}

PatchCableView::PatchCableView(ViewBase* parent, int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin,
                               int32_t colour)
    : ConnectorViewBase(nullptr, parent), colour_(patchCableColourIndex(colour))
{
    handle_ = -1;
    fromModule_ = fromModule;
    fromPin_ = fromPin;
    toModule_ = toModule;
    toPin_ = toPin;
}

PatchCableView::~PatchCableView()
{
    if (parent_)
    {
        parent_->forgetHoverChild(this);
        parent_->stopTimer();
    }
}

bool PatchCableView::isShown()
{
    // During a drag the cable shows whatever its modules do. Otherwise both modules need a view
    // that is shown; a missing presenter or view ends as a null cast and hides the cable.
    if (draggedEnd_ != -1)
        return true;
    IPresenter* p = presenter();
    auto* from = dynamic_cast<IViewChild*>(p ? p->FindChildView(fromModule_) : nullptr);
    auto* to = dynamic_cast<IViewChild*>(p ? p->FindChildView(toModule_) : nullptr);
    return from && to && from->isShown() && to->isShown();
}

void PatchCableView::createGeometry()
{
    drawing::api::IFactory* factory = drawingFactory();
    if (!factory)
        return;
    drawing::StrokeStyleProperties properties;
    properties.lineCap = 2;
    strokeStyle_.reset();
    factory->createStrokeStyle(&properties, nullptr, 0, strokeStyle_.put());
    geometry_ = patchCableRecipe(from_, to_).makeGeometry(factory);
}

void PatchCableView::calcBounds()
{
    updateShown();
    createGeometry();
    Rect bounds{};
    if (geometry_)
        geometry_->getWidenedBounds(static_cast<float>(strokeWidth_), strokeStyle_.get(), nullptr, &bounds);
    const Rect old = rect_;
    // The union covers the old place as well as the new one, so a cable that moved leaves no
    // trace. Without geometry the new bounds are empty and the old area is still repainted.
    if (bounds.left != old.left || bounds.top != old.top || bounds.right != old.right || bounds.bottom != old.bottom)
    {
        rect_ = bounds;
        if (parent_)
            parent_->invalidateRect(unionOf(old, rect_));
    }
}

void PatchCableView::render(drawing::api::IDeviceContext* context)
{
    if (!context || !geometry_ || !isShown())
        return;
    if (!resources_)
        resources_ = PatchCableResources::forContext(context);
    if (!resources_)
        return;
    const bool highlighted = hover_ || draggedEnd_ != -1;
    // The black line, 6 wide, goes under the colour, 4 wide, and shows as a rim of 1 on each side,
    // so it has to be drawn first.
    if (highlighted && resources_->black)
        context->drawGeometry(geometry_.get(), resources_->black.get(), 6.0f, strokeStyle_.get());
    const int32_t c = std::clamp(colour_, 0, patchCableColourCount - 1);
    if (auto* brush = resources_->colours[2 * c + (highlighted ? 0 : 1)].get())
        context->drawGeometry(geometry_.get(), brush, 4.0f, strokeStyle_.get());
    if (hover_ && draggedEnd_ == -1 && resources_->white)
    {
        drawing::Matrix3x2 saved;
        context->getTransform(&saved);
        drawing::Matrix3x2 moved = saved;
        // Shifts the white line by -1, -1 in the cable's own coordinates by taking the step
        // through the saved matrix: at a plain scale of 2, _31 and _32 each drop by 2.
        moved._31 -= saved._11 + saved._21;
        moved._32 -= saved._12 + saved._22;
        context->setTransform(&moved);
        context->drawGeometry(geometry_.get(), resources_->white.get(), 1.0f, strokeStyle_.get());
        context->setTransform(&saved);
    }
}

int32_t PatchCableView::setHover(bool mouseIsOver)
{
    if (mouseIsOver != hover_)
    {
        hover_ = mouseIsOver;
        if (parent_)
            parent_->invalidateRect(getClipArea());
    }
    return 0;
}

int32_t PatchCableView::hitTest(Point point, int32_t flags)
{
    if (!isShown())
        return -1;
    return patchCableHit(geometry_.get(), strokeStyle_.get(), rect_, from_, to_, point, flags) ? 0 : -1;
}

float PatchCableView::hitTestDistance(int32_t flags, Point point)
{
    return hitTest(point, flags) == 0 ? 0.0f : 1000.0f;
}

int32_t PatchCableView::onPointerDown(Point point, int32_t flags)
{
    // Owning the capture means a drag is under way, and this press ends it. Nothing of the cable
    // is touched once endCableDrag has been called.
    if (isCaptureOwner())
    {
        parent_->releaseCapture();
        parent_->endCableDrag(point, this, flags);
        return -1;
    }
    if (!hover_)
        return -1;
    if (IPresenter* p = presenter())
        p->OnObjectClicked(handle_, flags);
    if ((flags & 0x10) != 0)
    {
        pickedByClick_ = true;
        // 400 is 20 squared, the radius patchCableHit uses too. A press 12 across and 9 down from
        // from_ gives 225 and takes end 0; one 25 away gives 625 and takes end 1. Near both plugs,
        // from_ wins.
        const float dx = point.x - from_.x;
        const float dy = point.y - from_.y;
        pickUpEnd(dx * dx + dy * dy >= 400.0f ? 1 : 0, point);
    }
    return -1;
}
} // namespace WB2
