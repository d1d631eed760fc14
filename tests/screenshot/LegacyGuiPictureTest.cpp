// An older-family GUI draws through the older interface into the same CPU
// render target as everything else, and the picture is written as PNG.

#include "drawing/Factory.h"
#include "drawing/legacy/DeviceContextLegacyAdapter.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "interfaces/GuiGraphicsApi.h"
#include "screenshot/PngWriter.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
namespace old = GmpiDrawing_API;

// A GUI of the older family, from its interface table: it fills its area
// with a solid blue brush made through the context it is given.
class BlueSquareGui final : public gmpi_gui_api::IMpGraphics
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!(iid == gmpi_gui_api::IMpGraphics_iid) && !(iid == gmpi::iid::IMpUnknown))
            return -2;
        *out = static_cast<gmpi_gui_api::IMpGraphics*>(this);
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t measure(gmpi::drawing::Size available, gmpi::drawing::Size* desired) override
    {
        *desired = available;
        return 0;
    }
    int32_t arrange(gmpi::drawing::Rect) override { return 0; }
    int32_t OnRender(gmpi::IMpUnknown* drawingContext) override
    {
        old::IMpDeviceContext* context = nullptr;
        if (drawingContext->queryInterface(old::SE_IID_DEVICECONTEXT_MPGUI, reinterpret_cast<void**>(&context)) != 0)
            return -1;
        const old::MP1_COLOR blue{0.0f, 0.0f, 1.0f, 1.0f};
        old::IMpSolidColorBrush* brush = nullptr;
        if (context->CreateSolidColorBrush(&blue, &brush) != 0)
            return -1;
        const old::MP1_RECT square{2, 2, 18, 18};
        const int32_t result = context->FillRectangle(&square, brush);
        brush->release();
        context->release();
        return result;
    }
    int32_t onPointerDown(int32_t, gmpi::drawing::Point) override { return -1; }
    int32_t onPointerMove(int32_t, gmpi::drawing::Point) override { return -1; }
    int32_t onPointerUp(int32_t, gmpi::drawing::Point) override { return -1; }
};

} // namespace

TEST(LegacyGuiPicture, AnOlderGuiDrawsIntoACpuTargetThatBecomesAPng)
{
    gmpi::directx::Factory factory;
    ASSERT_EQ(factory.startupError(), "");
    wb::GmpiToSDK3Factory olderFactory(&factory);
    gmpi::drawing::api::IBitmapRenderTarget* target = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({20, 20}, gmpi::drawing::RenderTargetFlags::EightBitPixels, &target, 96.0f),
              0);
    target->beginDraw();
    {
        DeviceContextLegacyAdapter adapter(target, &olderFactory);
        BlueSquareGui gui;
        // The GUI is handed the drawing context as an object of the older family.
        gmpi::IMpUnknown* context = nullptr;
        ASSERT_EQ(adapter.queryInterface(&old::SE_IID_DEVICECONTEXT_MPGUI, reinterpret_cast<void**>(&context)), 0);
        EXPECT_EQ(gui.OnRender(context), 0);
    }
    target->endDraw();
    gmpi::drawing::api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(target->getBitmap(&bitmap), 0);
    wbtest::TempFolder folder;
    const auto file = folder / "legacy.png";
    ASSERT_TRUE(wb_cl::writePngFile(file.wstring(), *bitmap));
    bitmap->release();
    target->release();

    EXPECT_EQ(wbtest::runProcess({"pngcheck", "-q", file.string()}).exitCode, 0);
    EXPECT_EQ(wbtest::pngPixel(file.string(), "10,10"), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(wbtest::pngPixel(file.string(), "1,1"), (std::vector<int>{0, 0, 0, 0}));
}
