/*
 * Shows a container's modules inside the GUI area of its host module, as a view nested in the
 * parent view. The content keeps its own coordinates: viewTransform_ shifts its top-left corner to
 * zero, and hostOffset adds the GUI area's place in the parent. Points going up to the parent pass
 * through both, and points coming down go through inverseTransform_. measure, onChildMoved and
 * render each derive the origin from the children and store it with setOrigin. Matters of cables,
 * hover and skin go to the parent view, which may be missing.
 */
#include "views/SubView.h"

#include "drawing/MatrixMath.h"
#include "moduledb/DspFactory.h"
#include "moduledb/ModuleRegistration.h"
#include "views/ComRef.h"
#include "views/ConnectorViewBase.h"
#include "views/ModuleView.h"
#include "views/PatchCableView.h"
#include "views/ViewGeometry.h"
#include "views/guihost/GmpiHelper.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace
{
// Inside out, so the first grow replaces all four edges. A right edge still at -200000 later means
// that no child was added.
Rect emptyBounds()
{
    return {200000.0f, 200000.0f, -200000.0f, -200000.0f};
}

void grow(Rect& bounds, const Rect& r)
{
    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
              std::max(bounds.bottom, r.bottom)};
}

// The variable exists for its initialiser, which registers the factory during static
// initialisation.
[[maybe_unused]] const int containerGuiRegistered =
    registerPluginFactory(subtype::gui, L"ContainerX", &SubView::CreateInstance);
} // namespace

SubView::SubView() : ViewBase(1000.0f, 1000.0f) {}

SubView::SubView(ModuleView* host, int parentViewType)
    : ViewBase(1000.0f, 1000.0f), parentViewType_(parentViewType), host_(host)
{
    gmpi::editor::PluginEditor::clearCurrentEditor();
    controlsOnParent.onChanged([this](gmpi::editor::PinBase*) { showStateChanged(); });
    visible.onChanged([this](gmpi::editor::PinBase*) { showStateChanged(); });
}

void* SubView::CreateInstance()
{
    auto* view = new SubView();
    gmpi::editor::PluginEditor::clearCurrentEditor();
    // The cast picks the IEditor base before the address turns into void*; the receiver must cast
    // back to that same type.
    return static_cast<gmpi::api::IEditor*>(view);
}

int32_t SubView::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (iid && returnInterface && *iid == ISubView_iid)
    {
        *returnInterface = static_cast<ISubView*>(this);
        addRef();
        return 0;
    }
    return ViewBase::queryInterface(iid, returnInterface);
}

// Null without a host or while the host has no parent, so callers have to test it.
ViewBase* SubView::parentView() const
{
    return host_ ? host_->parent() : nullptr;
}

// A host laid out at (100, 50) with its GUI at (12, 24) inside answers (112, 74).
Point SubView::hostOffset() const
{
    if (!host_)
        return {};
    const Rect layout = host_->getLayoutRect();
    const Rect gui = host_->guiRect();
    return {layout.left + gui.left, layout.top + gui.top};
}

// Both matrices change together: after setOrigin(30, 20) the content point (30, 20) draws at (0,
// 0), and a click at (0, 0) maps back to it. Setting one alone would separate drawing from hit
// testing.
void SubView::setOrigin(float left, float top)
{
    viewTransform_ = translation(-left, -top);
    inverseTransform_ = translation(left, top);
    originSet_ = true;
}

// A hidden host hides the view whatever its pins say. In view type 128 either of two pins is
// enough; other types ask a third.
bool SubView::isShown()
{
    if (!host_ || !host_->isShown())
        return false;
    if (parentViewType_ == 128)
        return visible.value() || controlsOnParent.value();
    return controlsOnModule.value();
}

void SubView::showStateChanged()
{
    ViewBase* parent = parentView();
    // Hover is refreshed only if the view is shown now, but the cables are updated on hiding too.
    if (isShown() && parent)
        parent->refreshHover();
    if (parent)
        parent->updatePatchCables();
    invalidateHostRect();
}

int32_t SubView::initialize()
{
    showStateChanged();
    return 0;
}

int32_t SubView::onChildLayoutInvalid(IViewChild* child)
{
    const int32_t answer = ViewBase::onChildLayoutInvalid(child);
    // The host stands in for the inner child, which is not one of the parent's own.
    if (ViewBase* parent = parentView())
        parent->onChildLayoutInvalid(host_);
    return answer;
}

std::string SubView::getSkinName()
{
    ViewBase* parent = parentView();
    return parent ? parent->getSkinName() : std::string();
}

int32_t SubView::setCapture(IViewChild* child)
{
    return isShown() ? ViewBase::setCapture(child) : -1;
}

int32_t SubView::startCableDrag(ModuleView* from, int32_t pinId, Point fromPoint, Point toPoint)
{
    ViewBase* parent = parentView();
    if (!parent)
        return 0;
    const Point offset = hostOffset();
    // With the origin at (30, 20) and a host offset of (112, 74), the inner point (40, 25) becomes
    // (10, 5) and then (122, 79).
    auto up = [this, offset](Point p)
    {
        const Point moved = gmpi::directx::transformPoint(viewTransform_, p);
        return Point{moved.x + offset.x, moved.y + offset.y};
    };
    return parent->startCableDrag(from, pinId, up(fromPoint), up(toPoint));
}

Point SubView::mapPointFromView(ViewBase* target, Point point)
{
    // Ends the climb: a nested view maps the point one level up and asks its parent to go on until
    // the target is reached.
    if (target == this || !host_)
        return point;
    ViewBase* parent = parentView();
    const Point offset = hostOffset();
    const Point moved = gmpi::directx::transformPoint(viewTransform_, point);
    const Point inParent{moved.x + offset.x, moved.y + offset.y};
    return parent ? parent->mapPointFromView(target, inParent) : inParent;
}

Matrix3x2 SubView::getViewTransform()
{
    Matrix3x2 own = viewTransform_;
    const Point offset = hostOffset();
    // The offset joins the origin shift, and the parent's transform is multiplied in last, the
    // order in which an inner point travels up.
    own._31 += offset.x;
    own._32 += offset.y;
    ViewBase* parent = parentView();
    return parent ? multiply(own, parent->getViewTransform()) : own;
}

void SubView::updatePatchCables()
{
    if (ViewBase* parent = parentView())
        parent->updatePatchCables();
}

ConnectorViewBase* SubView::createPatchCableView(int32_t, int32_t moduleHandle, int32_t pinId)
{
    return new PatchCableView(this, moduleHandle, pinId, -1, -1, -1);
}

void SubView::findCableDropPin(const CableEnds& cable, Point point, DropPin& best)
{
    const Point inner = gmpi::directx::transformPoint(inverseTransform_, point);
    for (std::size_t i = children.size(); i-- > 0;)
        children[i]->findCableDropPin(cable, inner, best);
}

int32_t SubView::measure(const gmpi::api::Size* availableSize, gmpi::api::Size* returnDesiredSize)
{
    if (!availableSize || !returnDesiredSize)
        return -1;
    contentBounds_ = emptyBounds();
    drawingBounds_ = emptyBounds();
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (!child->isVisible() || isConnector(child))
            continue;
        const Rect layout = child->getLayoutRect();
        const MeasuredChild measured = measureChild(child, layout, 3.0f, arranged_);
        float w = measured.width;
        float h = measured.height;
        float left = layout.left;
        float top = layout.top;
        // An all-zero layout counts as not placed yet. The stored rectangle then replaces the
        // measured one, as the child would otherwise pull the content's corner towards (0, 0). If
        // the stored one is empty too, the measured size stays.
        if (layout.left == 0.0f && layout.top == 0.0f && layout.right == 0.0f && layout.bottom == 0.0f && presenter_)
        {
            const RectF stored = presenter_->GetObjectRect(child->getModuleHandle());
            if (!(stored == RectF{}))
            {
                left = stored.left;
                top = stored.top;
                w = stored.right - stored.left;
                h = stored.bottom - stored.top;
            }
        }
        grow(contentBounds_, {left, top, left + w, top + h});
        // Kept apart from the content bounds, as a child may draw outside its layout; getClipArea
        // reports these.
        grow(drawingBounds_, child->getClipArea());
    }
    // With no child to show, a 10 by 10 area keeps the size from being zero.
    if (contentBounds_.right == -200000.0f)
    {
        contentBounds_ = {0.0f, 0.0f, 10.0f, 10.0f};
        drawingBounds_ = contentBounds_;
    }
    *returnDesiredSize = {std::max(contentBounds_.right - contentBounds_.left, 0.0f),
                          std::max(contentBounds_.bottom - contentBounds_.top, 0.0f)};
    // The content's top-left is always the origin, also when it returns to (0, 0).
    const bool wasSet = originSet_;
    setOrigin(contentBounds_.left, contentBounds_.top);
    // Done only if the origin had not been set before, hence wasSet is read ahead of setOrigin. A
    // host at (100, 50) and content at (30, 20) give (70, 30).
    if ((contentBounds_.left != 0.0f || contentBounds_.top != 0.0f) && !wasSet && parentViewType_ == 128 &&
        presenter_ && host_)
    {
        const Rect hostLayout = host_->getLayoutRect();
        presenter_->SetViewCenter({hostLayout.left - contentBounds_.left, hostLayout.top - contentBounds_.top});
    }
    return 0;
}

int32_t SubView::arrange(const gmpi::api::Rect* finalRect)
{
    if (!finalRect)
        return -1;
    return ViewBase::arrange(finalRect);
}

int32_t SubView::render(gmpi::api::IUnknown* drawingContext)
{
    if (!drawingContext || !isShown())
        return -1;
    ComRef<gmpi::drawing::api::IDeviceContext> context;
    if (drawingContext->queryInterface(&gmpi::drawing::api::IDeviceContext_iid, context.putVoid()) != 0 || !context)
        return -1;
    // Layouts may have changed since the last measure, so the corner is taken afresh; a stale
    // origin would draw the children displaced.
    bool any = false;
    float left = 0.0f;
    float top = 0.0f;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (!child->isVisible() || isConnector(child))
            continue;
        const Rect layout = child->getLayoutRect();
        left = any ? std::min(left, layout.left) : layout.left;
        top = any ? std::min(top, layout.top) : layout.top;
        any = true;
    }
    // The content's top-left is always the origin, also when it returns to (0, 0).
    if (any && (viewTransform_._31 != -left || viewTransform_._32 != -top))
        setOrigin(left, top);
    Matrix3x2 saved;
    context->getTransform(&saved);
    // The origin shift applies first, then whatever the context already had. The saved transform
    // is put back afterwards, so the caller can go on drawing with the same context.
    const Matrix3x2 combined = multiply(viewTransform_, saved);
    context->setTransform(&combined);
    ViewBase::render(context.get());
    context->setTransform(&saved);
    return 0;
}

// Adding _31 and _32 is enough because setOrigin makes pure translations. A drawing edge at 25
// with the origin at 30 gives -5, outside the view's own corner.
int32_t SubView::getClipArea(gmpi::api::Rect* returnRect)
{
    if (!returnRect)
        return -1;
    *returnRect = {drawingBounds_.left + viewTransform_._31, drawingBounds_.top + viewTransform_._32,
                   drawingBounds_.right + viewTransform_._31, drawingBounds_.bottom + viewTransform_._32};
    return 0;
}

int32_t SubView::hitTest(gmpi::api::Point point, int32_t flags)
{
    if (!isShown())
        return -1;
    const Point inner = gmpi::directx::transformPoint(inverseTransform_, point);
    // Backwards, so of overlapping children the last in the list answers. A point on no child is a
    // miss, even within the view's bounds.
    for (std::size_t i = children.size(); i-- > 0;)
    {
        if (children[i]->hitTest(inner, flags) == 0)
            return 0;
    }
    return -1;
}

int32_t SubView::onPointerDown(gmpi::api::Point point, int32_t flags)
{
    return isShown() ? ViewBase::onPointerDown(point, flags) : -1;
}

int32_t SubView::onPointerMove(gmpi::api::Point point, int32_t flags)
{
    return isShown() ? ViewBase::onPointerMove(point, flags) : -1;
}

int32_t SubView::onPointerUp(gmpi::api::Point point, int32_t flags)
{
    // A capture lets the release through after hiding, so a drag begun while shown can still
    // finish.
    return isShown() || captureOwner_ ? ViewBase::onPointerUp(point, flags) : -1;
}

int32_t SubView::onMouseWheel(gmpi::api::Point point, int32_t flags, int32_t delta)
{
    return isShown() ? ViewBase::onMouseWheel(point, flags, delta) : -1;
}

int32_t SubView::populateContextMenu(gmpi::api::Point point, gmpi::api::IUnknown* menuItemSink)
{
    if (!isShown())
        return -1;
    const Point inner = gmpi::directx::transformPoint(inverseTransform_, point);
    gmpi::api::IUnknown* sink = nullptr;
    if (menuItemSink &&
        menuItemSink->queryInterface(&gmpi::api::IContextItemSink_iid, reinterpret_cast<void**>(&sink)) == 0 && sink)
    {
        if (hoverChild_)
            hoverChild_->populateContextMenu(inner, sink);
        // queryInterface added a reference, which is given back whether or not a child was asked.
        sink->release();
    }
    return 0;
}

void SubView::onChildMoved()
{
    Rect content = emptyBounds();
    Rect drawn = emptyBounds();
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (!child->isVisible() || isConnector(child))
            continue;
        const Rect layout = child->getLayoutRect();
        // Rounded outwards to whole units: 10.2 to 20.5 counts as 10 to 21, so small moves within
        // that span do not resize the host.
        grow(content,
             {std::floor(layout.left), std::floor(layout.top), std::ceil(layout.right), std::ceil(layout.bottom)});
        grow(drawn, child->getClipArea());
    }
    if (content.right == -200000.0f)
    {
        content = {0.0f, 0.0f, 10.0f, 10.0f};
        drawn = content;
    }
    if (content.left == contentBounds_.left && content.top == contentBounds_.top &&
        content.right == contentBounds_.right && content.bottom == contentBounds_.bottom)
        return;
    if (!host_)
        return;
    Rect hostRect = host_->getLayoutRect();
    // The host's corner follows the content's, so unmoved children stay put. With the host at 100
    // and content from 30, a child at 50 shows at 120; if the content now starts at 20, the host
    // goes to 90 and the child is still at 120. Other view types change only the size.
    if (parentViewType_ == 128)
    {
        hostRect.left += content.left - contentBounds_.left;
        hostRect.top += content.top - contentBounds_.top;
    }
    // Stored only now, because the shift above needs the old corner.
    contentBounds_ = content;
    drawingBounds_ = drawn;
    hostRect.right = hostRect.left + (content.right - content.left);
    hostRect.bottom = hostRect.top + (content.bottom - content.top);
    setOrigin(content.left, content.top);
    if (ViewBase* parent = parentView())
        parent->setChildBounds(host_->getModuleHandle(),
                               {hostRect.left, hostRect.top, hostRect.right, hostRect.bottom});
}

// Needs node_ to be set. The presenter, and the helper as host if there is one, are handed over
// before buildModules, so they are in place while the inner modules are built.
void ModuleView::hostSubView(ChildMap& map)
{
    auto* sub = new SubView(this, parent_ ? parent_->getViewType() : 0);
    attachGui(static_cast<gmpi::api::IEditor*>(sub));
    IPresenter* parentPresenter = presenter();
    sub->setPresenter(parentPresenter ? parentPresenter->CreateSubPresenter(handle_) : nullptr);
    if (gmpiHelper_)
        sub->setHost(static_cast<gmpi::api::IEditorHost*>(gmpiHelper_.get()));
    sub->buildModules(*node_, map);
    IPresenter* own = sub->getPresenter();
    // A sub-presenter that shares the parent's patch manager gets no notifier here.
    if (own && parentPresenter && own->GetPatchManager() != parentPresenter->GetPatchManager())
        sub->addPatchCableNotifier(map);
    sub->release(); // the interfaces the view took keep it
}
} // namespace WB2
