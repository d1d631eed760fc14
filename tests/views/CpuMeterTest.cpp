#include "views/CpuMeter.h"
#include "document/CpuHistory.h"
#include "drawing/DrawingTestHelpers.h"

#include <gtest/gtest.h>

using namespace WB2;
using gmpi::drawing::Point;

TEST(CpuMeter, PolylineReductionKeepsOnlyTurningPoints)
{
    struct Case
    {
        std::vector<Point> in;
        std::vector<Point> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{1, 1}}, {{1, 1}}},
        // A straight run keeps its two ends.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}},
        // Small wobbles below 0.3 are dropped.
        {{{0, 0}, {1, 0}, {2, 0.2f}, {3, 0.1f}, {4, 0}}, {{0, 0}, {4, 0}}},
        // A corner is kept.
        {{{0, 0}, {1, 0}, {2, 0}, {3, 5}, {4, 10}}, {{0, 0}, {2, 0}, {4, 10}}},
        // Points with the x of the anchor are skipped.
        {{{0, 0}, {0, 7}, {1, 0}}, {{0, 0}, {1, 0}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const std::vector<Point> out = reducePolyline(cases[i].in);
        ASSERT_EQ(out.size(), cases[i].out.size()) << "case " << i;
        for (std::size_t k = 0; k < out.size(); ++k)
        {
            EXPECT_FLOAT_EQ(out[k].x, cases[i].out[k].x) << "case " << i << " point " << k;
            EXPECT_FLOAT_EQ(out[k].y, cases[i].out[k].y) << "case " << i << " point " << k;
        }
    }
}

TEST(CpuMeter, StatusCellsFillRowsOfTwenty)
{
    std::vector<uint8_t> status(200, 2);
    const std::vector<Point> cells = statusCellOrigins(status.data(), status.size(), 10.0f);
    ASSERT_EQ(cells.size(), 132u);
    EXPECT_EQ(cells[0].x, 11.0f);
    EXPECT_EQ(cells[0].y, -111.0f);
    EXPECT_EQ(cells[19].x, 11.0f + 19 * 5.0f);
    EXPECT_EQ(cells[20].x, 11.0f);
    EXPECT_EQ(cells[20].y, -106.0f);
    EXPECT_EQ(cells[131].y, -111.0f + 6 * 5.0f); // six full rows, then 12 of the seventh
    EXPECT_EQ(cells[131].x, 11.0f + 11 * 5.0f);

    const uint8_t stops[] = {3, 1, 0, 2};
    EXPECT_EQ(statusCellOrigins(stops, 4, 0.0f).size(), 2u);
    const uint8_t none[] = {0, 1};
    EXPECT_TRUE(statusCellOrigins(none, 2, 0.0f).empty());
}

TEST(CpuMeter, MeterStandsAboveTheBoxCentred)
{
    const gmpi::drawing::Rect r = cpuMeterRect(121.0f);
    EXPECT_EQ(r.left, 10.0f);
    EXPECT_EQ(r.right, 111.0f);
    EXPECT_EQ(r.top, -112.0f);
    EXPECT_EQ(r.bottom, -12.0f);
}

TEST(CpuMeter, DrawsAModulesHistoryInsideItsRectangle)
{
    CpuHistory history;
    history.loadHistory.fill(-1.0f); // 10 %: on the 10 % line
    history.instanceStates[0] = 3;
    history.instanceStates[1] = 0xFF;
    const CpuMeterData data = cpuMeterDataOf(history);
    EXPECT_EQ(data.ringA, history.loadHistory.data());
    EXPECT_EQ(data.ringB, history.peakHistory.data());

    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 120, 120);
    gmpi::drawing::Matrix3x2 below;
    below._32 = 120.0f; // the meter stands above the box: y from -112 to -12
    target->setTransform(&below);
    drawCpuMeter(target.get(), 101.0f, data);
    target->endDraw();
    EXPECT_EQ(drawtest::alphaAt(target.get(), 110, 50), 0); // right of the meter
    EXPECT_EQ(drawtest::alphaAt(target.get(), 50, 112), 0); // below it
    const auto cell = drawtest::pixel(target.get(), 3, 11); // the one status cell, state 3: green
    EXPECT_EQ(cell[1], 255);
    EXPECT_EQ(cell[2], 0);
    // The load trace at 10 % (y = -87), white, one DIP wide across rows 32 and 33.
    for (int y : {32, 33})
    {
        const auto trace = drawtest::pixel(target.get(), 50, y);
        EXPECT_GT(trace[2], 100) << y;
        EXPECT_GT(trace[0], 100) << y;
    }
    EXPECT_EQ(drawtest::pixel(target.get(), 50, 40)[2], 0);
}
