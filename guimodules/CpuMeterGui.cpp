/*
 * Draws a level meter that is repainted from a timer. Each tick only invalidates the module, and
 * the drawing itself happens when the host calls OnRender. That call takes the older device
 * context from whatever it is given, and the Held objects release what was obtained when they go
 * out of scope.
 */
#include "guimodules/CpuMeterGui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

using wbgui::Held;

CpuMeterGui::CpuMeterGui()
{
    startTimer(20);
}

void* CpuMeterGui::CreateInstance()
{
    auto* made = new (std::nothrow) CpuMeterGui();
    // The cast fixes which base the untyped pointer refers to; failed allocation gives null.
    return made ? static_cast<gmpi::IMpUserInterface2B*>(made) : nullptr;
}

bool CpuMeterGui::onTimer()
{
    invalidate();
    return true;
}

int32_t CpuMeterGui::OnRender(gmpi::IMpUnknown* drawingContext)
{
    Held<GmpiDrawing_API::IMpDeviceContext> heldContext;
    GmpiDrawing_API::IMpDeviceContext* context = wbgui::legacyContextOf(drawingContext, heldContext);
    if (!context)
        return -1;
    const float width = rect_.right - rect_.left;
    const float height = rect_.bottom - rect_.top;
    context->PushAxisAlignedClip(&rect_);

    // Caps the level at 2 and subtracts 0.011, not going below 0. A level of 0.511 gives 0.5, so
    // at height 100 the bar runs from 50 to 100; 1.5 gives 1.489, which is drawn as a full red
    // bar.
    float level = std::max(std::min(level_, 2.0f) - 0.001f - 0.01f, 0.0f);
    gmpi::drawing::Color bar = wbgui::srgbColour(0, 128, 0);
    if (level > 1.0f)
    {
        level = 1.0f;
        bar = wbgui::srgbColour(255, 0, 0);
    }
    Held<GmpiDrawing_API::IMpSolidColorBrush> brush;
    if (context->CreateSolidColorBrush(&bar, brush.put()) == 0 && brush)
    {
        const gmpi::drawing::Rect filled{0.0f, (1.0f - level) * height, width, height};
        context->FillRectangle(&filled, brush.get());

        GmpiDrawing_API::IMpFactory* factory = nullptr;
        context->GetFactory(&factory);
        Held<GmpiDrawing_API::IMpTextFormat> format;
        if (factory && factory->CreateTextFormat("Arial", nullptr, 400, 0, 5, 12.0f, nullptr, format.put()) == 0 &&
            format)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%0.1f", 0.0);
            const gmpi::drawing::Color black = wbgui::srgbColour(0, 0, 0);
            brush->SetColor(&black);
            // The 10000 by 10000 box leaves the text ample room; the clip pushed above limits what
            // shows.
            const gmpi::drawing::Rect textRect{10.0f, height - 20.0f, 10010.0f, height + 9980.0f};
            context->DrawTextU(text, static_cast<int32_t>(std::strlen(text)), format.get(), &textRect, brush.get(), 0);
        }
    }
    // Reached even when the brush or text format fails, so each push has its pop.
    context->PopAxisAlignedClip();
    return 0;
}
