/*
 * Shows a small indicator light driven by one input pin and a countdown. A positive value on the
 * pin fills the countdown and starts the timer, whose ticks run it down until the light goes out
 * and the timer stops. Repaints are requested only when the light changes or the module gets a new
 * rectangle, not on each tick.
 */
#include "guimodules/MidiInGui.h"

#include "core/StaticTables.h"
#include "interfaces/LegacyDrawingApi.h"
#include "moduledb/ModuleRegistration.h"

namespace
{
namespace old = GmpiDrawing_API;

constexpr float lightRadius = 4.5f;
constexpr int tickMs = 10;
constexpr int32_t ticksLit = 10; // the light goes out on the tick after these

old::MP1_COLOR srgb(int r, int g, int b)
{
    return {srgbByteToLinear(r), srgbByteToLinear(g), srgbByteToLinear(b), 1.0f};
}
} // namespace

MidiInGui::MidiInGui()
{
    // Ties pin 0 to onActivity, which starts the light.
    initializePin(0, activity_, &MidiInGui::onActivity);
}

void* MidiInGui::CreateInstance()
{
    return static_cast<gmpi::IMpUserInterface2B*>(new MidiInGui());
}

int32_t MidiInGui::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi_gui_api::IMpGraphics_iid || iid == gmpi_gui_api::IMpGraphics2_iid ||
        iid == gmpi_gui_api::IMpGraphics3_iid || iid == gmpi_gui_api::IMpGraphics4_iid)
    {
        *returnInterface = static_cast<gmpi_gui_api::IMpGraphics4*>(this);
        // Adds the reference that the caller must release.
        addRef();
        return 0;
    }
    return MpGuiGfxBase::queryInterface(iid, returnInterface);
}

int32_t MidiInGui::measure(gmpi::drawing::Size, gmpi::drawing::Size* returnDesiredSize)
{
    *returnDesiredSize = {8.0f, 14.0f};
    return 0;
}

int32_t MidiInGui::arrange(gmpi::drawing::Rect finalRect)
{
    // An unchanged rectangle costs no repaint.
    if (finalRect.left != rect_.left || finalRect.top != rect_.top || finalRect.right != rect_.right ||
        finalRect.bottom != rect_.bottom)
    {
        rect_ = finalRect;
        redraw();
    }
    return 0;
}

int32_t MidiInGui::OnRender(gmpi::IMpUnknown* drawingContext)
{
    old::IMpDeviceContext* context = nullptr;
    if (!drawingContext ||
        drawingContext->queryInterface(old::SE_IID_DEVICECONTEXT_MPGUI, reinterpret_cast<void**>(&context)) != 0 ||
        !context)
        return -1;
    const old::MP1_ELLIPSE light{
        {(rect_.left + rect_.right) * 0.5f, (rect_.top + rect_.bottom) * 0.5f}, lightRadius, lightRadius};
    const old::MP1_COLOR outline = srgb(128, 128, 128);
    old::IMpSolidColorBrush* brush = nullptr;
    int32_t result = context->CreateSolidColorBrush(&outline, &brush);
    if (result == 0 && brush)
    {
        // The outline is 1 wide around radius 4.5, so it spans 4 to 5. The fill drawn afterwards
        // covers its inner half, and the same brush is recoloured for it.
        context->DrawEllipse(&light, brush, 1.0f, nullptr);
        const old::MP1_COLOR fill = countdown_ > 0 ? srgb(0, 255, 0) : srgb(105, 105, 105);
        brush->SetColor(&fill);
        result = context->FillEllipse(&light, brush);
        brush->release();
    }
    // Gives back the reference obtained from queryInterface, whether or not the brush was created.
    context->release();
    return result;
}

int32_t MidiInGui::getClipArea(gmpi::drawing::Rect* returnRect)
{
    *returnRect = rect_;
    return 0;
}

void MidiInGui::onActivity(int32_t)
{
    if (activity_.getValue() <= 0)
        return;
    // Below 0 the light is off and needs a repaint. At 0 it is still on screen as lit, because
    // onTimer has not yet asked for one.
    if (countdown_ < 0)
        redraw();
    startTimer(tickMs);
    // Refilled by each report: if one arrives with 4 left, the count returns to 10 and the light
    // stays on for another 11 ticks.
    countdown_ = ticksLit;
}

bool MidiInGui::onTimer()
{
    // From 10, ten ticks bring the count to 0 and keep the timer going. The eleventh makes it -1,
    // which repaints the light as off and ends the timer by returning false.
    if (--countdown_ >= 0)
        return true;
    redraw();
    return false;
}

void MidiInGui::redraw()
{
    if (graphicsHost_)
        static_cast<gmpi_gui::IMpGraphicsHost*>(graphicsHost_)->invalidateRect(nullptr);
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its GUI factory.
[[maybe_unused]] const int midiInGuiRegistered =
    registerPluginFactory(subtype::gui, L"MIDI In", &MidiInGui::CreateInstance);
} // namespace
