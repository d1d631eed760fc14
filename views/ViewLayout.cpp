// How the view root measures, places and draws its children. Connectors are
// not placed by the view and draw in the view's own coordinates; every other
// child draws from its layout rectangle's top-left corner.

#include "views/ViewBase.h"

#include "views/ComRef.h"
#include "views/ConnectorViewBase.h"
#include "views/ModuleView.h"

#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
// T with its translation moved to the child's layout origin.
drawing::Matrix3x2 childTransform(const drawing::Matrix3x2& t, const Rect& layout)
{
    drawing::Matrix3x2 moved = t;
    // The new translation is the layout corner sent through t, so the child can draw from its own
    // (0, 0). With scale 2, translation 10 and left 30 it becomes 2 * 30 + 10 = 70.
    moved._31 = layout.left * t._11 + layout.top * t._21 + t._31;
    moved._32 = layout.left * t._12 + layout.top * t._22 + t._32;
    return moved;
}
} // namespace

bool ViewBase::isConnector(IViewChild* child)
{
    return dynamic_cast<ConnectorViewBase*>(child) != nullptr;
}

ViewBase::MeasuredChild ViewBase::measureChild(IViewChild* child, const Rect& layout, float tolerance, bool alwaysTake)
{
    const float w = layout.right - layout.left;
    const float h = layout.bottom - layout.top;
    // An empty rectangle means there is no size yet, so the child is offered 100 by 100 and its
    // answer is taken.
    if (w == 0.0f && h == 0.0f)
    {
        const Size desired = child->measure({100.0f, 100.0f});
        return {std::ceil(desired.width), std::ceil(desired.height), true};
    }
    const Size desired = child->measure({w, h});
    // The current size survives small differences. With width 50 and tolerance 3, a desired 52.4
    // keeps 50, while 53.2 is taken and rounded up to 54.
    if (alwaysTake || std::fabs(desired.width - w) > tolerance || std::fabs(desired.height - h) > tolerance)
        return {std::ceil(desired.width), std::ceil(desired.height), true};
    return {w, h, false};
}

void ViewBase::updateLayoutClients()
{
    if (!layoutDirty_)
        return;
    // Cleared before the clients run, so a request raised during their update stays set for the
    // next pass.
    layoutDirty_ = false;
    for (ModuleView* client : layoutClients_)
    {
        if (client->isLayoutInvalid())
            client->updateLayout();
    }
}

int32_t ViewBase::measure(const gmpi::api::Size*, gmpi::api::Size*)
{
    layoutDirty_ = false;
    for (ModuleView* client : layoutClients_)
    {
        if (client->isLayoutInvalid())
            client->updateLayout();
    }
    // The returned sizes are not kept here; arrange measures each placed child again with its real
    // size.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->measure({10000.0f, 10000.0f});
    return 0;
}

int32_t ViewBase::arrange(const gmpi::api::Rect* finalRect)
{
    if (finalRect)
        viewBounds_ = *finalRect;
    // View type 128 puts up with a difference of up to 3 DIPs; in other view types any difference
    // resizes the child.
    const float tolerance = getViewType() == 128 ? 3.0f : 0.0f;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (!child->isVisible() || isConnector(child))
            continue;
        const Rect layout = child->getLayoutRect();
        float w = layout.right - layout.left;
        float h = layout.bottom - layout.top;
        float left = layout.left;
        float top = layout.top;
        const MeasuredChild measured = measureChild(child, layout, tolerance, false);
        float width = measured.width;
        float height = measured.height;
        const bool resized = measured.changed;
        bool newlyPlaced = false;
        if (w == 0.0f && h == 0.0f)
        {
            // Four zeros mean the child was never placed, so the document is asked for its
            // rectangle. An empty rectangle with a corner elsewhere keeps that corner and takes
            // the measured size.
            if (layout.left == 0.0f && layout.top == 0.0f && layout.right == 0.0f && layout.bottom == 0.0f)
            {
                const RectF stored = presenter_ ? presenter_->GetObjectRect(child->getModuleHandle()) : RectF{};
                if (stored == RectF{})
                {
                    // Nothing is stored either, so the child is centred on the canvas: a width of
                    // 100 gives left 3934.
                    left = 3984.0f - width / 2.0f;
                    top = 3984.0f - height / 2.0f;
                    newlyPlaced = true;
                }
                else
                {
                    left = stored.left;
                    top = stored.top;
                    // Setting w and h together with width and height makes the difference below
                    // zero, so a size that came from the document is not written back to it.
                    w = width = stored.right - stored.left;
                    h = height = stored.bottom - stored.top;
                }
            }
        }
        child->arrange({left, top, left + width, top + height});
        if (!resized || !presenter_)
            continue;
        // Layout writes back to the document only while the presenter allows it.
        if (!presenter_->LayoutWriteBack())
            continue;
        // A newly placed child has no stored position, so its whole rectangle is written;
        // otherwise only the change in size is sent.
        if (newlyPlaced)
            presenter_->SetObjectRect(child->getModuleHandle(), {left, top, left + width, top + height});
        else if (width != w || height != h)
            presenter_->ResizeObject(child->getModuleHandle(), 2, 2, {width - w, height - h});
    }
    // Connectors come in a second pass, when the other visible children already have their
    // rectangles. The rectangle passed is the same fixed one for each connector.
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (isConnector(children[i].get()))
            children[i]->arrange({0.0f, 0.0f, 10.0f, 10.0f});
    }
    arranged_ = true;
    return 0;
}

int32_t ViewBase::render(gmpi::api::IUnknown* drawingContext)
{
    if (!drawingContext)
        return 0;
    ComRef<drawing::api::IDeviceContext> context;
    if (drawingContext->queryInterface(&drawing::api::IDeviceContext_iid, context.putVoid()) != 0 || !context)
        return 0;
    Rect clip{};
    context->getAxisAlignedClip(&clip);
    drawing::Matrix3x2 t;
    context->getTransform(&t);

    struct Layered
    {
        IViewChild* child;
        drawing::Matrix3x2 transform;
    };
    // Children with layers that touch the clip are collected once with their transforms, and the
    // list serves the passes below and above the normal drawing.
    std::vector<Layered> layered;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (child->hasRenderLayers() && overlaps(child->getClipArea(), clip))
            layered.push_back({child, childTransform(t, child->getLayoutRect())});
    }
    // The layer loop is the outer one, so layer -2 of every listed child lies beneath layer -1 of
    // any of them.
    for (int32_t layer : {-2, -1})
    {
        for (const Layered& entry : layered)
        {
            context->setTransform(&entry.transform);
            entry.child->renderLayer(context.get(), layer);
        }
    }
    context->setTransform(&t);

    // Tracks whether the context still holds the view's own transform, so a run of connectors does
    // not set it again each time. It starts true because the transform was restored just above.
    bool atViewTransform = true;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (!overlaps(child->getClipArea(), clip))
            continue;
        if (isConnector(child))
        {
            if (!atViewTransform)
            {
                context->setTransform(&t);
                atViewTransform = true;
            }
        }
        else
        {
            const drawing::Matrix3x2 moved = childTransform(t, child->getLayoutRect());
            context->setTransform(&moved);
            atViewTransform = false;
        }
        child->render(context.get());
    }
    // Layer 1 comes after all children have rendered, so it lies over connectors and modules
    // alike.
    for (const Layered& entry : layered)
    {
        context->setTransform(&entry.transform);
        entry.child->renderLayer(context.get(), 1);
    }
    // Hands the context back with the transform the caller had set.
    context->setTransform(&t);
    return 0;
}
} // namespace WB2
