#pragma once
// The module view of a front panel: the module's plug-in GUI drawn at the
// module's place, the pointer going straight to the GUI, fine hit tests that
// let the pointer and the rubber band pass through transparent parts of the
// GUI, and a blue hover outline in the editor. Also the hidden helper views
// (converters, the patch automator, the cable notifier) made from a type id.

#include "interfaces/DrawingApi.h"
#include "views/ModuleView.h"

namespace WB2
{
class ModuleViewPanel : public ModuleView
{
public:
    ModuleViewPanel(const Json::Value* node, ViewBase* parent, ChildMap& map);
    ModuleViewPanel(const std::wstring& typeId, ViewBase* parent, int32_t handle);

    Size measure(Size available) override;
    void arrange(Rect finalRect) override;
    Rect getClipArea() override;
    void render(gmpi::drawing::api::IDeviceContext* context) override;
    bool hasRenderLayers() override { return layeredDrawing_ != nullptr; }
    void renderLayer(gmpi::drawing::api::IDeviceContext* context, int32_t layer) override;
    bool hitTestRect(int32_t flags, Rect rect) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t setHover(bool mouseIsOver) override;
    int32_t hitTest(Point point, int32_t flags) override;
    bool isVisible() override;
    bool isShown() override;
    bool isDraggable(bool editable) override { return editable || rackModule_; }
    IViewChild* createAdorner(ViewBase* view) override;
    bool isRackModule() override { return rackModule_; }

private:
    // The GUI's answer to a hit test at a point of view coordinates: 0 hit;
    // -3 when the GUI takes no hit tests.
    int32_t guiHitTest(Point viewPoint, int32_t flags);

    bool rackModule_ = false;
};
} // namespace WB2
