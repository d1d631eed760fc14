// Solid, gradient and bitmap brushes as they paint.

#include "DrawingTestHelpers.h"

#include <cmath>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::pixel;
using drawtest::Ref;

// Fills a 100 x 4 target with a horizontal gradient from x0 to x1 and returns it.
void paintLinear(Ref<api::IBitmapRenderTarget>& target, std::vector<Gradientstop> stops, float x0 = 0, float x1 = 100,
                 int32_t extendMode = 0)
{
    drawtest::makeTarget(target, 100, 4);
    Ref<api::IGradientstopCollection> collection;
    // ASSERT_EQ returns from the enclosing function, which gtest allows just in functions
    // returning void; the painted target therefore goes back through the reference parameter.
    ASSERT_EQ(target->createGradientstopCollection(stops.data(), static_cast<uint32_t>(stops.size()), extendMode,
                                                   collection.put()),
              0);
    // Both ends share y = 0, so colour varies with x alone and the tests may read any of the four
    // rows.
    const LinearGradientBrushProperties props{{x0, 0}, {x1, 0}};
    Ref<api::ILinearGradientBrush> brush;
    ASSERT_EQ(target->createLinearGradientBrush(&props, nullptr, collection.get(), brush.put()), 0);
    const Rect all{0, 0, 100, 4};
    target->fillRectangle(&all, brush.get());
    target->endDraw();
}

TEST(Brushes, GradientComponentsAboveOneAreClampedPerPixel)
{
    // Red runs from 0 to 2: linear up to the middle, then held at 1.
    Ref<api::IBitmapRenderTarget> target;
    paintLinear(target, {{0.0f, {0, 0, 0, 1}}, {1.0f, {2, 0, 0, 1}}});
    EXPECT_NEAR(pixel(target.get(), 25, 1)[2], 0.51 * 255, 3); // at x = 25.5: 2 * 0.255
    // At x = 60.5 red is 2 * 0.605 = 1.21, held at 1. Had the stop itself been cut to 1 before
    // interpolating, this pixel would be 0.605 * 255, about 154, so the value tells per-pixel
    // clamping from per-stop clamping.
    EXPECT_EQ(pixel(target.get(), 60, 1)[2], 255);
    EXPECT_EQ(pixel(target.get(), 99, 1)[2], 255);
}

TEST(Brushes, GradientsInterpolateStraightAlpha)
{
    // Opaque red to transparent blue: halfway is half of each colour at half alpha.
    Ref<api::IBitmapRenderTarget> target;
    paintLinear(target, {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 0}}});
    const auto middle = pixel(target.get(), 50, 1); // x = 50.5
    // Position 0.505 gives alpha 0.495, or 126. Straight red 0.495 and blue 0.505 are multiplied
    // by that alpha to about 63 each. Interpolating premultiplied stops would give red 126 and
    // blue 0 instead.
    EXPECT_NEAR(middle[3], 126, 2);
    EXPECT_NEAR(middle[0], 63, 2); // blue, premultiplied
    EXPECT_NEAR(middle[2], 63, 2); // red, premultiplied
}

TEST(Brushes, GradientsPadBeyondTheirEndsWhateverTheExtendMode)
{
    for (const int32_t extendMode : {0, 1, 2})
    {
        Ref<api::IBitmapRenderTarget> target;
        // The gradient spans 20 pixels, so x = 10.5 is position -1.475 and x = 90.5 is 2.525.
        // Repeating or mirroring would bring both back to 0.525, about 134, the value of the
        // middle pixel; padding gives the end colours 0 and 255.
        paintLinear(target, {{0.0f, {0, 0, 0, 1}}, {1.0f, {1, 1, 1, 1}}}, 40, 60, extendMode);
        EXPECT_EQ(pixel(target.get(), 10, 1)[1], 0) << extendMode;
        EXPECT_EQ(pixel(target.get(), 90, 1)[1], 255) << extendMode;
        EXPECT_NEAR(pixel(target.get(), 50, 1)[1], 134, 3) << extendMode;
    }
}

TEST(Brushes, GradientStopsAreSortedByPosition)
{
    Ref<api::IBitmapRenderTarget> target;
    paintLinear(target, {{1.0f, {1, 1, 1, 1}}, {0.0f, {0, 0, 0, 1}}});
    // Once sorted, the ramp gives 0.055 * 255 = 14 at x = 5.5 and about 244 at x = 95.5; a ramp
    // running the other way would fail both limits.
    EXPECT_LT(pixel(target.get(), 5, 1)[1], 20);
    EXPECT_GT(pixel(target.get(), 95, 1)[1], 235);
}

TEST(Brushes, RadialGradientRunsFromOriginToTheEllipse)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 100, 100);
    const Gradientstop stops[] = {{0.0f, {0, 0, 0, 1}}, {1.0f, {1, 1, 1, 1}}};
    Ref<api::IGradientstopCollection> collection;
    ASSERT_EQ(target->createGradientstopCollection(stops, 2, 0, collection.put()), 0);
    // The zero offset starts the gradient at the centre; the unequal radii, 40 across and 20 down,
    // make a mix-up of the axes visible.
    const RadialGradientBrushProperties props{{50, 50}, {0, 0}, 40, 20};
    Ref<api::IRadialGradientBrush> brush;
    ASSERT_EQ(target->createRadialGradientBrush(&props, nullptr, collection.get(), brush.put()), 0);
    const Rect all{0, 0, 100, 100};
    target->fillRectangle(&all, brush.get());
    target->endDraw();
    // The position of a pixel centre is its distance from the centre in radii.
    const auto expected = [](float x, float y)
    { return 255.0 * std::hypot((x + 0.5 - 50.0) / 40.0, (y + 0.5 - 50.0) / 20.0); };
    EXPECT_NEAR(pixel(target.get(), 50, 50)[1], expected(50, 50), 2);
    EXPECT_NEAR(pixel(target.get(), 69, 50)[1], expected(69, 50), 2);
    EXPECT_NEAR(pixel(target.get(), 50, 59)[1], expected(50, 59), 2);
    // Off both axes: 30.5 / 40 = 0.7625 and 10.5 / 20 = 0.525 combine to 0.926, about 236. The
    // next sample lies 30.5 / 20 = 1.525 radii below the centre, outside the ellipse, and takes
    // the last stop.
    EXPECT_NEAR(pixel(target.get(), 80, 60)[1], expected(80, 60), 2);
    EXPECT_EQ(pixel(target.get(), 50, 80)[1], 255);
}

TEST(Brushes, SolidColourCanChange)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 4, 4);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush, {1, 0, 0, 1});
    const Color green{0, 1, 0, 1};
    // Set between creation and the fill, so the fill must read the brush's current colour; the red
    // it was created with would leave 255 in p[2].
    brush->setColor(&green);
    const Rect all{0, 0, 4, 4};
    target->fillRectangle(&all, brush.get());
    target->endDraw();
    const auto p = pixel(target.get(), 1, 1);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
}

TEST(Brushes, BitmapBrushTilesWithNearestNeighbour)
{
    // A 2 x 2 checkerboard image (8-bit codes 0 and 255 decode to themselves) tiled over 6 x 6 pixels.
    Ref<api::IBitmap> image;
    ASSERT_EQ(drawtest::factory().createImage(2, 2, RenderTargetFlags::EightBitPixels, image.put()), 0);
    {
        Ref<api::IBitmapPixels> pixels;
        ASSERT_EQ(image->lockPixels(pixels.put(), BitmapLockFlags::Write), 0);
        uint8_t* data = nullptr;
        int32_t stride = 0;
        pixels->getAddress(&data);
        pixels->getBytesPerRow(&stride);
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 2; ++x)
            {
                const uint8_t v = (x + y) % 2 ? 255 : 0;
                // Rows are stepped by the reported stride, which may exceed the 2 * 4 bytes of the
                // pixels.
                uint8_t* p = data + y * stride + x * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
    }
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 6, 6);
    Ref<api::IBitmapBrush> brush;
    ASSERT_EQ(target->createBitmapBrush(image.get(), nullptr, brush.put()), 0);
    const Rect all{0, 0, 6, 6};
    target->fillRectangle(&all, brush.get());
    target->endDraw();
    for (int y = 0; y < 6; ++y)
    {
        // The image repeats three times each way: pixel (3, 2) takes image pixel (1, 0), which is
        // 255. Exact equality rejects filtering, since blended neighbours would fall between 0 and
        // 255.
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel(target.get(), x, y)[1], (x + y) % 2 ? 255 : 0) << x << "," << y;
    }
}
} // namespace
