// A picture whose end of drawing reports a failure is still saved: the failure is one line on
// standard error, the result stays true and no error text is set. The render target is the
// drawing factory's own, passed through a recorder that answers endDraw with a failure.

#include "document/CContainer.h"
#include "document/CUG.h"
#include "editing/EditingTestSupport.h"
#include "screenshot/ScreenshotRenderer.h"
#include "support/ProcessRun.h"
#include "support/RecordingDeviceContext.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hands out the factory's targets through recorders whose endDraw fails; keeps the recorders.
struct FailingEndDraw
{
    std::vector<std::unique_ptr<wbtest::RecordingDeviceContext>> recorders;
    wb_cl::CpuTargetMaker previous;

    FailingEndDraw()
    {
        previous = wb_cl::setCpuTargetMaker(
            [this](gmpi::drawing::api::IFactory& factory, gmpi::drawing::SizeU size, float dpi,
                   gmpi::drawing::api::IBitmapRenderTarget** target)
            {
                gmpi::drawing::api::IBitmapRenderTarget* real = nullptr;
                const int32_t result =
                    factory.createCpuRenderTarget(size, gmpi::drawing::RenderTargetFlags::EightBitPixels, &real, dpi);
                if (result != 0 || !real)
                    return result != 0 ? result : -1;
                // The creation's reference becomes the renderer's; the recorder holds one of its own.
                recorders.push_back(std::make_unique<wbtest::RecordingDeviceContext>(real));
                recorders.back()->failEndDraw();
                *target = recorders.back().get();
                return 0;
            });
    }
    ~FailingEndDraw() { wb_cl::setCpuTargetMaker(std::move(previous)); }
};
} // namespace

TEST(ScreenshotRenderer, AFailedEndOfDrawingIsToldAndThePictureIsSavedAllTheSame)
{
    for (const std::string view : {"panel", "structure"})
    {
        edittest::EditingFixture fx;
        fx.master()->SetPanelRect({0, 0, 100, 80});
        fx.add(edittest::oscillatorType()); // shown in the structure view only
        wbtest::TempFolder folder;
        const std::filesystem::path file = folder / "picture.png";
        std::string error;
        bool drawn = false;
        {
            FailingEndDraw failing;
            testing::internal::CaptureStderr();
            drawn = wb_cl::renderProjectScreenshot(fx.master(), file.string(), view, false, 1.0f, false, false, false,
                                                   &error);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "screenshot: endDraw failed\n") << view;
            ASSERT_EQ(failing.recorders.size(), 1u) << view;
            const auto& calls = failing.recorders.front()->calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), "endDraw()"), calls.end()) << view;
        }
        EXPECT_TRUE(drawn) << view;
        EXPECT_EQ(error, "") << view;
        ASSERT_TRUE(std::filesystem::exists(file)) << view;
        EXPECT_EQ(wbtest::runProcess({"pngcheck", "-q", file.string()}).exitCode, 0) << view;
    }
}
