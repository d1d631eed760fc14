// What the screenshot views make when a wire or cable is pulled out of a pin: the structure view a
// structure wire, the panel a patch cable, both starting at the pin.

#include "screenshot/ScreenshotViews.h"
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
