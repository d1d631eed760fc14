#pragma once
// A module of the structure view drawn as a box: the title above it, a row
// per visible pin with a coloured dot on the box edge (inputs left, outputs
// right) and the names inside, and the plug-in GUI, if any, in the lower
// part. It tracks the pin under the pointer (dot highlight and pin probe),
// starts wire drags from a dot and connects a wire dropped on one. Over the
// box, on layer 1, it shows the CPU meter and the probe.

#include "core/TimerService.h"
#include "interfaces/DrawingApi.h"
#include "views/ModuleView.h"
#include "views/PinProbe.h"
#include "views/StructPins.h"

#include <memory>

struct CpuHistory;

namespace WB2
{
struct StructBoxResources;

class ModuleViewStruct : public ModuleView, public gmpi::TimerClient
{
public:
    ModuleViewStruct(const Json::Value* node, ViewBase* parent, ChildMap& map);
    ~ModuleViewStruct() override;

    // IPresentedChild
    int pinDirection(int pinId) const override;
    void setCpuMeterMode(const CpuHistory* history) override;
    void setStatusText(const std::string& text) override;
    void addCpuSamples(std::unique_ptr<std::vector<float>> samples) override;

    // IViewChild
    Size measure(Size available) override;
    void arrange(Rect finalRect) override;
    Rect getClipArea() override;
    void render(gmpi::drawing::api::IDeviceContext* context) override;
    bool hasRenderLayers() override;
    void renderLayer(gmpi::drawing::api::IDeviceContext* context, int32_t layer) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t setHover(bool mouseIsOver) override;
    int32_t onPointerDown(Point point, int32_t flags) override;
    int32_t onPointerMove(Point point, int32_t flags) override;
    void highlightHoveredPin() override;
    void findCableDropPin(const CableEnds& cable, Point point, DropPin& best) override;
    bool onCableDrop(Point point, const CableEnds& cable, int32_t flags) override;
    Point getPinPosition(int32_t kind, int32_t pinIndex) override;

    // ModuleView
    gmpi::drawing::api::IPathGeometry* getOutline(gmpi::drawing::api::IFactory* factory) override;
    void setPinFromConnection(ModuleView* sender, int32_t senderPin, int32_t pin, int32_t voice, int32_t size,
                              const void* data, DeliveryPath& path) override;
    void onGuiPinChanged(int32_t pin, int32_t size, const void* data, int32_t voice) override;
    IViewChild* createAdorner(ViewBase* view) override;
    bool isMuted() override { return muted_; }
    bool isRackModule() override { return false; }

    // The probe's timer.
    bool onTimer() override;

    // The pin under a point of view coordinates.
    PinHit pinHitTest(Point point) const;
    const std::vector<StructPin>& pins() const { return pins_; }
    const PinProbe& probe() const { return probe_; }
    const CpuHistory* cpuHistory() const { return cpuHistory_; }
    const std::string& inputNames() const { return inputNames_; }
    const std::string& outputNames() const { return outputNames_; }

private:
    std::shared_ptr<StructBoxResources> resourcesFor(gmpi::drawing::api::IFactory* factory);
    float width() const { return rect_.right - rect_.left; }
    float height() const { return rect_.bottom - rect_.top; }
    bool hasDrawingGui() const { return drawingClient_ != nullptr || legacyGraphics_ != nullptr; }
    // The GUI's desired size for an available size.
    Size measureGui(Size available);
    std::vector<OutlineRow> currentRows();
    // Box coordinates to view coordinates.
    Rect toView(const Rect& boxRect) const;
    void invalidateBoxRect(const Rect& boxRect);

    std::string inputNames_;
    std::string outputNames_;
    ComRef<gmpi::drawing::api::IPathGeometry> outline_;
    std::vector<StructPin> pins_;
    float guiMargin_ = 2.0f;
    Rect clipArea_;
    bool muted_ = false;
    PinProbe probe_;
    std::shared_ptr<StructBoxResources> resources_;
    const CpuHistory* cpuHistory_ = nullptr;
};
} // namespace WB2
