// A structure view over a real document and presenter: built from the
// container's JSON, laid out, drawn into an 8-bit target and written as PNG;
// wire highlight and the probe's samples through the presenter.

#include "ViewTreeSupport.h"

#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/Notifier.h"
#include "drawing/DrawingTestHelpers.h"
#include "editing/EditingTestSupport.h"
#include "editing/MfcDocPresenter.h"
#include "screenshot/PngWriter.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"
#include "views/ConnectorView2.h"
#include "views/ConnectorViewBase.h"
#include "views/ModuleViewStruct.h"
#include "views/ResizeAdorner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace viewtest;
using edittest::EditingFixture;

namespace
{
// An oscillator wired into a filter, both placed, on a structure view with a drawing host.
struct StructScene
{
    // The fixture has to be declared before the two modules, because their initialisers call it.
    EditingFixture fx;
    CUG* osc = fx.add(edittest::oscillatorType());
    CUG* filter = fx.add(edittest::filterType());
    TestDrawingHost host;
    std::unique_ptr<TreeView> view;
    MfcDocPresenter* presenter = nullptr;

    StructScene()
    {
        view = std::make_unique<TreeView>(256);
        view->setHost(static_cast<gmpi::api::IDrawingHost*>(&host));
        // Nothing in the scene deletes the presenter. The raw pointer is for calls made while the
        // view is alive.
        presenter = new MfcDocPresenter(fx.master(), viewtype::structure);
        view->setPresenter(presenter);
        // The rectangles have no size, only a position; the layout works out the width and height.
        presenter->SetObjectRect(osc->GetHandle(), {24, 48, 24, 48});
        presenter->SetObjectRect(filter->GetHandle(), {144, 48, 144, 48});
        EXPECT_TRUE(presenter->AddConnector(osc->GetHandle(), 1, filter->GetHandle(), 0, false));
        // Selected before the refresh, so that the adorner is among the children the refresh
        // builds.
        presenter->SelectObject(osc->GetHandle());
        presenter->RefreshView();
    }
    // The view goes first, while the host and the document it works on still exist. The member
    // order would give the same result, so keep the view declared after both.
    ~StructScene() { view.reset(); }

    // Null when the module has no view or its view is of another class. Tests that refresh the
    // view ask for the box afterwards.
    WB2::ModuleViewStruct* box(CUG* module)
    {
        return dynamic_cast<WB2::ModuleViewStruct*>(presenter->FindChildView(module->GetHandle()));
    }
    // Returns the first wire among the children. A scene with more than one wire has to search by
    // its ends, as the loop test does.
    WB2::ConnectorView2* wire()
    {
        for (const auto& child : view->children)
        {
            if (auto* w = dynamic_cast<WB2::ConnectorView2*>(child.get()))
                return w;
        }
        return nullptr;
    }
    // Draws the view over an opaque canvas into a new 300 x 150 target and
    // writes it as a PNG file in the folder.
    std::string drawPng(const wbtest::TempFolder& folder, const char* name)
    {
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        drawtest::makeTarget(target, 300, 150);
        const gmpi::drawing::Color canvas{0.412543f, 0.412543f, 0.412543f, 1.0f};
        // The opaque canvas gives half-transparent parts, such as the box fill, a known ground to
        // blend with.
        target->clear(&canvas);
        view->render(target.get());
        // Drawing must be ended before the bitmap is taken from the target.
        target->endDraw();
        drawtest::Ref<gmpi::drawing::api::IBitmap> bitmap;
        EXPECT_EQ(target->getBitmap(bitmap.put()), 0);
        const auto file = folder.path() / name;
        // The null check comes first, so a missing bitmap fails the test without being
        // dereferenced. The path is returned even after a failure.
        EXPECT_TRUE(bitmap.get() && wb_cl::writePngFile(file.wstring(), *bitmap.get()));
        return file.string();
    }
};

// The sRGB samples of a pixel of the PNG file.
std::array<int, 3> rgbAt(const std::string& file, int x, int y)
{
    // The file is read back rather than the target, so these checks cover the PNG writer and its
    // colour conversion too. At least three samples must come back.
    const std::vector<int> v = wbtest::pngPixel(file, std::to_string(x) + "," + std::to_string(y));
    return {v[0], v[1], v[2]};
}

// Each channel may differ by 1, to allow for rounding on the way through the 8-bit target.
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs(a[i] - b[i]) > 1)
            return false;
    }
    return true;
}

// The pixel at (x, y) or one of its vertical neighbours has the colour.
bool nearColumn(const std::string& file, int x, int y, const std::array<int, 3>& colour)
{
    // The wire slopes and the sampled point is cut to whole pixels, so the exact row is tried
    // first and then the rows above and below.
    for (int dy : {0, -1, 1})
    {
        if (near(rgbAt(file, x, y + dy), colour))
            return true;
    }
    return false;
}
} // namespace

TEST(StructureView, BoxesWiresAndTheAdornerAreBuiltFromTheDocument)
{
    StructScene s;
    WB2::ModuleViewStruct* osc = s.box(s.osc);
    WB2::ModuleViewStruct* filter = s.box(s.filter);
    ASSERT_NE(osc, nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(osc->getLayoutRect().left, 24.0f);
    EXPECT_EQ(filter->getLayoutRect().top, 48.0f);
    const float width = filter->getLayoutRect().right - filter->getLayoutRect().left;
    // The width depends on the measured names, so only the whole cells are checked, not a fixed
    // number.
    EXPECT_EQ(std::fmod(width, 12.0f), 0.0f);
    EXPECT_EQ(filter->getLayoutRect().bottom - filter->getLayoutRect().top, 36.0f); // three rows

    // The selected oscillator has its adorner right after it.
    bool adornerFollows = false;
    // Writing the bound as i + 1 keeps the last step in range and also holds for an empty list,
    // where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < s.view->children.size(); ++i)
    {
        if (s.view->children[i].get() == osc)
            adornerFollows = dynamic_cast<WB2::ResizeAdornerStructure*>(s.view->children[i + 1].get()) != nullptr;
    }
    EXPECT_TRUE(adornerFollows);

    WB2::ConnectorView2* wire = s.wire();
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->fromPoint().x, osc->getLayoutRect().right);
    // The oscillator's pin 1 is in the second row, 12 + 6 below the top; the filter's pin 0 is in
    // the first, at 48 + 6 = 54.
    EXPECT_EQ(wire->fromPoint().y, 48.0f + 18.0f);
    EXPECT_EQ(wire->toPoint().x, 144.0f);
    EXPECT_EQ(wire->toPoint().y, 54.0f);
    EXPECT_EQ(wire->datatype(), 5);
    EXPECT_NE(wire->geometry(), nullptr);
}

TEST(StructureView, TheDrawnPictureShowsWireOutlineAndAdornerAndIsAValidPng)
{
    StructScene s;
    wbtest::TempFolder temp;
    const std::string file = s.drawPng(temp, "structure.png");
    // pngcheck is an outside program that must be installed; exit code 0 means it found no error
    // in the file.
    EXPECT_EQ(wbtest::runProcess({"pngcheck", "-q", file}).exitCode, 0);

    WB2::ConnectorView2* wire = s.wire();
    ASSERT_NE(wire, nullptr);
    const int midX = static_cast<int>((wire->fromPoint().x + wire->toPoint().x) / 2.0f);
    const int midY = static_cast<int>((wire->fromPoint().y + wire->toPoint().y) / 2.0f);
    // 188 is 0xBC, the blue that wireColour(5) starts from.
    EXPECT_TRUE(nearColumn(file, midX, midY, {0, 0, 188}));

    const WB2::Rect filter = s.box(s.filter)->getLayoutRect();
    EXPECT_TRUE(near(rgbAt(file, static_cast<int>((filter.left + filter.right) / 2.0f), 48), {124, 124, 124}));

    const WB2::Rect osc = s.box(s.osc)->getLayoutRect();
    // The red of 28 comes from storing linear values in 8 bits. A linear red of 0.012983, as in
    // the hovered outline of StructBoxDrawingTest, times 255 is 3.31 and is stored as 3; 3/255
    // turned back into sRGB is 28.
    EXPECT_TRUE(near(rgbAt(file, static_cast<int>((osc.left + osc.right) / 2.0f), 48), {28, 144, 255}));
}

TEST(StructureView, AHighlightedLoopDrawsRedAndClearingRestoresTheColour)
{
    StructScene s;
    // A two-module loop: the filter's output back into the oscillator.
    ASSERT_TRUE(s.presenter->AddConnector(s.filter->GetHandle(), 2, s.osc->GetHandle(), 0, false));
    s.presenter->RefreshView();
    ASSERT_TRUE(s.osc->HighlightConnectionsTo(s.filter, 1));
    // The loop has a wire each way, so both modules are told to highlight, each towards the other.
    s.filter->HighlightConnectionsTo(s.osc, 1);
    WB2::ConnectorView2* wire = nullptr;
    for (const auto& child : s.view->children)
    {
        auto* w = dynamic_cast<WB2::ConnectorView2*>(child.get());
        // There are two wires now, so the one leaving the oscillator is picked by its source;
        // wire() would return whichever comes first.
        if (w && w->fromModule() == s.osc->GetHandle())
            wire = w;
    }
    ASSERT_NE(wire, nullptr);
    EXPECT_NE(wire->highlightFlags() & 1, 0);
    const int midX = static_cast<int>((wire->fromPoint().x + wire->toPoint().x) / 2.0f);
    const int midY = static_cast<int>((wire->fromPoint().y + wire->toPoint().y) / 2.0f);
    wbtest::TempFolder temp;
    EXPECT_TRUE(nearColumn(s.drawPng(temp, "red.png"), midX, midY, {255, 0, 0}));
    // -2 has every bit set except bit 0. Used as a mask it takes away the flag that 1 had set, and
    // the flags are back at 0. The view is not refreshed in between, so the wire pointer still
    // stands for the same wire.
    s.osc->HighlightConnectionsTo(s.filter, -2);
    s.filter->HighlightConnectionsTo(s.osc, -2);
    EXPECT_EQ(wire->highlightFlags(), 0);
    EXPECT_TRUE(nearColumn(s.drawPng(temp, "plain.png"), midX, midY, {0, 0, 188}));
}

TEST(StructureView, InspectedPinSamplesThroughThePresenterFillTheScope)
{
    StructScene s;
    WB2::ModuleViewStruct* filter = s.box(s.filter);
    ASSERT_NE(filter, nullptr);
    InspectedPinSamples block{s.filter->GetHandle(), {0.25f, -0.5f, 0.0f}};
    // The block is passed by address and lives on this stack frame. The module handle in it says
    // which box gets the samples.
    s.presenter->OnNotify(nullptr, notify::inspectedPinSamples, &block);
    EXPECT_TRUE(filter->probe().samplesMode());
    EXPECT_EQ(filter->probe().sampleRing()[0], 0.25f);
    EXPECT_EQ(filter->probe().sampleRing()[1], -0.5f);
    // Samples are taken in pairs: 0.25 and -0.5 go into the ring, and the third has no partner, so
    // the position stops at 2.
    EXPECT_EQ(filter->probe().ringPosition(), 2);
    // One sample is not a pair: let go unread.
    InspectedPinSamples single{s.filter->GetHandle(), {9.0f}};
    s.presenter->OnNotify(nullptr, notify::inspectedPinSamples, &single);
    EXPECT_EQ(filter->probe().ringPosition(), 2);
}

TEST(StructureView, WithWriteBackOffTheDocumentIsUntouched)
{
    EditingFixture fx;
    CUG* osc = fx.add(edittest::oscillatorType());
    TestDrawingHost host;
    std::string before;
    bool modified = false;
    std::wstring undo;
    {
        // The view and its presenter live in an inner scope, so the comparisons below also cover
        // anything written while they are torn down.
        auto view = std::make_unique<TreeView>(256);
        view->setHost(static_cast<gmpi::api::IDrawingHost*>(&host));
        auto* presenter = new MfcDocPresenter(fx.master(), viewtype::structure);
        // Has to be set before the presenter is attached and refreshed, because that is when the
        // layout would write positions back. The snapshots follow it, so they show only what the
        // view itself changes.
        presenter->SetLayoutWriteBack(false);
        before = fx.serialised();
        modified = fx.document->IsModified();
        undo = fx.application.history.GetUndoLabel();
        view->setPresenter(presenter);
        presenter->RefreshView();
        auto* box = dynamic_cast<WB2::ModuleViewStruct*>(presenter->FindChildView(osc->GetHandle()));
        ASSERT_NE(box, nullptr);
        // Still placed in the middle of the canvas.
        const WB2::Rect r = box->getLayoutRect();
        // No position was set for this module, so the box is centred on 3984: one 60 wide would
        // start at 3954.
        EXPECT_EQ(r.left, 3984.0f - (r.right - r.left) / 2.0f);
    }
    EXPECT_EQ(fx.serialised(), before);
    EXPECT_EQ(fx.document->IsModified(), modified);
    EXPECT_EQ(fx.application.history.GetUndoLabel(), undo);
}

TEST(StructureView, AWireDraggedFromAPinAndDroppedOnAnotherConnectsExactlyThosePins)
{
    // From a second oscillator's "Audio Out" (pin 1) to the filter's "Pitch" (pin 1, its middle
    // row, between two rows that would take the wire too), let go on the dot and a little beside
    // it: the wire goes to that pin, not to a neighbour.
    for (const WB2::Point beside : {WB2::Point{0.0f, 0.0f}, WB2::Point{3.0f, 3.0f}, WB2::Point{-2.0f, -3.0f}})
    {
        // A new scene for each drop point, so that a wire made in one round can't be counted in
        // the next.
        StructScene s;
        CUG* source = s.fx.add(edittest::oscillatorType());
        s.presenter->SetObjectRect(source->GetHandle(), {24, 120, 24, 120});
        s.presenter->RefreshView();
        WB2::ModuleViewStruct* from = s.box(source);
        WB2::ModuleViewStruct* filter = s.box(s.filter);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(filter, nullptr);
        const WB2::Point start = from->getPinPosition(1, 1);
        const WB2::Point end = filter->getPinPosition(1, 1);
        // The scene's own wire is already there, so a successful drag must make it two.
        ASSERT_EQ(edittest::wiresOf(s.fx.master()).size(), 1u);

        // Pressed 2 to the left of the dot, which is inside the box for an output on the right
        // edge.
        s.view->onPointerDown({start.x - 2.0f, start.y}, 0x10);
        // If no wire holds the capture, the moves below would be doing something else, and the
        // later failures would mislead.
        ASSERT_NE(dynamic_cast<WB2::ConnectorViewBase*>(s.view->captureOwner()), nullptr) << "no wire drag started";
        s.view->onPointerMove({(start.x + end.x) / 2.0f, (start.y + end.y) / 2.0f}, 0x10);
        s.view->onPointerMove({end.x + beside.x, end.y + beside.y}, 0x10);
        // Rows are 12 high with the dot in the middle, so an offset of 3 up or down stays within
        // the middle row.
        s.view->onPointerUp({end.x + beside.x, end.y + beside.y}, 0);

        const auto wires = edittest::wiresOf(s.fx.master());
        ASSERT_EQ(wires.size(), 2u) << beside.x << "," << beside.y;
        // The order of the wires is not relied on. If the first does not start at the source's pin
        // the second is taken, and the next check fails if that one is wrong as well.
        const CLine2* added = wires[0]->GetFrom() == source->GetPlug(1) ? wires[0] : wires[1];
        EXPECT_EQ(added->GetFrom(), source->GetPlug(1)) << beside.x << "," << beside.y;
        EXPECT_EQ(added->GetTo(), s.filter->GetPlug(1)) << beside.x << "," << beside.y;
    }
}
