#pragma once
// The part of a presenter shared by the top-level one and the one of a nested
// container: connecting pins, bend points, rectangles, pins, the patch
// manager, and the notifications every presenter handles. Objects are always
// found by handle through the document's handle map, so a presenter without a
// view (the command line's) works the same; every call into the view is made
// only while a view is attached. Main thread only.

#include "document/CWirebenchDocBase.h"
#include "document/Notifier.h"
#include "editing/IPresenter.h"

#include <cstdint>

class ApplicationBase;
class CContainer;
class CDocOb;
class CommandMgr;

// The object of that handle in the document when it is a T, else null.
template <class T> T* FindInDocument(CWirebenchDocBase* document, int32_t handle)
{
    return document ? dynamic_cast<T*>(document->GetHandles().Find(handle)) : nullptr;
}

class MfcDocPresenterBase : public WB2::IPresenter, public Notifiable
{
public:
    explicit MfcDocPresenterBase(CContainer* container);
    ~MfcDocPresenterBase() override;
    MfcDocPresenterBase(const MfcDocPresenterBase&) = delete;
    MfcDocPresenterBase& operator=(const MfcDocPresenterBase&) = delete;

    void SetView(WB2::IPresentedView* view) override { view_ = view; }
    int GetSnapGridSize() override;
    bool CanConnect(int kind, int32_t fromModule, int fromPin, int32_t toModule, int toPin) override;
    bool AddConnector(int32_t fromModule, int fromPin, int32_t toModule, int toPin, bool flag) override;
    void HighlightPin(int32_t module, int pinIndex, int flags) override;
    void MoveLineNode(int32_t line, int index, DocPointF point) override;
    void InsertNode(int32_t line, int position, DocPointF point) override;
    void SetObjectRect(int32_t handle, const WB2::RectF& rect) override;
    WB2::RectF GetObjectRect(int32_t handle) override;
    void NotifyViewActivated() override;
    IPatchManager* GetPatchManager() override;
    int32_t NewViewOnlyHandle() override;
    int32_t ReservedQuery(int32_t, int32_t) override { return -1; }
    void SendToModuleGui(void* message) override;
    void ReservedAction() override {}
    void OnPrefabName(const std::string&) override {}
    void SetInspectedPin(int32_t module, int pinIndex) override;
    void ShowFeedbackPath(const std::vector<int32_t>& moduleHandles) override;
    void ClearModulePathHighlight() override;
    ModulePicker* CreateModulePicker(WB2::IPresentedView* view) override;
    bool LayoutWriteBack() override { return layoutWriteBack_; }
    // On by default; off for a presenter whose view is only drawn.
    void SetLayoutWriteBack(bool allowed) { layoutWriteBack_ = allowed; }

    void OnNotify(Notifier* from, int code, void* data) override;

    CContainer* GetContainer() const { return container_; }
    WB2::IPresentedView* GetView() const { return view_; }
    // The view type this presenter edits in: 128 panel, 256 structure.
    virtual int ViewType() const;

    // Coordinates from a view that editing accepts: finite and of a sane size.
    static bool IsUsableCoordinate(float value);
    static bool IsUsablePoint(DocPointF point) { return IsUsableCoordinate(point.x) && IsUsableCoordinate(point.y); }
    static constexpr float coordinateLimit = 1.0e7f;

protected:
    CWirebenchDocBase* Document() const;
    ApplicationBase* Application() const;
    CommandMgr* History() const;
    template <class T> T* Find(int32_t handle) const { return FindInDocument<T>(Document(), handle); }
    // A rectangle or bend points changed: the view moves that child.
    void UpdateChildRect(CDocOb* object);
    // Forgets the container, which is going away.
    void ReleaseContainer();

    CContainer* container_;
    WB2::IPresentedView* view_ = nullptr;
    bool layoutWriteBack_ = true;
};
