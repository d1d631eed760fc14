#pragma once
// What a presenter asks of the view it keeps in step with the document, and
// of that view's children. The editor's views implement these; the command
// line's presenters have no view.

#include "document/DocTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CpuHistory;
namespace Json
{
class Value;
}

namespace WB2
{
class IPresenter;

// A rectangle of view coordinates.
struct RectF
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool operator==(const RectF&) const = default;
};

// One child view: the view of a document object (a module, a wire).
class IPresentedChild
{
public:
    virtual ~IPresentedChild() = default;
    // The presenter of the view the child belongs to.
    virtual IPresenter* presenter() = 0;
    // 0 input, 1 output; -1 when the child shows no pin of that id.
    virtual int pinDirection(int /*pinId*/) const { return -1; }
    virtual void initializeGui() {}
    // The module's CPU history changed; null when its meter was switched off.
    virtual void setCpuMeterMode(const CpuHistory* /*history*/) {}
    virtual void setStatusText(const std::string& /*text*/) {}
    // A block of the inspected pin's samples; a child that shows none lets it go.
    virtual void addCpuSamples(std::unique_ptr<std::vector<float>> /*samples*/) {}
};

class IPresentedView
{
public:
    virtual ~IPresentedView() = default;
    // 128 panel, 256 structure.
    virtual int viewType() const = 0;
    // Rebuilds every child from the container's view model, entering each in
    // `children` under its object's handle.
    virtual void refresh(const Json::Value& model, std::map<int32_t, IPresentedChild*>& children) = 0;
    virtual void setChildBounds(int32_t handle, const RectF& bounds) = 0;
    virtual void setLineNodes(int32_t handle, const std::vector<DocPointF>& nodes) = 0;
    virtual void setChildSelected(int32_t handle, bool selected) = 0;
    virtual void removeChild(int32_t handle) = 0;
    virtual void setLineHighlight(int32_t handle, int flags) = 0;
    virtual void sendToModuleGui(void* message) = 0;
    virtual void closeNativeDialog() = 0;
    virtual void unload() = 0;
    // Re-reads every wire's end points.
    virtual void updateConnectors() = 0;
    // The container's centre and zoom changed: a top view shows them, unless it
    // is updating its scroll bars itself.
    virtual void showCentreAndZoom(DocPointF /*centre*/, float /*zoom*/) {}

    // What the module picker, one of the view's children, asks of it.
    // Removes the open picker: the view takes its rectangle, deletes it and
    // invalidates that rectangle. The picker is gone when this returns.
    virtual void closeModulePicker() = 0;
    // Asks for a redraw of a rectangle of view coordinates.
    virtual void invalidateViewRect(const RectF& rect) = 0;
    // The presenter the view owns; null while it has none.
    virtual IPresenter* viewPresenter() = 0;
};
} // namespace WB2
