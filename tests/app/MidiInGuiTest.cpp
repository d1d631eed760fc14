// "MIDI In"'s GUI half: made by the module's GUI factory, it measures 8 x 14, lights up when the
// "Activity" pin reports MIDI and goes out 11 ticks of its 10 ms timer later; it draws a grey-ringed
// circle, green while lit, through the older drawing interface.

#include "drawing/DrawingTestHelpers.h"

#include "core/SdkTimerClient.h"
#include "core/StaticTables.h"
#include "drawing/legacy/DeviceContextLegacyAdapter.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "guimodules/MidiInGui.h"
#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/GuiInterfaces.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "support/RecordingDeviceContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace drawtest;

namespace
{
namespace old = GmpiDrawing_API;

// The graphics host a GUI is given: it counts requests to redraw.
class GraphicsHost final : public gmpi_gui::IMpGraphicsHost
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!(iid == gmpi_gui::IMpGraphicsHost_iid) && !(iid == gmpi::iid::IMpUnknown))
            return -2;
        *out = static_cast<gmpi_gui::IMpGraphicsHost*>(this);
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t createFileDialog(int32_t, gmpi_gui::legacy::IMpFileDialog**) override { return -1; }
    int32_t GetDrawingFactory(gmpi::IMpUnknown**) override { return -1; }
    void invalidateRect(const gmpi::drawing::Rect* rect) override { invalidations.push_back(rect == nullptr); }
    void invalidateMeasure() override {}
    int32_t setCapture() override { return -1; }
    int32_t getCapture(int32_t&) override { return -1; }
    int32_t releaseCapture() override { return -1; }
    int32_t createPlatformMenu(const gmpi::drawing::Rect*, gmpi_gui::legacy::IMpPlatformMenu**) override { return -1; }
    int32_t createPlatformTextEdit(const gmpi::drawing::Rect*, gmpi_gui::legacy::IMpPlatformText**) override
    {
        return -1;
    }
    int32_t createOkCancelDialog(int32_t, gmpi::IMpUnknown**) override { return -1; }

    int32_t references = 1;
    std::vector<bool> invalidations; // one per request: true when the whole view
};

// The GUI as the editor's module view gets it: from the registered factory, through its faces.
struct Gui
{
    Gui()
    {
        Module_Info* info = ModuleRegistry::instance().findModule(L"MIDI In");
        if (!info)
            return;
        object = static_cast<gmpi::IMpUnknown*>(info->createInstance(2, true));
        if (!object)
            return;
        object->queryInterface(gmpi::iid::IMpUserInterface2B, reinterpret_cast<void**>(&ui));
        object->queryInterface(gmpi_gui_api::IMpGraphics4_iid, reinterpret_cast<void**>(&graphics));
        if (ui)
            ui->setHost(&host);
    }
    ~Gui()
    {
        for (gmpi::IMpUnknown* face :
             {static_cast<gmpi::IMpUnknown*>(ui), static_cast<gmpi::IMpUnknown*>(graphics), object})
            if (face)
                face->release();
    }
    bool ready() const { return object && ui && graphics; }

    void Activity(int32_t value)
    {
        ui->setPin(0, 0, sizeof(value), &value);
        ui->notifyPin(0, 0);
    }
    // One tick of the GUI's timer group.
    bool Tick()
    {
        const TimerService::TimerGroup* group = wb_sdk::timerService().findGroup(10);
        if (!group || group->timerId == 0)
            return false;
        wb_sdk::timerService().onWin32Timer(group->timerId);
        return true;
    }
    // The GUI waits for ticks of its 10 ms timer.
    bool Ticking() const
    {
        const auto* gui = static_cast<MidiInGui*>(static_cast<gmpi::IMpUserInterface2B*>(ui));
        const TimerService::TimerGroup* group = wb_sdk::timerService().groupOf(gui);
        return group && group->periodMs == 10 && group->timerId != 0;
    }

    // The calls drawn into an 8 x 14 target arranged at the origin, and the pixel at the centre
    // (B, G, R, A).
    std::vector<std::string> Render(std::array<uint8_t, 4>* centre = nullptr)
    {
        Ref<api::IBitmapRenderTarget> target;
        makeTarget(target, 8, 14);
        std::vector<std::string> calls;
        {
            wbtest::RecordingDeviceContext recorder(target.get());
            wb::GmpiToSDK3Factory olderFactory(&factory());
            DeviceContextLegacyAdapter adapter(&recorder, &olderFactory);
            gmpi::IMpUnknown* context = nullptr;
            EXPECT_EQ(adapter.queryInterface(&old::SE_IID_DEVICECONTEXT_MPGUI, reinterpret_cast<void**>(&context)), 0);
            EXPECT_EQ(graphics->OnRender(context), 0);
            calls = recorder.calls();
        }
        target->endDraw();
        if (centre)
            *centre = pixel(target.get(), 4, 7);
        return calls;
    }

    GraphicsHost host;
    gmpi::IMpUnknown* object = nullptr;
    gmpi::IMpUserInterface2B* ui = nullptr;
    gmpi_gui_api::IMpGraphics4* graphics = nullptr;
};

std::string linear(int code)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(srgbByteToLinear(code)));
    return text;
}

// The pixel that a plain fill with this sRGB colour leaves in the same kind of target.
std::array<uint8_t, 4> filled(int r, int g, int b)
{
    Ref<api::IBitmapRenderTarget> target;
    makeTarget(target, 1, 1);
    Ref<api::ISolidColorBrush> brush;
    makeBrush(target.get(), brush, {srgbByteToLinear(r), srgbByteToLinear(g), srgbByteToLinear(b), 1.0f});
    const gmpi::drawing::Rect all{0, 0, 1, 1};
    target->fillRectangle(&all, brush.get());
    target->endDraw();
    return pixel(target.get(), 0, 0);
}

std::string colour(int r, int g, int b)
{
    return "createSolidColorBrush(" + linear(r) + "," + linear(g) + "," + linear(b) + ",1)";
}
} // namespace

TEST(MidiInGui, TheFactoryMakesAGraphicsGuiThatMeasuresEightByFourteen)
{
    Gui gui;
    ASSERT_TRUE(gui.ready());
    EXPECT_EQ(gui.host.references, 2); // kept while the GUI lives
    gmpi::drawing::Size desired{};
    EXPECT_EQ(gui.graphics->measure({100, 100}, &desired), 0);
    EXPECT_EQ(desired.width, 8.0f);
    EXPECT_EQ(desired.height, 14.0f);

    // A new place is stored and redrawn whole; the same place again changes nothing.
    const gmpi::drawing::Rect place{10, 20, 18, 34};
    EXPECT_EQ(gui.graphics->arrange(place), 0);
    EXPECT_EQ(gui.host.invalidations, std::vector<bool>{true});
    EXPECT_EQ(gui.graphics->arrange(place), 0);
    EXPECT_EQ(gui.host.invalidations.size(), 1u);
    gmpi::drawing::Rect clip{};
    EXPECT_EQ(gui.graphics->getClipArea(&clip), 0);
    EXPECT_EQ(clip.left, 10.0f);
    EXPECT_EQ(clip.bottom, 34.0f);

    // The pointer is ignored, successfully.
    EXPECT_EQ(gui.graphics->onPointerDown(1, {12, 22}), 0);
    EXPECT_EQ(gui.graphics->onPointerMove(1, {12, 22}), 0);
    EXPECT_EQ(gui.graphics->onPointerUp(1, {12, 22}), 0);
    EXPECT_EQ(gui.graphics->onMouseWheel(0, 120, {12, 22}), 0);
    // No context, nothing drawn.
    EXPECT_EQ(gui.graphics->OnRender(nullptr), -1);
}

TEST(MidiInGui, ActivityLightsItAndElevenTicksPutItOut)
{
    Gui gui;
    ASSERT_TRUE(gui.ready());
    ASSERT_EQ(gui.graphics->arrange({0, 0, 8, 14}), 0);
    gui.host.invalidations.clear();

    gui.Activity(0); // no MIDI reported: nothing happens
    EXPECT_TRUE(gui.host.invalidations.empty());
    EXPECT_FALSE(gui.Ticking());

    gui.Activity(1);
    EXPECT_EQ(gui.host.invalidations.size(), 1u);
    ASSERT_TRUE(gui.Ticking());
    gui.Activity(2); // already lit: the countdown starts again, no second redraw
    EXPECT_EQ(gui.host.invalidations.size(), 1u);

    std::array<uint8_t, 4> centre{};
    EXPECT_EQ(gui.Render(&centre),
              (std::vector<std::string>{colour(128, 128, 128), "drawEllipse(4,7,4.5,4.5,1 brush null)",
                                        "fillEllipse(4,7,4.5,4.5 brush)"}));
    EXPECT_EQ(centre, filled(0, 255, 0));

    for (int tick = 1; tick <= 10; ++tick)
    {
        ASSERT_TRUE(gui.Tick()) << tick;
        EXPECT_EQ(gui.host.invalidations.size(), 1u) << tick;
    }
    ASSERT_TRUE(gui.Tick()); // the eleventh: out, redrawn, and the timer stops
    EXPECT_EQ(gui.host.invalidations.size(), 2u);
    EXPECT_FALSE(gui.Ticking());

    gui.Render(&centre);
    EXPECT_EQ(centre, filled(105, 105, 105));
    EXPECT_NE(filled(105, 105, 105), filled(0, 255, 0));

    // Lit again from off: redrawn at once.
    gui.Activity(3);
    EXPECT_EQ(gui.host.invalidations.size(), 3u);
    EXPECT_TRUE(gui.Ticking());
}
