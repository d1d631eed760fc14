#include "views/GridDrawing.h"
#include "drawing/DrawingTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace drawtest;

namespace
{
// Draws the grid black on a transparent 240 x 120 target at that context
// scale and answers, for each pixel column of row 70, whether it is covered.
std::vector<bool> gridColumns(float scale)
{
    Ref<api::IBitmapRenderTarget> target;
    makeTarget(target, 240, 120);
    gmpi::drawing::Matrix3x2 m;
    m._11 = scale;
    m._22 = scale;
    target->setTransform(&m);
    WB2::drawCanvasGrid(target.get(), {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    target->endDraw();
    std::vector<bool> covered;
    for (int x = 0; x < 240; ++x)
        covered.push_back(alphaAt(target.get(), x, 70) > 0);
    return covered;
}
} // namespace

TEST(GridDrawing, ThickLinesEveryFifthCellAndThinOnesBetween)
{
    const std::vector<bool> at1 = gridColumns(1.0f);
    // Thin lines 1 pixel wide at x = 24, 36, 48 ...; thick ones 3 wide at 12 + 60k.
    for (int x : {36, 48, 60, 84, 96})
        EXPECT_TRUE(at1[x]) << x;
    for (int x : {71, 72, 73, 131, 132, 133, 191, 192, 193})
        EXPECT_TRUE(at1[x]) << x;
    for (int x : {30, 35, 37, 70, 74, 90, 134, 190, 194})
        EXPECT_FALSE(at1[x]) << x;
}

TEST(GridDrawing, SmallScalesDropThinLinesThenEverything)
{
    const std::vector<bool> half = gridColumns(0.5f);
    // Thick lines at 72 and 132 (view) land on 36 and 66; thin ones (48 -> 24) are gone.
    EXPECT_TRUE(half[36]);
    EXPECT_TRUE(half[66]);
    EXPECT_FALSE(half[24]);
    EXPECT_FALSE(half[42]);

    const std::vector<bool> tenth = gridColumns(0.1f);
    EXPECT_EQ(std::count(tenth.begin(), tenth.end(), true), 0);
}
