// Draws a small fixed scene through the drawing interface and writes it with
// the PNG writer: draw_sample OUT.png [--half] [--transparent]

#include "core/TextEncoding.h"
#include "drawing/Factory.h"
#include "screenshot/PngWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;

namespace
{
// Gives back 1 so that main can print the message and return the failing exit code in one
// statement.
int fail(const char* message)
{
    std::fprintf(stderr, "draw_sample: %s\n", message);
    return 1;
}

// One brush serves the whole scene and is given a new colour between the calls, so each setColor
// has to stay ahead of the drawing it is meant for. The result is false as soon as an object
// cannot be made.
bool drawScene(api::IFactory& factory, api::IDeviceContext& dc, bool transparent)
{
    const Color background = transparent ? Color{0.0f, 0.0f, 0.0f, 0.0f} : Color{0.66f, 0.66f, 0.66f, 1.0f};
    dc.clear(&background);

    const Color red{1.0f, 0.0f, 0.0f, 1.0f};
    const Color halfRed{1.0f, 0.0f, 0.0f, 0.5f};
    const Color blue{0.0f, 0.0f, 1.0f, 1.0f};
    const Color black{0.0f, 0.0f, 0.0f, 1.0f};
    api::ISolidColorBrush* brush = nullptr;
    if (dc.createSolidColorBrush(&red, nullptr, &brush) != 0)
        return false;
    const Rect left{0.0f, 0.0f, 50.0f, 25.0f};
    dc.fillRectangle(&left, brush);
    brush->setColor(&halfRed);
    const Rect right{50.0f, 0.0f, 100.0f, 25.0f};
    dc.fillRectangle(&right, brush);

    api::IPathGeometry* curve = nullptr;
    api::IGeometrySink* sink = nullptr;
    if (factory.createPathGeometry(&curve) != 0 || curve->open(&sink) != 0)
        return false;
    sink->beginFigure({5.0f, 45.0f}, static_cast<int32_t>(FigureBegin::Hollow));
    // One control point lies above the ends at y = 45 and the other below, at 30 and 60, which
    // bends the curve into an S.
    const BezierSegment bezier{{30.0f, 30.0f}, {70.0f, 60.0f}, {95.0f, 45.0f}};
    sink->addBezier(&bezier);
    sink->endFigure(static_cast<int32_t>(FigureEnd::Open));
    // The geometry must be closed before it is drawn; until then its figure is not complete.
    sink->close();
    sink->release();
    brush->setColor(&blue);
    dc.drawGeometry(curve, brush, 2.0f, nullptr);
    curve->release();

    api::ITextFormat* format = nullptr;
    if (factory.createTextFormat("system-ui", FontWeight::Normal, static_cast<int32_t>(FontStyle::Normal),
                                 FontStretch::Normal, 10.0f, 0, &format) != 0)
        return false;
    brush->setColor(&black);
    const char* text = "Wirebench";
    const Rect textRect{5.0f, 26.0f, 95.0f, 44.0f};
    dc.drawTextU(text, static_cast<uint32_t>(std::strlen(text)), format, &textRect, brush, 0);
    format->release();
    brush->release();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: draw_sample OUT.png [--half] [--transparent]");
    bool half = false;
    bool transparent = false;
    // Options start at index 2 because argv[1] is the output path. An unknown option ends the
    // program before anything is drawn.
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--half") == 0)
            half = true;
        else if (std::strcmp(argv[i], "--transparent") == 0)
            transparent = true;
        else
            return fail("unknown option");
    }

    gmpi::directx::Factory factory;
    if (!factory.startupError().empty())
        return fail(factory.startupError().c_str());
    api::IBitmapRenderTarget* target = nullptr;
    const int32_t flags = half ? 0 : RenderTargetFlags::EightBitPixels;
    // At 192 dots an inch a DIP is two pixels, so the 200 x 100 pixels hold a scene of 100 x 50,
    // the space that the coordinates in drawScene are made for.
    if (factory.createCpuRenderTarget({200, 100}, flags, &target, 192.0f) != 0)
        return fail("no render target");
    target->beginDraw();
    const bool drawn = drawScene(factory, *target, transparent);
    // Runs even when the scene failed, so that beginDraw always has its partner, and before the
    // bitmap is fetched.
    target->endDraw();
    api::IBitmap* bitmap = nullptr;
    // Each step runs only if the one before succeeded. After a failed scene the bitmap is never
    // asked for and stays null, hence the check before its release.
    const bool written = drawn && target->getBitmap(&bitmap) == 0 && wb_cl::writePngFile(utf8ToWide(argv[1]), *bitmap);
    if (bitmap)
        bitmap->release();
    target->release();
    return written ? 0 : fail("cannot draw or write the picture");
}
