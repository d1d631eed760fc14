#pragma once
// Fixtures of the view-tree tests: a drawing and input host over the drawing
// back end's factory, and the two kinds of view root over the children
// builders the program uses.

#include "drawing/Factory.h"
#include "views/ConnectorView2.h"
#include "views/PatchCableView.h"
#include "views/ViewBase.h"

#include <string>
#include <vector>

namespace viewtest
{
// The drawing host of a view under test: the back end's factory, a chosen
// rasterization scale, and the invalidations and captures it was asked for.
class TestDrawingHost final : public gmpi::api::IDrawingHost, public gmpi::api::IInputHost
{
public:
    int32_t queryInterface(const gmpi::api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (*iid == gmpi::api::IDrawingHost_iid || *iid == gmpi::api::IUnknown_iid)
            *out = static_cast<gmpi::api::IDrawingHost*>(this);
        else if (*iid == gmpi::api::IInputHost_iid)
            *out = static_cast<gmpi::api::IInputHost*>(this);
        else
            return -2;
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t getDrawingFactory(gmpi::api::IUnknown** out) override
    {
        *out = reinterpret_cast<gmpi::api::IUnknown*>(static_cast<gmpi::drawing::api::IFactory*>(&factory()));
        return 0;
    }
    void invalidateRect(const gmpi::api::Rect* rect) override
    {
        invalidated.push_back(rect ? *rect : gmpi::api::Rect{});
    }
    void invalidateMeasure() override {}
    float getRasterizationScale() override { return scale; }
    int32_t setCapture() override
    {
        ++captures;
        return 0;
    }
    int32_t getCapture(bool& value) override
    {
        value = false;
        return 0;
    }
    int32_t releaseCapture() override
    {
        ++releases;
        return 0;
    }

    static gmpi::directx::Factory& factory()
    {
        static gmpi::directx::Factory instance;
        return instance;
    }

    float scale = 1.0f;
    std::vector<gmpi::api::Rect> invalidated;
    int captures = 0;
    int releases = 0;
};

// A view root of either kind built as the program builds it.
class TreeView final : public WB2::ViewBase
{
public:
    explicit TreeView(int viewType) : ViewBase(7968.0f, 7968.0f), viewType_(viewType)
    {
        gmpi::editor::PluginEditor::clearCurrentEditor();
    }
    void buildModules(const Json::Value& model, WB2::ChildMap& map) override
    {
        if (viewType_ == 256)
            buildStructureModules(model, map);
        else
            buildPanelModules(model, map);
    }
    int getViewType() override { return viewType_; }
    std::string getSkinName() override { return "default3"; }
    // As the program's views: a wire out of a structure pin, else a patch cable.
    WB2::ConnectorViewBase* createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId) override
    {
        if (viewType_ == 256 && kind != 0)
            return new WB2::ConnectorView2(this, moduleHandle, pinId);
        return new WB2::PatchCableView(this, moduleHandle, pinId, -1, -1, -1);
    }
    void setTransform(const WB2::Matrix3x2& transform) { setViewTransform(transform); }
    void startTimer() override { ++timerStarts; }
    void stopTimer() override { ++timerStops; }

    int timerStarts = 0;
    int timerStops = 0;

private:
    int viewType_;
};
} // namespace viewtest
