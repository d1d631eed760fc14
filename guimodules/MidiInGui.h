#pragma once
// "MIDI In"'s GUI half: a small light that comes on while the module reports MIDI on its
// "Activity" pin and goes out about 110 ms (11 ticks of 10 ms) after the last report. Main thread.

#include "core/SdkTimerClient.h"
#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/RefCounted.h"
#include "sdk/MpGuiBase2.h"

#include <cstdint>

class MidiInGui final : public wb::RefCounted<gmpi_gui::MpGuiGfxBase, gmpi_gui_api::IMpGraphics4>,
                        public wb_sdk::TimerClient
{
public:
    MidiInGui();
    static void* CreateInstance(); // the registry's factory

    // Interfaces and reference counting.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;

    // The graphics faces.
    int32_t measure(gmpi::drawing::Size availableSize, gmpi::drawing::Size* returnDesiredSize) override;
    int32_t arrange(gmpi::drawing::Rect finalRect) override;
    int32_t OnRender(gmpi::IMpUnknown* drawingContext) override;
    int32_t onPointerDown(int32_t, gmpi::drawing::Point) override { return 0; }
    int32_t onPointerMove(int32_t, gmpi::drawing::Point) override { return 0; }
    int32_t onPointerUp(int32_t, gmpi::drawing::Point) override { return 0; }
    int32_t hitTest(gmpi::drawing::Point) override { return 0; }
    int32_t getToolTip(gmpi::drawing::Point, gmpi::IMpUnknown*) override { return -1; }
    int32_t hitTest2(int32_t, gmpi::drawing::Point) override { return 0; }
    int32_t onMouseWheel(int32_t, int32_t, gmpi::drawing::Point) override { return 0; }
    int32_t setHover(bool) override { return 0; }
    int32_t getClipArea(gmpi::drawing::Rect* returnRect) override;

    bool onTimer() override;

    bool lit() const { return countdown_ > 0; }
    int32_t countdown() const { return countdown_; }

private:
    ~MidiInGui() override = default;
    void onActivity(int32_t voice);
    void redraw();

    gmpi::drawing::Rect rect_{};
    MpGuiPin<int32_t> activity_;
    int32_t countdown_ = -1; // -1: the light is off
};
