/*
 * Draws single wires on small bitmap targets and compares the pixels with the colours a look
 * should give. A DrawnWire builds the geometry, gets the resources for its target, draws and ends
 * the drawing in its constructor; the tests then read pixels back. It puts its own end points into
 * the look, so a test sets just the datatype, flags, selection or nodes it is about.
 */
#include "views/WireDrawing.h"
#include "core/StaticTables.h"
#include "drawing/DrawingTestHelpers.h"
#include "views/WireShape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WB2;
using drawtest::Ref;

namespace
{
int stored(float linear)
{
    return static_cast<int>(std::lround(linear * 255.0f));
}

// Red, green, blue of a pixel.
std::array<int, 3> rgb(const std::array<uint8_t, 4>& bgra)
{
    return {bgra[2], bgra[1], bgra[0]};
}

// A horizontal wire from (10, 20) to (90, 20) drawn on a 100 x 40 target.
struct DrawnWire
{
    Ref<gmpi::drawing::api::IBitmapRenderTarget> target;

    explicit DrawnWire(WireLook look)
    {
        drawtest::makeTarget(target, 100, 40);
        look.from = {10.0f, 20.0f};
        look.to = {90.0f, 20.0f};
        WireShapeOptions options;
        // An arrow head would cover the middle of the wire, where the tests sample.
        options.noArrow = true;
        ComRef<gmpi::drawing::api::IPathGeometry> geometry =
            wireRecipe(wireRoute(look.from, look.to, {}, false), options).makeGeometry(&drawtest::factory());
        std::shared_ptr<WireResources> resources = WireResources::forContext(target.get());
        EXPECT_NE(resources, nullptr);
        drawWire(target.get(), *resources, geometry.get(), nullptr, look);
        target->endDraw();
    }
    std::array<int, 3> at(int x, int y) const { return rgb(drawtest::pixel(target.get(), x, y)); }
    int alpha(int x, int y) const { return drawtest::pixel(target.get(), x, y)[3]; }
};
} // namespace

TEST(WireDrawing, ColourFollowsDatatypeHighlightAndSelection)
{
    const int bc = stored(srgbByteToLinear(0xBC));
    WireLook audio;
    audio.datatype = 5;
    const DrawnWire plain(audio);
    // A stroke two wide around y = 20 spans 19 to 21, which fills pixel rows 19 and 20 and leaves
    // row 21 clear.
    EXPECT_EQ(plain.at(50, 19), (std::array<int, 3>{0, 0, bc}));
    EXPECT_EQ(plain.at(50, 20), (std::array<int, 3>{0, 0, bc}));
    EXPECT_EQ(plain.alpha(50, 21), 0); // two pixels wide

    WireLook looped = audio;
    looped.highlightFlags = 1;
    EXPECT_EQ(DrawnWire(looped).at(50, 20), (std::array<int, 3>{255, 0, 0}));
    WireLook other = audio;
    other.highlightFlags = 8;
    EXPECT_EQ(DrawnWire(other).at(50, 20), (std::array<int, 3>{0, 255, 0}));

    WireLook selected = audio;
    selected.selected = true;
    const DrawnWire chosen(selected);
    const std::array<int, 3> blue{stored(0.012983f), stored(0.278894f), 255};
    // Three pixels wide, centred on a pixel.
    for (int y : {19, 20, 21})
        EXPECT_EQ(chosen.at(50, y), blue) << y;

    WireLook dragged = audio;
    dragged.dragging = true;
    EXPECT_EQ(DrawnWire(dragged).at(50, 20), (std::array<int, 3>{255, stored(0.376262f), 0}));
}

TEST(WireDrawing, UnknownDatatypesDrawInTheirFallbackColour)
{
    WireLook odd;
    odd.datatype = 200;
    // Datatype 200 is expected to share the colour of 7, and 13 below that of 10.
    const gmpi::drawing::Color c = wireColour(7);
    EXPECT_EQ(DrawnWire(odd).at(50, 20), (std::array<int, 3>{stored(c.r), stored(c.g), stored(c.b)}));
    WireLook blob;
    blob.datatype = 13;
    const gmpi::drawing::Color b = wireColour(10);
    EXPECT_EQ(DrawnWire(blob).at(50, 20), (std::array<int, 3>{stored(b.r), stored(b.g), stored(b.b)}));
}

TEST(WireDrawing, SelectedWiresShowTheirBendPoints)
{
    WireLook selected;
    selected.selected = true;
    const std::vector<gmpi::drawing::Point> nodes{{50.0f, 8.0f}};
    selected.nodes = &nodes;
    // The geometry is built without nodes, so white at (50, 8), twelve above the wire, comes from
    // the bend point's marker and not from the stroke.
    const DrawnWire wire(selected);
    EXPECT_EQ(wire.at(50, 8), (std::array<int, 3>{255, 255, 255}));
}
