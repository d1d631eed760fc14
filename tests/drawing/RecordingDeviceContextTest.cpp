/*
 * Checks that a recorder wrapped around a real bitmap target writes one line of text for each
 * drawing call, in call order, and still passes the drawing on, so that the target ends up
 * painted.
 */
#include "DrawingTestHelpers.h"

#include "support/RecordingDeviceContext.h"

#include <gtest/gtest.h>

using namespace drawtest;

TEST(RecordingDeviceContext, LogsEachCallAndDrawsIntoTheRealTarget)
{
    Ref<api::IBitmapRenderTarget> target;
    makeTarget(target, 10, 10);
    wbtest::RecordingDeviceContext recorder(target.get());
    Ref<api::ISolidColorBrush> brush;
    const gmpi::drawing::Color red{1, 0, 0, 1};
    ASSERT_EQ(recorder.createSolidColorBrush(&red, nullptr, brush.put()), 0);
    const gmpi::drawing::Rect area{2, 2, 8, 8};
    EXPECT_EQ(recorder.fillRectangle(&area, brush.get()), 0);
    const gmpi::drawing::Matrix3x2 shift{1, 0, 0, 1, 0.5f, 0};
    recorder.setTransform(&shift);
    recorder.drawLine({0, 0}, {1, 1}, nullptr, 1.5f, nullptr);
    recorder.drawTextU("hi", 2, nullptr, &area, brush.get(), 0);
    EXPECT_EQ(recorder.endDraw(), 0);
    // Whole numbers are logged without decimals, and a missing brush, stroke style or text format
    // appears as null.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{
                                    "createSolidColorBrush(1,0,0,1)",
                                    "fillRectangle(2,2,8,8 brush)",
                                    "setTransform(1,0,0,1,0.5,0)",
                                    "drawLine(0,0,1,1,1.5 null null)",
                                    "drawTextU(\"hi\" null 2,2,8,8 brush 0)",
                                    "endDraw()",
                                }));
    // The point lies inside the filled area from 2 to 8, and the bytes are opaque red in blue,
    // green, red, alpha order.
    EXPECT_EQ(pixel(target.get(), 5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // It stands for a bitmap render target and hands out the target's bitmap.
    void* out = nullptr;
    ASSERT_EQ(recorder.queryInterface(&api::IDeviceContext_iid, &out), 0);
    EXPECT_EQ(out, static_cast<api::IBitmapRenderTarget*>(&recorder));
    // Gives back the reference that the query added; the recorder itself is a local object and
    // lives on.
    recorder.release();
    Ref<api::IBitmap> bitmap;
    EXPECT_EQ(recorder.getBitmap(bitmap.put()), 0);
    EXPECT_NE(bitmap.get(), nullptr);
}
