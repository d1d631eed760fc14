#pragma once
// What a view expects of the window around it, answered without a window: the
// drawing factory and the rasterization scale, invalidations that go nowhere,
// a pointer capture that captures nothing, and dialogs that are never made.
// Not counted: it lives on the frame of the screenshot that made it, longer
// than every view it serves. Main thread only.

#include "interfaces/GmpiGuiApi.h"

namespace wb_cl
{
class ScreenshotUniversalFactory;

class HeadlessDrawingHost final : public gmpi::api::IDrawingHost,
                                  public gmpi::api::IInputHost,
                                  public gmpi::api::IDialogHost
{
public:
    HeadlessDrawingHost(ScreenshotUniversalFactory* factory, float scale) : factory_(factory), scale_(scale) {}

    // One table for all three faces: each face id gives its face, IUnknown the drawing face.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IDrawingHost
    int32_t getDrawingFactory(gmpi::api::IUnknown** returnFactory) override;
    void invalidateRect(const gmpi::api::Rect*) override {}
    void invalidateMeasure() override {}
    float getRasterizationScale() override { return scale_; }

    // IInputHost
    int32_t setCapture() override { return 0; }
    int32_t getCapture(bool& returnValue) override
    {
        returnValue = false;
        return 0;
    }
    int32_t releaseCapture() override { return 0; }

    // IDialogHost: nothing is shown and nothing waits for a user.
    int32_t createTextEdit(const gmpi::api::Rect*, gmpi::api::IUnknown** returnTextEdit) override;
    int32_t createPopupMenu(const gmpi::api::Rect*, gmpi::api::IUnknown** returnPopupMenu) override;
    int32_t createKeyListener(const gmpi::api::Rect*, gmpi::api::IUnknown*,
                              gmpi::api::IUnknown** returnObject) override;
    int32_t MakeFileChooser(int32_t, gmpi::api::IUnknown** returnFileDialog) override;
    int32_t createStockDialog(int32_t, const char*, const char*, gmpi::api::IUnknown** returnStockDialog) override;

    gmpi::api::IDrawingHost* drawingHost() { return this; }

private:
    ScreenshotUniversalFactory* factory_;
    float scale_;
};
} // namespace wb_cl
