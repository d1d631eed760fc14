/*
 * Draws display lists of visuals and makes brushes, text formats and path geometry when a draw
 * first needs them, keeping them in the styles and path holders. Drawing runs downwards: a portal
 * sets its transform and draws the elements that meet the clip, and portals nested in it do the
 * same. Redraw requests run upwards through the parent pointers, and a portal converts the
 * rectangle on the way. Visuals hold plain pointers to their styles and paths, which must outlive
 * them.
 */
#include "forms/Primitives.h"

#include "core/StaticTables.h"
#include "forms/Interactors.h"

#include <algorithm>

namespace gmpi::forms::primitive
{
namespace api = gmpi::drawing::api;

// Bits above the low 24 are ignored. For 0xFF8000 the table is read at 255 for red, 128 for green
// and 0 for blue.
Color colorFromHex(uint32_t rgb, float alpha)
{
    const auto& table = sRgbToLinearTable();
    return {table[(rgb >> 16) & 0xFF], table[(rgb >> 8) & 0xFF], table[rgb & 0xFF], alpha};
}

// Spans 0 to 10 and 10 to 20 give 10 - 10 = 0, so rectangles that share just an edge do not
// overlap. An empty rectangle overlaps nothing, which is why drawList skips a Visual with the
// default clip area.
bool overlaps(const Rect& a, const Rect& b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > 0.0f &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 0.0f;
}

// getContentBounds uses this as its mark for bounds not yet measured.
bool isAllZero(const Rect& r)
{
    return r.left == 0.0f && r.top == 0.0f && r.right == 0.0f && r.bottom == 0.0f;
}

static bool sameMatrix(const Matrix3x2& a, const Matrix3x2& b)
{
    return a._11 == b._11 && a._12 == b._12 && a._21 == b._21 && a._22 == b._22 && a._31 == b._31 && a._32 == b._32;
}

// --- Visual -----------------------------------------------------------------

void Visual::invalidate(const Rect& r)
{
    // Without a parent there is nobody to tell, and the request is dropped.
    if (parent)
        parent->invalidate(r);
}

gmpi_forms::Environment* Visual::getEnvironment()
{
    return parent ? parent->getEnvironment() : nullptr;
}

Matrix3x2 Visual::getTransform()
{
    return parent ? parent->getTransform() : Matrix3x2{};
}

Matrix3x2 RectangularVisual::getTransform()
{
    auto m = Visual::getTransform();
    m._31 += bounds.left;
    m._32 += bounds.top;
    return m;
}

// --- styles -------------------------------------------------------------------

static void makeSolidBrush(api::IDeviceContext* dc, const Color& color, gmpi::drawing::Brush& into)
{
    api::ISolidColorBrush* brush = nullptr;
    dc->createSolidColorBrush(&color, nullptr, &brush);
    into.adopt(brush);
}

void ShapeStyle::ensureBrushes(DrawContext& context)
{
    // fillBrush stands for both brushes, as they are made together. Colours changed later have no
    // effect while it is set.
    if (!fillBrush.isNull())
        return;
    makeSolidBrush(context.dc, fillColor, fillBrush);
    makeSolidBrush(context.dc, strokeColor, strokeBrush);
}

TextBoxStyle::~TextBoxStyle()
{
    if (textFormat)
        textFormat->release();
}

void TextBoxStyle::draw(DrawContext& context, const TextBox& box)
{
    auto* dc = context.dc;
    // A null textBrush marks all the resources below as unmade. While it is set, changes to the
    // colours, font or spacing are not picked up.
    if (textBrush.isNull())
    {
        makeSolidBrush(dc, backgroundColor, backgroundBrush);
        makeSolidBrush(dc, textColor, textBrush);
        // A format may remain from an earlier pass; without this release the create call would
        // overwrite the only pointer to it.
        if (textFormat)
        {
            textFormat->release();
            textFormat = nullptr;
        }
        gmpi::forms::ComRef<api::IFactory> factory;
        dc->getFactory(factory.put());
        if (factory)
        {
            if (factory->createTextFormat(fontFamily.c_str(), 400, 0, 5, fontSize, 0, &textFormat) != 0 || !textFormat)
            {
                // The chosen family gave no format, so Arial gets one try. If that fails too,
                // textFormat stays null and the settings below are skipped.
                textFormat = nullptr;
                if (factory->createTextFormat("Arial", 400, 0, 5, fontSize, 0, &textFormat) != 0)
                    textFormat = nullptr;
            }
        }
        if (textFormat)
        {
            textFormat->setWordWrapping(1);
            textFormat->setTextAlignment(textAlignment);
            // Zero leaves the format's spacing alone. A lineSpacing of 20 passes 20 and 20 * 0.8 =
            // 16.
            if (lineSpacing != 0.0f)
                textFormat->setLineSpacing(lineSpacing, lineSpacing * 0.8f);
        }
    }
    dc->fillRectangle(&box.bounds, backgroundBrush.get());
    dc->drawTextU(box.text.c_str(), static_cast<uint32_t>(box.text.size()), textFormat, &box.bounds, textBrush.get(),
                  2);
}

PathHolder::~PathHolder()
{
    if (geometry)
        geometry->release();
}

void Rectangle::draw(DrawContext& context)
{
    style->ensureBrushes(context);
    // Filled before the outline is drawn, so the stroke stays on top.
    context.dc->fillRectangle(&bounds, style->fillBrush.get());
    context.dc->drawRectangle(&bounds, style->strokeBrush.get(), 1.0f, nullptr);
}

void RoundedRectangle::draw(DrawContext& context)
{
    style->ensureBrushes(context);
    const gmpi::drawing::RoundedRect rr{bounds, radiusX, radiusY};
    context.dc->fillRoundedRectangle(&rr, style->fillBrush.get());
    context.dc->drawRoundedRectangle(&rr, style->strokeBrush.get(), 1.0f, nullptr);
}

void Shape::draw(DrawContext& context)
{
    auto* dc = context.dc;
    Matrix3x2 saved;
    // The context's transform also applies to whatever is drawn next, so it is saved here and put
    // back at the end.
    dc->getTransform(&saved);
    auto moved = saved;
    moved._31 += bounds.left;
    moved._32 += bounds.top;
    dc->setTransform(&moved);
    style->ensureBrushes(context);
    // The geometry is kept in the PathHolder, so shapes that share a holder build it once.
    if (!path->geometry)
    {
        gmpi::forms::ComRef<api::IFactory> factory;
        dc->getFactory(factory.put());
        if (factory && factory->createPathGeometry(&path->geometry) == 0 && path->geometry)
        {
            gmpi::forms::ComRef<api::IGeometrySink> sink;
            if (path->geometry->open(sink.put()) == 0 && sink)
            {
                path->buildPath(*sink.get());
                // The geometry can be filled and drawn only after its sink is closed.
                sink->close();
            }
        }
        else
        {
            // Nothing is drawn this time, and the next draw tries again.
            path->geometry = nullptr;
        }
    }
    if (path->geometry)
    {
        dc->fillGeometry(path->geometry, style->fillBrush.get(), nullptr);
        dc->drawGeometry(path->geometry, style->strokeBrush.get(), 1.0f, nullptr);
    }
    dc->setTransform(&saved);
}

// --- display list -------------------------------------------------------------

displayList::displayList()
{
    clearList();
}

void displayList::clearList()
{
    head.prev = nullptr;
    head.next = &tail;
    tail.prev = &head;
    tail.next = nullptr;
}

void displayList::drawList(DrawContext& context, const Rect& clip)
{
    // Later elements cover earlier ones, which matches the input side trying the last one first.
    for (auto* v = head.next; v != &tail; v = v->next)
        if (overlaps(v->getClipArea(), clip))
            v->draw(context);
}

// --- portal -------------------------------------------------------------------

void Portal::draw(DrawContext& context)
{
    Matrix3x2 saved;
    context.dc->getTransform(&saved);
    // A child's point goes through the portal's transform first and the surrounding one second.
    const auto inner = combine(transform, saved);
    context.dc->setTransform(&inner);
    Rect clip{};
    // Read once the inner transform is set, because drawList compares it with areas in child
    // coordinates.
    context.dc->getAxisAlignedClip(&clip);
    drawList(context, clip);
    context.dc->setTransform(&saved);
}

void Portal::invalidate(const Rect& r)
{
    if (!RectangularVisual::parent)
        return;
    // r is in child coordinates and the parent expects its own. With a vertical shift of -30, a
    // strip from 50 to 60 is passed on as 20 to 30.
    const auto a = transformPoint(transform, {r.left, r.top});
    const auto b = transformPoint(transform, {r.right, r.bottom});
    RectangularVisual::parent->invalidate(
        {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

gmpi_forms::Environment* Portal::getEnvironment()
{
    return RectangularVisual::getEnvironment();
}

Matrix3x2 Portal::getTransform()
{
    return combine(Visual::getTransform(), transform);
}

void Portal::setOffset(float dx, float dy)
{
    invalidate(bounds);
    const auto wanted = translation(bounds.left + dx, bounds.top + dy);
    if (sameMatrix(transform, wanted))
        return;
    // Both matrices change together to stay inverse. With bounds.top 20 and dy -50 the shift is
    // -30 and its inverse 30, so child y 50 appears at 20, the portal's top edge.
    transform = wanted;
    inverseTransform = translation(-bounds.left - dx, -bounds.top - dy);
    invalidate(bounds);
}

Rect Portal::getContentBounds()
{
    // The measured bounds are cached, so code that changes the list must zero contentBounds, as
    // ScrollPortal::update does. An empty list stays all zero and is measured at each call.
    if (!isAllZero(contentBounds))
        return contentBounds;
    Rect running{};
    for (auto* v = head.next; v != &tail; v = v->next)
    {
        const auto r = v->getLayoutRect();
        // The first rectangle is taken whole, because merging it with the zero start would stretch
        // the result to the origin. Vertical spans 10 to 40 and 50 to 90 give 10 to 90.
        if (isAllZero(running))
        {
            running = r;
            continue;
        }
        running.left = std::min(running.left, r.left);
        running.top = std::min(running.top, r.top);
        running.right = std::max(running.right, r.right);
        running.bottom = std::max(running.bottom, r.bottom);
    }
    contentBounds = running;
    return contentBounds;
}

// --- canvas -------------------------------------------------------------------

Canvas::Canvas() = default;
// Defined here because destroying the interactors needs the complete Interactor type, which the
// header only forward-declares.
Canvas::~Canvas()
{
    clear();
}

void Canvas::clear()
{
    // Users go before what they use: visuals point to styles and paths held in children.
    interactors.clear();
    visuals.clear();
    children.clear();
}
} // namespace gmpi::forms::primitive
