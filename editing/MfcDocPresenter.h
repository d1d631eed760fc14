#pragma once
// The presenter of a top-level view: one container shown as a panel (128) or
// as a structure (256). Notifications that cannot be applied to one child view
// mark the view for a full rebuild, which a 50 ms timer carries out at most
// once per tick. The command line builds one without a view to edit a
// container. Main thread only.

#include "core/TimerService.h"
#include "editing/ContextMenuEntry.h"
#include "editing/MfcDocPresenterBase.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class MfcDocPresenter : public MfcDocPresenterBase, public gmpi::TimerClient
{
public:
    using ContainerGone = std::function<void(CContainer*)>;

    // Stamps the document's selected view with the container and view type.
    MfcDocPresenter(CContainer* container, int viewType, ContainerGone containerGone = {});
    ~MfcDocPresenter() override;

    void SetView(WB2::IPresentedView* view) override;
    void RequestRefresh() override { refreshNeeded_ = true; }
    void RefreshView() override;
    bool IsEditable() override;
    WB2::IPresenter* CreateSubPresenter(int32_t containerHandle) override;
    void SetViewLocation(const DocRect& location) override;
    DocPointF GetViewCenter() override;
    void SetViewCenter(DocPointF centre) override;
    void SetViewZoom(float zoom) override;
    void SetViewCenterAndZoom(DocPointF centre, float zoom) override;
    float GetViewZoom() override;
    WB2::IPresentedChild* FindChildView(int32_t handle) override;
    void InitializeModuleGuis() override;
    void OnObjectClicked(int32_t handle, int32_t modifierFlags) override;
    void SelectObject(int32_t handle) override;
    // The entries of ContextMenuEntries, each with a callback of its own.
    void populateContextMenu(gmpi::api::IContextItemSink* sink, DocPointF point, int32_t handle, int32_t part) override;
    int32_t AddModule(const std::wstring& typeId, DocPointF point) override;
    bool AddPatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin, int colour, bool atFront) override;
    void RemovePatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin) override;
    // Why the last AddPatchCable answered false; empty after one that succeeded.
    const std::string& PatchCableRefusal() const { return patchCableRefusal_; }
    void DragSelection(DocPointF offset) override;
    void NotDragging() override;
    void ResizeObject(int32_t handle, int horizontalEdge, int verticalEdge, DocPointF delta) override;
    int32_t EditCommand(int code, int32_t handle) override;

    void OnNotify(Notifier* from, int code, void* data) override;
    bool onTimer() override;

    int ViewType() const override { return viewType_; }
    // What a wire menu's entry (ids 1 to 6) does to the wire; always 0.
    int32_t onContextMenuLine(int32_t wireHandle, int32_t part, int32_t id);

    // Forgets the container and the view for good: no notification or tick reaches the view again
    // (a view left in an unknown state by a fault in its drawing).
    void StopListening();

    bool IsRefreshNeeded() const { return refreshNeeded_; }
    bool IsDragging() const { return dragging_; }

private:
    // One end of a patch cable: its direction and the patch manager of its view.
    struct CableEnd
    {
        int direction = -1;
        IPatchManager* manager = nullptr;
        const char* refusal = ""; // why the end cannot take a cable
    };
    bool ResolveCableEnd(int32_t module, int pin, CableEnd& end);
    bool refusePatchCable(std::string reason)
    {
        patchCableRefusal_ = std::move(reason);
        return false;
    }
    // The manager whose cable list holds cables between the two ends.
    IPatchManager* CableManager(const CableEnd& from, const CableEnd& to);
    // The right-click menu for what was hit at the point (view coordinates): a
    // wire (part: the index of the bend point hit, or negative), a module, or
    // the background (a negative handle).
    std::vector<ContextMenuEntry> ContextMenuEntries(DocPointF point, int32_t handle, int32_t part);
    // What a chosen menu entry runs, only while this presenter and its container last.
    std::function<void(int32_t)> MenuAction(std::function<void(MfcDocPresenter&, int32_t)> action);
    // A menu command to the module of that handle, when it is still there.
    std::function<void(int32_t)> ModuleCommand(int32_t handle, int menuCommand);
    void AppendSkinEntries(std::vector<ContextMenuEntry>& entries, int32_t grayed);
    void OnSkinChosen(int32_t id);
    void PasteAt(DocPointF point);
    void MuteFromMenu(int32_t handle);
    void UncontainerizeFromMenu(int32_t handle);
    bool DocumentSkinFolderExists() const;
    void ShowDocumentSkinFolder() const;

    void RecordInsertModule(const std::wstring& typeId, CUG* module, DocPoint point);

    std::map<int32_t, WB2::IPresentedChild*> childViews_;
    bool refreshNeeded_ = true;
    int viewType_;
    bool dragging_ = false;
    std::string patchCableRefusal_;
    DocPoint dragOffset_;
    ContainerGone containerGone_;
    // Menus hold a weak reference: an entry chosen after the presenter went does nothing.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
