#pragma once
// A stand-in for a form in the forms tests: it holds top-level views, their
// display and mouse lists and the environment, and records pointer captures.

#include "forms/Views.h"

#include <functional>
#include <vector>

namespace formstest
{
using gmpi::drawing::Rect;
using gmpi::ui::builder::ViewParent;
namespace primitive = gmpi::forms::primitive;

class Root : public ViewParent,
             public primitive::IVisualParent,
             public primitive::IMouseParent,
             public primitive::IPointerBoss
{
public:
    // Views go before the named states their references are attached to, as in a form.
    ~Root() override { children.clear(); }
    void invalidate(const Rect&) override {}
    gmpi_forms::Environment* getEnvironment() override { return &environment; }
    primitive::displayList& getDisplayList() override { return visuals; }
    gmpi::drawing::Matrix3x2 getTransform() override { return {}; }
    void forwardToParent() override {}
    primitive::mouseList& getMouseList() override { return mice; }
    int32_t captureMouse(std::function<void(gmpi::drawing::Size)> f) override
    {
        captured = std::move(f);
        return 0;
    }
    void updateAll()
    {
        for (auto& v : children)
            v->update(&environment, this, this);
        childDirty = false;
    }
    bool press(float x, float y) { return mice.onPointerDown({{x, y}, 0, this}); }
    // Visuals of the list in order, as rectangles.
    std::vector<Rect> rects(primitive::displayList& list)
    {
        std::vector<Rect> out;
        for (auto* v = list.head.next; v != &list.tail; v = v->next)
            out.push_back(v->getLayoutRect());
        return out;
    }

    gmpi_forms::Environment environment;
    primitive::displayList visuals;
    primitive::mouseList mice;
    std::function<void(gmpi::drawing::Size)> captured;
};
} // namespace formstest
