#pragma once
// The GUI of "WB CPU Meter": a bar filled from the bottom by the level, and the
// level as text, redrawn every 20 ms. Nothing raises the level in this
// program, so it shows an empty bar and "0.0".

#include "core/TimerService.h"
#include "guimodules/GuiModuleBase.h"

class CpuMeterGui final : public wbgui::Counted<wbgui::GraphicsGuiBase>, public gmpi::TimerClient
{
public:
    CpuMeterGui();
    static void* CreateInstance();

    int32_t OnRender(gmpi::IMpUnknown* drawingContext) override;
    bool onTimer() override;

private:
    float level_ = 0.0f;
};
