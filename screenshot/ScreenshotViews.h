#pragma once
// The two views a screenshot draws: a container's front panel and its
// structure view, each on the 7968 x 7968 DIP canvas, drawn once without a
// window. Both show the canvas, its surroundings and the grid under the
// children; the panel takes its skin from the container's "skin" before every
// rebuild, the structure view always uses "default3". Main thread only.

#include "screenshot/ScreenshotView.h"
#include "views/TopView.h"

namespace wb_cl
{
class ScreenshotViewBase : public WB2::TopView, public IScreenshotView
{
public:
    static constexpr float canvasSize = 7968.0f;

    // IScreenshotView
    void present(CContainer* container) override;
    gmpi::drawing::Rect contentBounds() override;
    void arrangeAt(gmpi::drawing::Rect viewPart, float zoom, gmpi::drawing::Point centre) override;
    gmpi::drawing::Matrix3x2 viewToHost() override { return getViewTransform(); }
    int32_t renderWithCanvas(gmpi::drawing::api::IDeviceContext* context) override;
    int32_t renderChildren(gmpi::drawing::api::IDeviceContext* context) override;
    void unloadView() override;
    void abandon() override;

protected:
    // A picture is sized from its zoom, so it is drawn at exactly that zoom. Snapped so that a grid
    // cell covers whole device pixels, the drawing would outgrow or fall short of its picture at
    // scales such as 0.3 or 1.3 and whenever the zoom is capped.
    float drawnZoom() override { return WB2::usableZoom(zoom_); }
    virtual gmpi::drawing::Color canvasColour() = 0;
    // Transparent when no grid is drawn.
    virtual gmpi::drawing::Color gridColour() = 0;
    virtual bool drawsGrid() = 0;
};

class ScreenshotPanelView final : public ScreenshotViewBase
{
public:
    void buildModules(const Json::Value& model, WB2::ChildMap& map) override { buildPanelModules(model, map); }
    int getViewType() override { return 128; }
    // The skin is current before the children, which ask for it, are built.
    void refresh(const Json::Value& model, WB2::ChildMap& map) override;
    // A patch cable pulled out of a patch point.
    WB2::ConnectorViewBase* createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId) override;

protected:
    gmpi::drawing::Color canvasColour() override;
    gmpi::drawing::Color gridColour() override;
    bool drawsGrid() override;
};

class ScreenshotStructView final : public ScreenshotViewBase
{
public:
    void buildModules(const Json::Value& model, WB2::ChildMap& map) override { buildStructureModules(model, map); }
    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default3"; }
    // A wire pulled out of a pin (kind 1), else a patch cable as on a panel.
    WB2::ConnectorViewBase* createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId) override;

protected:
    gmpi::drawing::Color canvasColour() override;
    gmpi::drawing::Color gridColour() override;
    bool drawsGrid() override { return true; }
};
} // namespace wb_cl
