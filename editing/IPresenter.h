#pragma once
// The operations a view asks of its presenter. The view never changes the
// document itself: the presenter changes its container at once, records the
// undo step, and keeps the view in step through the container's notifications.

#include "document/DocTypes.h"
#include "editing/IPresentedView.h"

#include <cstdint>
#include <string>
#include <vector>

class IPatchManager;
class ModulePicker;
namespace gmpi::api
{
class IContextItemSink;
}

namespace WB2
{
class IPresenter
{
public:
    virtual ~IPresenter() = default;

    virtual void SetView(IPresentedView* view) = 0;
    virtual void RequestRefresh() = 0;
    virtual void RefreshView() = 0;
    virtual bool IsEditable() = 0;
    // A presenter for a nested container drawn inside this view; the caller owns it.
    virtual IPresenter* CreateSubPresenter(int32_t containerHandle) = 0;
    virtual void SetViewLocation(const DocRect& location) = 0;
    virtual DocPointF GetViewCenter() = 0;
    virtual void SetViewCenter(DocPointF centre) = 0;
    virtual void SetViewZoom(float zoom) = 0;
    virtual void SetViewCenterAndZoom(DocPointF centre, float zoom) = 0;
    virtual float GetViewZoom() = 0;
    virtual int GetSnapGridSize() = 0;
    virtual IPresentedChild* FindChildView(int32_t handle) = 0;
    virtual void InitializeModuleGuis() = 0;
    virtual void OnObjectClicked(int32_t handle, int32_t modifierFlags) = 0;
    virtual void SelectObject(int32_t handle) = 0;
    // Adds the right-click menu for what was hit at the point (view
    // coordinates) to the sink: a wire (part: the index of the bend point hit,
    // or negative), a module, or the background (a negative handle).
    virtual void populateContextMenu(gmpi::api::IContextItemSink* sink, DocPointF point, int32_t handle,
                                     int32_t part) = 0;
    // The new module's handle, or -1 when nothing was inserted.
    virtual int32_t AddModule(const std::wstring& typeId, DocPointF point) = 0;
    // Kind 0: a patch cable between two module views; any other: a wire.
    virtual bool CanConnect(int kind, int32_t fromModule, int fromPin, int32_t toModule, int toPin) = 0;
    virtual bool AddConnector(int32_t fromModule, int fromPin, int32_t toModule, int toPin, bool flag) = 0;
    virtual void HighlightPin(int32_t module, int pinIndex, int flags) = 0;
    virtual bool AddPatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin, int colour,
                               bool atFront) = 0;
    virtual void RemovePatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin) = 0;
    virtual void DragSelection(DocPointF offset) = 0;
    virtual void NotDragging() = 0;
    virtual void MoveLineNode(int32_t line, int index, DocPointF point) = 0;
    virtual void InsertNode(int32_t line, int position, DocPointF point) = 0;
    virtual void ResizeObject(int32_t handle, int horizontalEdge, int verticalEdge, DocPointF delta) = 0;
    virtual void SetObjectRect(int32_t /*handle*/, const RectF& /*rect*/) {}
    virtual RectF GetObjectRect(int32_t /*handle*/) { return {}; }
    virtual int32_t EditCommand(int code, int32_t handle) = 0;
    virtual void NotifyViewActivated() = 0;
    virtual IPatchManager* GetPatchManager() = 0;
    virtual int32_t NewViewOnlyHandle() = 0;
    virtual int32_t ReservedQuery(int32_t a, int32_t b) = 0;
    virtual void SendToModuleGui(void* message) = 0;
    virtual void ReservedAction() = 0;
    virtual void OnPrefabName(const std::string& name) = 0;
    virtual void SetInspectedPin(int32_t module, int pinIndex) = 0;
    virtual void ShowFeedbackPath(const std::vector<int32_t>& moduleHandles) = 0;
    virtual void ClearModulePathHighlight() = 0;
    // A new module picker for the view, which owns it; null while no view
    // library has installed a picker factory.
    virtual ModulePicker* CreateModulePicker(IPresentedView* view) = 0;
    // Whether a view's layout may write the rectangles it chose into the
    // document (SetObjectRect, ResizeObject). A presenter that only draws a
    // picture of the document turns it off, so drawing changes nothing.
    virtual bool LayoutWriteBack() { return true; }
};
} // namespace WB2

// The edit commands a view sends (EditCommand codes).
namespace editcmd
{
inline constexpr int deleteObjects = 0;
inline constexpr int selectAll = 1;
inline constexpr int undo = 2;
inline constexpr int redo = 3;
inline constexpr int cut = 4;
inline constexpr int copy = 5;
inline constexpr int paste = 6;
inline constexpr int toFront = 7;
inline constexpr int toBack = 8;
inline constexpr int lock = 9;
inline constexpr int containerise = 10;
inline constexpr int uncontainerise = 11;
inline constexpr int openStructure = 12;
inline constexpr int refresh = 13;
inline constexpr int unload = 14;
inline constexpr int saveAsPrefab = 15;
inline constexpr int pickUpByDestination = 16;
inline constexpr int pickUpBySource = 17;
inline constexpr int clearDraggingLine = 18;
} // namespace editcmd
