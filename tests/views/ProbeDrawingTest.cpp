#include "views/ProbeDrawing.h"
#include "drawing/DrawingTestHelpers.h"

#include <gtest/gtest.h>

using namespace WB2;

TEST(ProbeDrawing, ScopeOutlineRunsOverTheEvenEntriesAndBackOverTheOdd)
{
    const gmpi::drawing::Rect area{0, -12, 48, 12};
    std::array<float, 512> ring;
    ring.fill(-99.0f);
    EXPECT_TRUE(scopeOutline(area, ring, 0).empty());

    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i] = i % 2 == 0 ? 0.5f : -0.5f;
    const auto outline = scopeOutline(area, ring, 0);
    // 400 entries shown: 200 upper points, then 199 back (index 0 is never taken).
    ASSERT_EQ(outline.size(), 399u);
    EXPECT_FLOAT_EQ(outline[0].x, -1.0f);
    EXPECT_FLOAT_EQ(outline[0].y, -6.0f);
    EXPECT_FLOAT_EQ(outline[199].x, -1.0f + 199 * 0.25f);
    EXPECT_FLOAT_EQ(outline[200].y, 6.0f);
    EXPECT_FLOAT_EQ(outline[200].x, -1.0f + 199 * 0.25f);

    // The way back stops at the first entry that is not plotted.
    ring[301] = -95.0f;
    EXPECT_EQ(scopeOutline(area, ring, 0).size(), 200u + 48u);
    // Oldest first: the ring is read from the write position on.
    ring.fill(-99.0f);
    ring[10] = 1.0f;
    const auto one = scopeOutline(area, ring, 10);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, -1.0f);
    EXPECT_FLOAT_EQ(one[0].y, -12.0f);
}

TEST(ProbeDrawing, LabelAndScopeDrawInsideTheirRectangle)
{
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 120, 40);
    std::array<float, 512> ring;
    ring.fill(5.5f / 12.0f); // a flat trace on the pixel row 16 (16.0 to 17.0)
    drawProbeLabel(target.get(), {10, 10, 58, 24}, "12.3", 6);
    drawProbeScope(target.get(), {60, 10, 108, 34}, ring, 0);
    target->endDraw();
    // Outside both: untouched. Inside the label: dark with some yellow text.
    EXPECT_EQ(drawtest::alphaAt(target.get(), 5, 5), 0);
    EXPECT_EQ(drawtest::alphaAt(target.get(), 115, 5), 0);
    bool yellow = false;
    for (int x = 10; x < 58; ++x)
        for (int y = 10; y < 24; ++y)
        {
            const auto p = drawtest::pixel(target.get(), x, y);
            yellow = yellow || (p[2] > 100 && p[1] > 100 && p[0] < 50);
        }
    EXPECT_TRUE(yellow);
    // The scope's flat trace in green.
    const auto trace = drawtest::pixel(target.get(), 84, 16);
    EXPECT_GT(trace[1], 200);
    EXPECT_LT(trace[2], 60);
}
