#include "views/ViewBase.h"

#include "drawing/MatrixMath.h"

namespace WB2
{
ViewBase::ViewBase(float width, float height) : viewBounds_{0.0f, 0.0f, width, height} {}

ViewBase::~ViewBase()
{
    captureOwner_ = nullptr;
    presenter_.reset();
    children.clear();
}

int32_t ViewBase::onChildLayoutInvalid(IViewChild* child)
{
    if (child)
        child->invalidateLayout();
    layoutDirty_ = true;
    return 0;
}

int32_t ViewBase::setCapture(IViewChild* child)
{
    captureOwner_ = child;
    return inputHost_ ? inputHost_->setCapture() : -1;
}

int32_t ViewBase::releaseCapture()
{
    captureOwner_ = nullptr;
    return inputHost_ ? inputHost_->releaseCapture() : -1;
}

void ViewBase::invalidateRect(const Rect& rect)
{
    if (!drawingHost_)
        return;
    const Point topLeft = gmpi::directx::transformPoint(viewTransform_, {rect.left, rect.top});
    const Point bottomRight = gmpi::directx::transformPoint(viewTransform_, {rect.right, rect.bottom});
    const Rect hostRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    drawingHost_->invalidateRect(&hostRect);
}

void ViewBase::setPresenter(IPresenter* presenter)
{
    presenter_.reset(presenter);
    if (presenter_)
        presenter_->SetView(this);
}

void ViewBase::setViewTransform(const Matrix3x2& transform)
{
    viewTransform_ = transform;
    Matrix3x2 inverse;
    if (gmpi::directx::invertMatrix(transform, inverse))
        inverseTransform_ = inverse;
}
} // namespace WB2
