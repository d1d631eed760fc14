#pragma once
// The display side of the forms toolkit: visuals kept in intrusive display lists
// owned by a form or a portal, the styles they draw with, and the canvas a view
// fills when it renders.

#include "drawing/MatrixMath.h"
#include "forms/DrawingRef.h"
#include "interfaces/DrawingApi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gmpi_forms
{
class Environment;
}

namespace gmpi::forms::primitive
{
using gmpi::drawing::Color;
using gmpi::drawing::Matrix3x2;
using gmpi::drawing::Point;
using gmpi::drawing::Rect;

template <class T> struct intrusiveListItem
{
    T* prev = nullptr;
    T* next = nullptr;
};

// Links item after `after`.
template <class T> void linkAfter(T* after, T* item)
{
    item->prev = after;
    item->next = after->next;
    after->next->prev = item;
    after->next = item;
}

// Takes the items from first to last out of their list, closing the gap.
template <class T> void unlinkItems(T* firstItem, T* lastItem)
{
    auto* before = firstItem->prev;
    auto* after = lastItem->next;
    before->next = after;
    after->prev = before;
    firstItem->prev = nullptr;
    lastItem->next = nullptr;
}

// Holds the one device context every draw goes through.
struct DrawContext
{
    gmpi::drawing::api::IDeviceContext* dc = nullptr;
};

class displayList;
class Visual;

class IVisualParent
{
public:
    virtual ~IVisualParent() = default;
    // The rectangle, in this parent's child coordinates, needs redrawing.
    virtual void invalidate(const Rect& r) = 0;
    virtual gmpi_forms::Environment* getEnvironment() = 0;
    virtual displayList& getDisplayList() = 0;
    // From this parent's child coordinates to the window.
    virtual Matrix3x2 getTransform() = 0;
};

class Visual : public intrusiveListItem<Visual>
{
public:
    virtual ~Visual() = default;
    virtual void draw(DrawContext&) {}
    virtual void invalidate(const Rect& r);
    virtual Rect getLayoutRect() { return {}; }
    virtual Rect getClipArea() { return {}; }
    virtual gmpi_forms::Environment* getEnvironment();
    virtual Matrix3x2 getTransform();

    IVisualParent* parent = nullptr;
};

class RectangularVisual : public Visual
{
public:
    explicit RectangularVisual(Rect r = {}) : bounds(r) {}
    Rect getLayoutRect() override { return bounds; }
    Rect getClipArea() override { return bounds; }
    Matrix3x2 getTransform() override;

    Rect bounds;
};

// Resources a canvas owns for its visuals.
class Child
{
public:
    virtual ~Child() = default;
};

class ShapeStyle : public Child
{
public:
    void ensureBrushes(DrawContext& context);

    gmpi::drawing::Brush fillBrush;
    gmpi::drawing::Brush strokeBrush;
    Color strokeColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color fillColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class TextBox;

class TextBoxStyle : public Child
{
public:
    ~TextBoxStyle() override;
    void draw(DrawContext& context, const TextBox& box);
    void setLineSpacing(float spacing) { lineSpacing = spacing; }

    gmpi::drawing::Brush textBrush;
    gmpi::drawing::Brush backgroundBrush;
    gmpi::drawing::api::ITextFormat* textFormat = nullptr;
    Color textColor{};
    Color backgroundColor{};
    std::string fontFamily = "system-ui";
    float fontSize = 12.0f;
    float lineSpacing = 0.0f;
    int32_t textAlignment = 0; // 0 leading, 1 trailing, 2 centred
};

class PathHolder : public Child
{
public:
    explicit PathHolder(std::function<void(gmpi::drawing::api::IGeometrySink&)> build) : buildPath(std::move(build)) {}
    ~PathHolder() override;

    gmpi::drawing::api::IPathGeometry* geometry = nullptr;
    // Adds the figures; the sink is closed afterwards.
    std::function<void(gmpi::drawing::api::IGeometrySink&)> buildPath;
};

class Rectangle : public RectangularVisual
{
public:
    Rectangle(ShapeStyle* s, Rect r) : RectangularVisual(r), style(s) {}
    void draw(DrawContext& context) override;

    ShapeStyle* style;
};

class RoundedRectangle : public Rectangle
{
public:
    RoundedRectangle(ShapeStyle* s, Rect r, float rx, float ry) : Rectangle(s, r), radiusX(rx), radiusY(ry) {}
    void draw(DrawContext& context) override;

    float radiusX;
    float radiusY;
};

class Shape : public RectangularVisual
{
public:
    Shape(ShapeStyle* s, PathHolder* p, Rect r) : RectangularVisual(r), style(s), path(p) {}
    void draw(DrawContext& context) override;

    ShapeStyle* style;
    PathHolder* path;
};

class TextBox : public RectangularVisual
{
public:
    TextBox(TextBoxStyle* s, Rect r, std::string t) : RectangularVisual(r), style(s), text(std::move(t)) {}
    void draw(DrawContext& context) override { style->draw(context, *this); }

    TextBoxStyle* style;
    std::string text; // UTF-8
};

// Two sentinels; the list does not own its elements.
class displayList
{
public:
    displayList();
    displayList(const displayList&) = delete;
    displayList& operator=(const displayList&) = delete;
    virtual ~displayList() = default;

    Visual* first() const { return head.next == &tail ? nullptr : head.next; }
    Visual* last() const { return tail.prev == &head ? nullptr : tail.prev; }
    bool empty() const { return head.next == &tail; }
    // Re-links the sentinels; the elements belong to someone else.
    void clearList();
    // Inserts v after `after` (the head sentinel for the front).
    static void insertAfter(Visual* after, Visual* v) { linkAfter(after, v); }
    static void unlinkRange(Visual* firstItem, Visual* lastItem) { unlinkItems(firstItem, lastItem); }
    // Draws, in list order, every element whose clip area overlaps the clip.
    void drawList(DrawContext& context, const Rect& clip);

    Visual head;
    Visual tail;
};

class Portal : public RectangularVisual, public displayList, public IVisualParent
{
public:
    explicit Portal(Rect r) : RectangularVisual(r) {}
    void draw(DrawContext& context) override;
    void invalidate(const Rect& r) override;
    Rect getLayoutRect() override { return bounds; }
    Rect getClipArea() override { return bounds; }
    gmpi_forms::Environment* getEnvironment() override;
    displayList& getDisplayList() override { return *this; }
    Matrix3x2 getTransform() override;

    void setOffset(float dx, float dy);
    Rect getContentBounds();

    Rect contentBounds{};
    Matrix3x2 transform{};
    Matrix3x2 inverseTransform{};
};

class Interactor;

// What one view's Render fills; vector order is list order.
struct Canvas
{
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    void clear();

    std::vector<std::unique_ptr<Child>> children;
    std::vector<std::unique_ptr<Visual>> visuals;
    std::vector<std::unique_ptr<Interactor>> interactors;
};

// An 8-bit sRGB colour code to linear light; alpha is taken as given.
Color colorFromHex(uint32_t rgb, float alpha = 1.0f);

// Strictly positive width and height in common.
bool overlaps(const Rect& a, const Rect& b);
bool isAllZero(const Rect& r);
using gmpi::directx::transformPoint;
using gmpi::directx::translation;
// Applies a first, then b.
inline Matrix3x2 combine(const Matrix3x2& a, const Matrix3x2& b)
{
    return gmpi::directx::multiply(a, b);
}
} // namespace gmpi::forms::primitive
