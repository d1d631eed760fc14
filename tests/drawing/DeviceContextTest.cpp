// The device context: clip stack, transforms, baseline snapping and what it
// does with missing or foreign resources.

#include "DrawingTestHelpers.h"
#include "drawing/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::alphaAt;
using drawtest::factory;
using drawtest::Ref;

void expectRect(const Rect& r, float left, float top, float right, float bottom)
{
    EXPECT_FLOAT_EQ(r.left, left);
    EXPECT_FLOAT_EQ(r.top, top);
    EXPECT_FLOAT_EQ(r.right, right);
    EXPECT_FLOAT_EQ(r.bottom, bottom);
}

Rect clipOf(api::IDeviceContext* dc)
{
    // Start values that no test here expects: a call that left the rectangle untouched could
    // otherwise pass for the empty one expected under a singular transform.
    Rect r{-1, -1, -1, -1};
    EXPECT_EQ(dc->getAxisAlignedClip(&r), 0);
    return r;
}

TEST(ClipStack, TargetBoundsUnderIdentityAndScale)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 200, 100);
    expectRect(clipOf(target.get()), 0, 0, 200, 100);
    const Matrix3x2 scale{2, 0, 0, 2, 0, 0};
    target->setTransform(&scale);
    // The clip is answered in the coordinates of the current transform: the 200 x 100 bounds
    // divided by the scale of 2.
    expectRect(clipOf(target.get()), 0, 0, 100, 50);
}

TEST(ClipStack, TargetBoundsCoverEveryPixelAtAnyDpi)
{
    // Pixel sizes and DPIs of screenshots at scales 0.5, 0.8, 0.1 and 2.
    const struct
    {
        uint32_t width, height;
        float dpi;
    } cases[] = {{124, 76, 48.0f}, {199, 122, 76.8f}, {40, 60, 9.6f}, {200, 100, 192.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        // DIPs per pixel: 2, 1.25, 10 and 0.5 for the four cases, so 199 pixels at 76.8 DPI span
        // 248.75 DIPs.
        const float dips = 96.0f / c.dpi;
        Ref<api::IBitmapRenderTarget> filled;
        drawtest::makeTarget(filled, c.width, c.height, RenderTargetFlags::EightBitPixels, c.dpi);
        const Rect area = clipOf(filled.get());
        EXPECT_NEAR(area.right, c.width * dips, 1e-3f);
        EXPECT_NEAR(area.bottom, c.height * dips, 1e-3f);
        Ref<api::ISolidColorBrush> brush;
        drawtest::makeBrush(filled.get(), brush);
        // Filling exactly the reported area tests its rounding: an edge that fell noticeably short
        // would leave the last column or row partly covered, with alpha below 255.
        filled->fillRectangle(&area, brush.get());
        filled->endDraw();
        EXPECT_EQ(alphaAt(filled.get(), 0, 0), 255);
        EXPECT_EQ(alphaAt(filled.get(), static_cast<int>(c.width) - 1, static_cast<int>(c.height) - 1), 255);

        // A fresh target, because the fill above has already made the corner pixel opaque and
        // would hide a clear that stops short.
        Ref<api::IBitmapRenderTarget> cleared;
        drawtest::makeTarget(cleared, c.width, c.height, RenderTargetFlags::EightBitPixels, c.dpi);
        const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
        cleared->clear(&grey);
        cleared->endDraw();
        EXPECT_EQ(alphaAt(cleared.get(), static_cast<int>(c.width) - 1, static_cast<int>(c.height) - 1), 255);
    }
}

TEST(ClipStack, PushStoresDeviceRectanglePopRestoresAndKeepsTheTransform)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 200, 100);
    const Matrix3x2 translate{1, 0, 0, 1, 5, 5};
    target->setTransform(&translate);
    // Bounds seen through the translation: -5, -5, 195, 95. The comparison at the end needs the
    // same transform, which is why it is set again before the last check.
    const Rect before = clipOf(target.get());

    const Rect clip{10, 10, 20, 20};
    ASSERT_EQ(target->pushAxisAlignedClip(&clip), 0);
    expectRect(clipOf(target.get()), 10, 10, 20, 20);
    const Matrix3x2 identity;
    target->setTransform(&identity);
    expectRect(clipOf(target.get()), 15, 15, 25, 25); // what was stored, in device DIPs

    // Differs from the transform at the push, so a pop that restored that one would show 5, 5
    // below instead of 3, 4.
    const Matrix3x2 moved{1, 0, 0, 1, 3, 4};
    target->setTransform(&moved);
    ASSERT_EQ(target->popAxisAlignedClip(), 0);
    Matrix3x2 after;
    target->getTransform(&after);
    EXPECT_FLOAT_EQ(after._31, 3.0f); // the transform set inside the clip survives the pop
    EXPECT_FLOAT_EQ(after._32, 4.0f);
    target->setTransform(&translate);
    expectRect(clipOf(target.get()), before.left, before.top, before.right, before.bottom);
}

TEST(ClipStack, RotatedOrFlippedClipsStoreTheirBoundingBox)
{
    const struct
    {
        Matrix3x2 transform;
        Rect stored;
    } cases[] = {
        {{0, 1, -1, 0, 0, 0}, {-20, 0, 0, 10}}, // a quarter turn
        {{-1, 0, 0, 1, 0, 0}, {-10, 0, 0, 20}}, // mirrored
        {{1, 0, 0, -1, 0, 0}, {0, -20, 10, 0}}, // upside down
    };
    for (const auto& c : cases)
    {
        Ref<api::IBitmapRenderTarget> target;
        drawtest::makeTarget(target, 50, 50);
        target->setTransform(&c.transform);
        // The quarter turn maps (x, y) to (-y, x), so corner (10, 20) lands on (-20, 10) and the
        // box runs from -20 to 0 and from 0 to 10. Mirroring turns the right edge into the smaller
        // x, so minimum and maximum have to be found anew after the transform.
        const Rect clip{0, 0, 10, 20};
        target->pushAxisAlignedClip(&clip);
        expectRect(clipOf(target.get()), 0, 0, 10, 20);
        const Matrix3x2 identity;
        target->setTransform(&identity);
        // These boxes touch the 50 x 50 target at most along an edge, yet come back whole: a
        // pushed clip is stored without being cut to the target bounds.
        expectRect(clipOf(target.get()), c.stored.left, c.stored.top, c.stored.right, c.stored.bottom);
    }
}

TEST(ClipStack, SingularTransformAnswersAnEmptyRectangle)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 20, 20);
    // This matrix sends every point to (3, 3) and has no inverse, so the clip cannot be brought
    // back to local coordinates; the call still returns 0 and writes zeros.
    const Matrix3x2 flat{0, 0, 0, 0, 3, 3};
    target->setTransform(&flat);
    expectRect(clipOf(target.get()), 0, 0, 0, 0);
}

TEST(ClipStack, PoppingTheBaseEntriesIsRefused)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 200, 100);
    // With nothing pushed, the pop reports -1 and leaves the target bounds in force, which the
    // drawing below still relies on.
    EXPECT_EQ(target->popAxisAlignedClip(), -1);
    expectRect(clipOf(target.get()), 0, 0, 200, 100);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Rect all{-10, -10, 300, 300};
    target->fillRectangle(&all, brush.get()); // the context still draws
    target->endDraw();
    EXPECT_EQ(alphaAt(target.get(), 199, 99), 255);
}

TEST(ClipStack, ClipsLimitDrawingAndClear)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 20, 20, RenderTargetFlags::EightBitPixels, 192.0f); // 10 x 10 DIPs
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    // At 2 pixels per DIP this covers pixels 4 to 7 each way, and the second clip pixels 12 to 15;
    // the samples around the first sit just inside and just outside it.
    const Rect clip{2, 2, 4, 4};
    target->pushAxisAlignedClip(&clip);
    const Rect all{0, 0, 10, 10};
    target->fillRectangle(&all, brush.get());
    target->popAxisAlignedClip();
    const Rect clip2{6, 6, 8, 8};
    target->pushAxisAlignedClip(&clip2);
    const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
    // Clear follows the clip as fills do; unclipped it would turn pixels (3, 3) and (8, 8) opaque.
    // Grey 0.5 * 255 = 127.5 is stored as 128.
    target->clear(&grey);
    target->popAxisAlignedClip();
    target->endDraw();
    EXPECT_EQ(alphaAt(target.get(), 3, 3), 0);
    EXPECT_EQ(alphaAt(target.get(), 4, 4), 255); // device pixels: the DIP clip times two
    EXPECT_EQ(alphaAt(target.get(), 7, 7), 255);
    EXPECT_EQ(alphaAt(target.get(), 8, 8), 0);
    EXPECT_EQ(alphaAt(target.get(), 12, 12), 255);
    EXPECT_EQ(drawtest::pixel(target.get(), 12, 12)[0], 128);
}

TEST(DeviceContext, BaselineSnapsToHalfDips)
{
    const struct
    {
        float baseline;
        float shift;
    } cases[] = {
        {10.3f, 0.2f}, {10.2f, -0.2f}, {10.25f, 0.25f}, {10.0f, 0.0f}, {10.5f, 0.0f}, {-0.3f, -0.2f},
    };
    // The shift takes a baseline to the nearest multiple of 0.5: 10.3 goes to 10.5 and 10.2 to
    // 10.0. The tie 10.25 goes up to 10.5, and -0.3 goes to -0.5, so negative baselines snap to
    // the nearest half as well.
    for (const auto& c : cases)
        EXPECT_NEAR(gmpi::directx::baselineSnapShift(c.baseline), c.shift, 1e-5f) << c.baseline;
}

// The largest alpha in one pixel row.
uint8_t rowInk(api::IBitmapRenderTarget* target, int y, int width)
{
    // The maximum over the row finds the glyph without knowing its horizontal position; a row
    // without ink, or a width of 0, gives 0.
    uint8_t ink = 0;
    for (int x = 0; x < width; ++x)
        ink = std::max(ink, alphaAt(target, x, y));
    return ink;
}

TEST(DeviceContext, DrawnTextSitsOnTheSnappedBaseline)
{
    // Sizes whose ascent is 10.3 and 10.2 DIPs: the baseline of "H" lands on 10.5 and 10.0.
    Ref<api::ITextFormat> probe;
    ASSERT_EQ(factory().createTextFormat("DejaVu Sans", 400, 0, 5, 100.0f, 0, probe.put()), 0);
    FontMetrics metrics;
    probe->getFontMetrics(&metrics);
    // Ascent grows in proportion to font size, so dividing a wanted ascent by this ratio gives the
    // size that has it. Measuring it here keeps the font's own numbers out of the test.
    const float ascentPerSize = metrics.ascent / 100.0f;

    const struct
    {
        float ascent;
        int halfRow; // the row the baseline cuts in half, or -1
        int lastFullRow;
    } cases[] = {{10.3f, 10, 9}, {10.2f, -1, 9}};
    for (const auto& c : cases)
    {
        Ref<api::ITextFormat> format;
        ASSERT_EQ(factory().createTextFormat("DejaVu Sans", 400, 0, 5, c.ascent / ascentPerSize, 0, format.put()), 0);
        Ref<api::IBitmapRenderTarget> target;
        drawtest::makeTarget(target, 40, 20);
        Ref<api::ISolidColorBrush> brush;
        drawtest::makeBrush(target.get(), brush);
        // The rectangle starts at y = 0, so the baseline before snapping equals the ascent.
        const Rect rect{0, 0, 40, 20};
        target->drawTextU("H", 1, format.get(), &rect, brush.get(), 0);
        target->endDraw();
        // The stems do not fill a whole pixel across: compare with the row above.
        const int full = rowInk(target.get(), c.lastFullRow, 40);
        EXPECT_GT(full, 200) << c.ascent;
        if (c.halfRow >= 0)
        {
            // With the baseline on 10.5 the stems cover half of row 10. Unsnapped at 10.3 they
            // would cover 0.3 of it, outside the tolerance of 0.08.
            EXPECT_NEAR(rowInk(target.get(), c.halfRow, 40) / static_cast<double>(full), 0.5, 0.08) << c.ascent;
        }
        else
        {
            // With the baseline on 10.0 row 10 stays empty; unsnapped at 10.2 the stems would
            // cover a fifth of it, about 40 at a full value of 200.
            EXPECT_LT(rowInk(target.get(), 10, 40), 10) << c.ascent;
        }
    }
}

TEST(DeviceContext, MissingOrForeignResourcesDrawNothing)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 20, 20);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    Ref<api::ITextFormat> format;
    ASSERT_EQ(factory().createTextFormat("system-ui", 400, 0, 5, 12.0f, 0, format.put()), 0);
    drawtest::ForeignBrush foreign;
    auto* foreignBrush = static_cast<api::IBrush*>(&foreign);
    const Rect rect{0, 0, 20, 20};
    const RoundedRect rounded{rect, 3, 3};
    const Ellipse ellipse{{10, 10}, 5, 5};

    // The calls from here to the stroke style case report success although they draw nothing, so a
    // missing or foreign resource is no error for the caller; the pixel scan at the end is what
    // shows that they painted nothing.
    EXPECT_EQ(target->fillRectangle(&rect, nullptr), 0);
    EXPECT_EQ(target->fillRectangle(&rect, foreignBrush), 0);
    EXPECT_EQ(target->drawRectangle(&rect, nullptr, 3.0f, nullptr), 0);
    EXPECT_EQ(target->fillRoundedRectangle(&rounded, foreignBrush), 0);
    EXPECT_EQ(target->fillEllipse(&ellipse, nullptr), 0);
    EXPECT_EQ(target->drawLine({0, 0}, {20, 20}, foreignBrush, 4.0f, nullptr), 0);
    EXPECT_EQ(target->drawTextU("HHHH", 4, nullptr, &rect, brush.get(), 0), 0);
    // The foreign object is a brush, and the cast hands it over as a text format, so the context
    // has to recognise its own formats before it uses the pointer as one.
    EXPECT_EQ(target->drawTextU("HHHH", 4, reinterpret_cast<api::ITextFormat*>(&foreign), &rect, brush.get(), 0), 0);
    EXPECT_EQ(target->drawTextU("HHHH", 4, format.get(), &rect, nullptr, 0), 0);
    EXPECT_EQ(target->drawRichText(nullptr, &rect, brush.get(), 0), 0);
    EXPECT_EQ(target->fillGeometry(reinterpret_cast<api::IPathGeometry*>(&foreign), brush.get(), nullptr), 0);
    EXPECT_EQ(target->drawGeometry(nullptr, brush.get(), 1.0f, nullptr), 0);
    EXPECT_EQ(target->drawBitmap(reinterpret_cast<api::IBitmap*>(&foreign), &rect, 1.0f, 0, nullptr), 0);
    EXPECT_EQ(target->drawBitmap(nullptr, &rect, 1.0f, 0, nullptr), 0);
    // A foreign stroke style is the default style; the line is drawn.
    EXPECT_EQ(target->drawLine({0, 10}, {20, 10}, brush.get(), 2.0f, reinterpret_cast<api::IStrokeStyle*>(&foreign)),
              0);
    EXPECT_EQ(target->endDraw(), 0);
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 20; ++x)
        {
            if (y != 9 && y != 10)
            {
                ASSERT_EQ(alphaAt(target.get(), x, y), 0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(alphaAt(target.get(), 5, 9), 255);
}

TEST(DeviceContext, SingularTransformDrawsNothingAndLaterDrawingWorks)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 10, 10);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Matrix3x2 flat{0, 0, 0, 0, 0, 0};
    target->setTransform(&flat);
    const Rect all{0, 0, 10, 10};
    // The matrix flattens the rectangle to a point and cannot be inverted. This fill must not
    // leave the target in a state that blocks the later fill or makes endDraw fail.
    target->fillRectangle(&all, brush.get());
    const Matrix3x2 identity;
    target->setTransform(&identity);
    const Rect corner{0, 0, 2, 2};
    target->fillRectangle(&corner, brush.get());
    EXPECT_EQ(target->endDraw(), 0);
    EXPECT_EQ(alphaAt(target.get(), 1, 1), 255);
    EXPECT_EQ(alphaAt(target.get(), 5, 5), 0);
}

TEST(DeviceContext, DpiScalesDipsToPixels)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 200, 100, RenderTargetFlags::EightBitPixels, 192.0f);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Rect rect{0, 0, 50, 25};
    target->fillRectangle(&rect, brush.get());
    target->endDraw();
    // 50 x 25 DIPs at 2 pixels each end on pixel edges 100 and 50, so (99, 49) is the last covered
    // pixel and its neighbours hold no partial coverage.
    EXPECT_EQ(alphaAt(target.get(), 99, 49), 255);
    EXPECT_EQ(alphaAt(target.get(), 100, 49), 0);
    EXPECT_EQ(alphaAt(target.get(), 99, 50), 0);
}

TEST(DeviceContext, OpacityBrushModulatesAFill)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 10, 10);
    Ref<api::ISolidColorBrush> paint, opacity;
    drawtest::makeBrush(target.get(), paint, {1, 0, 0, 1});
    // Of this brush just the alpha counts: its black must not darken the paint.
    drawtest::makeBrush(target.get(), opacity, {0, 0, 0, 0.5f});
    Ref<api::IPathGeometry> square;
    ASSERT_EQ(factory().createPathGeometry(square.put()), 0);
    Ref<api::IGeometrySink> sink;
    ASSERT_EQ(square->open(sink.put()), 0);
    sink->beginFigure({0, 0}, 0);
    const Point corners[] = {{10, 0}, {10, 10}, {0, 10}};
    sink->addLines(corners, 3);
    sink->endFigure(1);
    ASSERT_EQ(sink->close(), 0);
    target->fillGeometry(square.get(), paint.get(), opacity.get());
    target->fillGeometry(square.get(), paint.get(), nullptr); // once more, fully: a second layer
    target->endDraw();
    // Had the 0.5 lingered into the second fill, alpha would be 0.5 + 0.5 * 0.5 = 0.75, about 191.
    EXPECT_EQ(alphaAt(target.get(), 5, 5), 255);

    Ref<api::IBitmapRenderTarget> second;
    drawtest::makeTarget(second, 10, 10);
    // The second target gets brushes of its own, while the path geometry comes from the factory
    // and serves both.
    Ref<api::ISolidColorBrush> paint2, opacity2;
    drawtest::makeBrush(second.get(), paint2, {1, 0, 0, 1});
    drawtest::makeBrush(second.get(), opacity2, {0, 0, 0, 0.5f});
    second->fillGeometry(square.get(), paint2.get(), opacity2.get());
    second->endDraw();
    // One fill at half opacity: 0.5 * 255 = 127.5 for alpha and, because pixels are premultiplied,
    // for red too.
    EXPECT_NEAR(alphaAt(second.get(), 5, 5), 128, 1);
    EXPECT_NEAR(drawtest::pixel(second.get(), 5, 5)[2], 128, 1);
}
} // namespace
