#pragma once
// The builder's vertically scrolling container: its children draw through a
// portal and take input through a mouse portal, both moved by the form's shared
// scroll value; a 12-DIP strip on the right holds the scroll bar.

#include "forms/Views.h"

namespace gmpi::ui::builder
{
class ScrollPortal : public View, public ViewParent
{
public:
    explicit ScrollPortal(Rect r = {});

    void layout() override;
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    bool update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                primitive::IMouseParent* mouseParent) override;

    primitive::Portal* portal = nullptr;
    primitive::MousePortal* mousePortal = nullptr;
    primitive::RoundedRectangle* thumb = nullptr;
    primitive::RectangleMouseTarget* thumbTarget = nullptr;
    gmpi_forms::StateRef<float> scroll;
    Rect bounds;

private:
    float value() const { return scroll.state ? scroll.state->value : 0.0f; }
    void setValue(float v)
    {
        if (scroll.state)
            scroll.set(v);
    }
    void runCallbacks();
    void position(Rect content);
    void onWheel(int32_t delta);
    void onDrag(gmpi::drawing::Size movement);
};

ContainerScope declareScrollPortal(Rect r);
} // namespace gmpi::ui::builder
