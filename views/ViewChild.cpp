/*
 * Supplies the child-view defaults that need the parent view or the rectangle helpers. The handle
 * comes from the JSON node, hit tests compare against the layout rectangle, and the presenter and
 * drawing factory are reached through the parent, giving null when a link in that chain is absent.
 */
#include "views/ViewChild.h"

#include "views/ViewBase.h"

#include <json/value.h>

namespace WB2
{
ViewChild::ViewChild(const Json::Value* node, ViewBase* parent) : node_(node), parent_(parent)
{
    if (node_)
        handle_ = (*node_)["handle"].isInt() ? (*node_)["handle"].asInt() : 0;
}

IPresenter* ViewChild::presenter()
{
    return parent_ ? parent_->getPresenter() : nullptr;
}

bool ViewChild::hitTestRect(int32_t, Rect rect)
{
    return overlaps(getLayoutRect(), rect);
}

float ViewChild::hitTestDistance(int32_t flags, Point point)
{
    // Only two distances come out, 0 for a hit and 1000 for a miss. They follow the virtual
    // hitTest, so overriding that changes this too.
    return hitTest(point, flags) == 0 ? 0.0f : 1000.0f;
}

int32_t ViewChild::hitTest(Point point, int32_t)
{
    return contains(getLayoutRect(), point) ? 0 : -1;
}

bool ViewChild::isEditable()
{
    IPresenter* p = presenter();
    return p && p->IsEditable();
}

gmpi::drawing::api::IFactory* ViewChild::drawingFactory()
{
    gmpi::api::IDrawingHost* host = parent_ ? parent_->drawingHost() : nullptr;
    if (!host)
        return nullptr;
    gmpi::api::IUnknown* factory = nullptr;
    if (host->getDrawingFactory(&factory) != 0 || !factory)
        return nullptr;
    gmpi::drawing::api::IFactory* drawing = nullptr;
    if (factory->queryInterface(&gmpi::drawing::api::IFactory_iid, reinterpret_cast<void**>(&drawing)) != 0)
        return nullptr;
    return drawing; // factories are not counted
}
} // namespace WB2
