// What the screenshot views make when a wire or cable is pulled out of a pin: the structure view a
// structure wire, the panel a patch cable, both starting at the pin; and the zoom they draw at.

#include "screenshot/ScreenshotViews.h"
#include "screenshot/HeadlessDrawingHost.h"
#include "views/ConnectorView2.h"
#include "views/PatchCableView.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ScreenshotViews, APulledOutWireIsAStructureWireOnlyInTheStructureView)
{
    wb_cl::ScreenshotStructView structure;
    wb_cl::ScreenshotPanelView panel;
    struct Case
    {
        WB2::ViewBase* view;
        int32_t kind;
        bool structureWire;
    };
    for (const Case& c : {Case{&structure, 1, true}, Case{&structure, 0, false}, Case{&panel, 1, false}})
    {
        std::unique_ptr<WB2::ConnectorViewBase> made(c.view->createPatchCableView(c.kind, 7, 2));
        ASSERT_NE(made, nullptr) << c.kind;
        EXPECT_EQ(dynamic_cast<WB2::ConnectorView2*>(made.get()) != nullptr, c.structureWire) << c.kind;
        EXPECT_EQ(dynamic_cast<WB2::PatchCableView*>(made.get()) != nullptr, !c.structureWire) << c.kind;
        EXPECT_EQ(made->kind(), c.structureWire ? 1 : 0) << c.kind;
        EXPECT_EQ(made->fromModule(), 7);
        EXPECT_EQ(made->fromPin(), 2);
        EXPECT_EQ(made->toModule(), -1);
    }
}

// A picture is sized from its zoom, so its view draws at exactly that zoom, whatever the scale: the
// padded content then spans the view part, from within half a device pixel of its left edge.
TEST(ScreenshotViews, AViewIsDrawnAtTheZoomItsPictureWasSizedFor)
{
    struct Case
    {
        float scale;
        float zoom;
    };
    for (const bool panel : {false, true})
    {
        for (const Case& c : {Case{0.3f, 1.0f}, Case{0.7f, 1.0f}, Case{0.9f, 1.0f}, Case{1.3f, 1.0f},
                              Case{1.0f, 4096.0f / 10000.0f}, Case{2.0f, 2048.0f / 10000.0f}})
        {
            wb_cl::HeadlessDrawingHost host(nullptr, c.scale);
            const auto view = wb_cl::makeScreenshotView(panel, host);
            const gmpi::drawing::Rect padded{84.0f, 68.0f, 2012.0f, 200.0f};
            const float width = (padded.right - padded.left) * c.zoom;
            view->arrangeAt({0.0f, 0.0f, width, (padded.bottom - padded.top) * c.zoom}, c.zoom,
                            {(padded.left + padded.right) / 2.0f, (padded.top + padded.bottom) / 2.0f});
            const gmpi::drawing::Matrix3x2 t = view->viewToHost();
            EXPECT_EQ(t._11, c.zoom) << c.scale << " " << panel;
            EXPECT_EQ(t._22, c.zoom) << c.scale << " " << panel;
            const float left = padded.left * t._11 + t._31;
            const float right = padded.right * t._11 + t._31;
            EXPECT_NEAR(left, 0.0f, 0.5f / c.scale + 1e-3f) << c.scale << " " << panel;
            EXPECT_NEAR(right, width, 0.5f / c.scale + 1e-3f) << c.scale << " " << panel;
            view->unloadView();
        }
    }
}
