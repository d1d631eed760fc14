// The sizes of a screenshot: the scale it is drawn at, the zoom that keeps the view part within
// 4096 device pixels, the room of the composed panels, and the failures before anything is drawn.

#include "screenshot/ScreenshotRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A positive finite scale is clamped to the range 0.1 to 16, so 0.01 is drawn at 0.1 and 100 at
// 16. Zero, negatives, NaN and both infinities give 1 instead, so positive infinity does not end
// up at 16.
TEST(ScreenshotLayout, TheScaleIsHeldBetweenATenthAndSixteen)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float given;
        float drawn;
    };
    for (const Case c :
         {Case{1.5f, 1.5f}, Case{0.1f, 0.1f}, Case{0.01f, 0.1f}, Case{16.0f, 16.0f}, Case{100.0f, 16.0f},
          Case{0.0f, 1.0f}, Case{-2.0f, 1.0f}, Case{nan, 1.0f}, Case{infinity, 1.0f}, Case{-infinity, 1.0f}})
        EXPECT_EQ(wb_cl::screenshotScale(c.given), c.drawn) << c.given;
}

TEST(ScreenshotLayout, AWideViewIsZoomedToTheCapAtEveryScale)
{
    for (const float scale : {1.0f, 2.0f})
    {
        const auto layout = wb_cl::screenshotLayout({0, 0, 10000, 2000}, scale, false, false);
        // The cap counts device pixels, so the scale is divided out of the zoom: 0.4096 at scale 1
        // and 0.2048 at scale 2, with the same picture size for both.
        EXPECT_FLOAT_EQ(layout.zoom, 4096.0f / scale / 10000.0f);
        EXPECT_EQ(layout.pixelWidth, 4096);
        // 2000 * 0.4096 is 819.2, and a part of a pixel counts as a whole one.
        EXPECT_EQ(layout.pixelHeight, 820);
    }
    // Exactly at the cap, never one pixel past it through rounding.
    const auto layout = wb_cl::screenshotLayout({-16, -16, 9776.5f, 300}, 1.0f, false, false);
    EXPECT_EQ(layout.pixelWidth, 4096);
    // The cap holds for the height too: the zoom is 4096 / 9000, and the width of 45.5 pixels
    // rounds up to 46.
    const auto tall = wb_cl::screenshotLayout({0, 0, 100, 9000}, 1.0f, false, false);
    EXPECT_EQ(tall.pixelHeight, 4096);
    EXPECT_EQ(tall.pixelWidth, static_cast<int64_t>(std::ceil(100.0f * 4096.0f / 9000.0f)));
}

TEST(ScreenshotLayout, ComposedPanelsAddTheirWidthAndAtLeast600High)
{
    const auto both = wb_cl::screenshotLayout({0, 0, 132, 82}, 1.5f, true, true);
    EXPECT_FLOAT_EQ(both.offset, 400.0f);
    // 400 to the left of the view, 132 for the view and 320 to its right; the scale of 1.5 then
    // makes 852 by 600 into 1278 by 900 pixels.
    EXPECT_FLOAT_EQ(both.totalWidth, 852.0f);
    EXPECT_FLOAT_EQ(both.totalHeight, 600.0f);
    EXPECT_EQ(both.pixelWidth, 1278);
    EXPECT_EQ(both.pixelHeight, 900);

    // The right-hand panel alone does not shift the view, and 600 is only a minimum, so a view 700
    // high keeps its height.
    const auto propertiesOnly = wb_cl::screenshotLayout({0, 0, 132, 700}, 1.0f, false, true);
    EXPECT_FLOAT_EQ(propertiesOnly.offset, 0.0f);
    EXPECT_EQ(propertiesOnly.pixelWidth, 452);
    EXPECT_EQ(propertiesOnly.pixelHeight, 700);

    // With no panel the minimum height does not apply.
    const auto plain = wb_cl::screenshotLayout({0, 0, 132, 82}, 1.0f, false, false);
    EXPECT_EQ(plain.pixelWidth, 132);
    EXPECT_EQ(plain.pixelHeight, 82);
}

TEST(ScreenshotRenderer, WithoutAContainerNothingIsSetUp)
{
    std::string error;
    bool called = false;
    const bool drawn = wb_cl::renderScreenshotImage(
        nullptr, "structure", false, 1.0f, [&](gmpi::drawing::api::IBitmapRenderTarget&) { called = true; }, false,
        false, &error);
    EXPECT_FALSE(drawn);
    // The failure comes before the drawing callback, so a caller's callback may not run at all.
    EXPECT_FALSE(called);
    EXPECT_EQ(error, "no project loaded");
    // A null error pointer is allowed.
    EXPECT_FALSE(wb_cl::renderProjectScreenshot(nullptr, "x.png", "panel", false, 1.0f, true, false, false, nullptr));
}

TEST(ScreenshotRenderer, ReportedErrorsKeepTheMessageWithoutThePrefix)
{
    std::string error;
    testing::internal::CaptureStderr();
    wb_cl::reportScreenshotError(&error, "failed to create CPU render target");
    // The prefix and the line break go to stderr only; the caller's string gets the bare message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "screenshot: failed to create CPU render target\n");
    EXPECT_EQ(error, "failed to create CPU render target");
}
