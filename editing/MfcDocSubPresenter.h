#pragma once
// The presenter of a nested container drawn inside another container's panel
// view. It forwards most view-level operations to the presenter of the
// enclosing view, and edits nothing of its own. Main thread only.

#include "editing/MfcDocPresenterBase.h"

class MfcDocPresenter;

class MfcDocSubPresenter : public MfcDocPresenterBase
{
public:
    // The container of that handle in the parent's document (none when the
    // handle names no container).
    MfcDocSubPresenter(MfcDocPresenter* parent, int32_t containerHandle);

    void RequestRefresh() override;
    void RefreshView() override {}
    bool IsEditable() override { return false; }
    WB2::IPresenter* CreateSubPresenter(int32_t containerHandle) override;
    void SetViewLocation(const DocRect&) override {}
    DocPointF GetViewCenter() override;
    void SetViewCenter(DocPointF centre) override;
    void SetViewZoom(float) override {}
    void SetViewCenterAndZoom(DocPointF centre, float) override { SetViewCenter(centre); }
    float GetViewZoom() override { return 1.0f; }
    WB2::IPresentedChild* FindChildView(int32_t handle) override;
    void InitializeModuleGuis() override {}
    void OnObjectClicked(int32_t, int32_t) override {}
    void SelectObject(int32_t handle) override;
    // The parent's menu, unchanged.
    void populateContextMenu(gmpi::api::IContextItemSink* sink, DocPointF point, int32_t handle, int32_t part) override;
    int32_t AddModule(const std::wstring&, DocPointF) override { return -1; }
    bool AddPatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin, int colour, bool atFront) override;
    void RemovePatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin) override;
    void DragSelection(DocPointF) override {}
    void NotDragging() override {}
    void ResizeObject(int32_t, int, int, DocPointF) override {}
    int32_t EditCommand(int, int32_t) override { return -1; }

    void OnNotify(Notifier* from, int code, void* data) override;
    int ViewType() const override;

private:
    MfcDocPresenter* parent_;
};
