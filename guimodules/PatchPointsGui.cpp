/*
 * Creates the two socket GUIs and draws them in a fixed 20 x 20 area centred on (10, 10).
 * Rendering recolours one brush between steps, so each SetColor must precede the draw that uses
 * it. The white disc, the hexagon's corners and the hit test share one radius.
 */
#include "guimodules/PatchPointsGui.h"

#include <cmath>
#include <new>

using wbgui::Held;

void* PatchPointsGui::CreateInstance()
{
    auto* made = new (std::nothrow) PatchPointsGui();
    // Converting to void* drops the type, so the cast first picks the base whose address is handed
    // out.
    return made ? static_cast<gmpi::IMpUserInterface2B*>(made) : nullptr;
}

void* PatchPointsGuiIn::CreateInstance()
{
    auto* made = new (std::nothrow) PatchPointsGuiIn();
    return made ? static_cast<gmpi::IMpUserInterface2B*>(made) : nullptr;
}

int32_t PatchPointsGui::measure(gmpi::drawing::Size, gmpi::drawing::Size* returnDesiredSize)
{
    if (returnDesiredSize)
        *returnDesiredSize = {20.0f, 20.0f};
    return 0;
}

int32_t PatchPointsGui::hitTest(gmpi::drawing::Point point)
{
    const float dx = point.x - 10.0f;
    const float dy = point.y - 10.0f;
    // Squared distances need no root: (16, 16) gives 72 <= 81, a hit; (17, 17) gives 98, a miss.
    return dx * dx + dy * dy <= radius * radius ? 1 : 0;
}

int32_t PatchPointsGui::OnRender(gmpi::IMpUnknown* drawingContext)
{
    Held<GmpiDrawing_API::IMpDeviceContext> heldContext;
    GmpiDrawing_API::IMpDeviceContext* context = wbgui::legacyContextOf(drawingContext, heldContext);
    if (!context)
        return -1;
    const gmpi::drawing::Point centre{10.0f, 10.0f};
    const gmpi::drawing::Color white = wbgui::srgbColour(255, 255, 255);
    Held<GmpiDrawing_API::IMpSolidColorBrush> brush;
    if (context->CreateSolidColorBrush(&white, brush.put()) != 0 || !brush)
        return -1;
    const gmpi::drawing::Ellipse outer{centre, radius, radius};
    context->FillEllipse(&outer, brush.get());
    const gmpi::drawing::Color black = wbgui::srgbColour(0, 0, 0);
    brush->SetColor(&black);
    const gmpi::drawing::Ellipse hole{centre, 5.0f, 5.0f};
    context->FillEllipse(&hole, brush.get());
    const gmpi::drawing::Color ring = wbgui::srgbColour(128, 128, 128);
    brush->SetColor(&ring);
    // A 1-wide stroke at radius 9.5 covers 9 to 10, from the disc's edge to the module's bounds.
    const gmpi::drawing::Ellipse rim{centre, radius + 0.5f, radius + 0.5f};
    context->DrawEllipse(&rim, brush.get(), 1.0f, nullptr);

    GmpiDrawing_API::IMpFactory* factory = nullptr;
    context->GetFactory(&factory);
    // From here a failure returns 0, since the socket is already drawn and lacks just its hexagon.
    if (!factory)
        return 0;
    Held<GmpiDrawing_API::IMpPathGeometry> hexagon;
    if (factory->CreatePathGeometry(hexagon.put()) != 0 || !hexagon)
        return 0;
    Held<GmpiDrawing_API::IMpGeometrySink> sink;
    if (hexagon->Open(sink.put()) != 0 || !sink)
        return 0;
    // Radians: handle 5000 turns the hexagon by 0.5, about 29 degrees.
    const float turn = static_cast<float>(moduleHandle()) * 0.0001f;
    for (int i = 0; i < 6; ++i)
    {
        // Steps of a sixth of a turn; with no turn the first vertex is (10, 19).
        const float angle = static_cast<float>(i) * 1.0471976f + turn;
        const gmpi::drawing::Point vertex{10.0f + radius * std::sin(angle), 10.0f + radius * std::cos(angle)};
        if (i == 0)
        {
            sink->BeginFigure(vertex, static_cast<int32_t>(gmpi::drawing::FigureBegin::Filled));
        }
        else
        {
            sink->AddLines(&vertex, 1);
        }
    }
    // Closed adds the side from the sixth vertex back to the first.
    sink->EndFigure(static_cast<int32_t>(gmpi::drawing::FigureEnd::Closed));
    sink->Close();
    const gmpi::drawing::Color edge = wbgui::srgbColour(100, 100, 100);
    brush->SetColor(&edge);
    context->DrawGeometry(hexagon.get(), brush.get(), 1.0f, nullptr);
    return 0;
}
