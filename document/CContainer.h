#pragma once
// A module that holds a sub-patch: an ordered list of document objects (modules
// first, wires after them), the view state of its panel and structure views,
// its two I/O modules and, for the top container and containers holding a patch
// automator, its own patch manager.

#include "document/CUG_with_patches.h"

#include <list>
#include <vector>

class CLine2;
class CWirebenchDocBase;

class CContainer : public CUG_with_patches
{
public:
    explicit CContainer(Module_Info* type);
    ~CContainer() override;

    // CDocOb / CUG
    void RegisterHandles() override;
    void Initialise(bool loading) override;
    void GetIoNeeds(int& bits) override;
    CWirebenchDocBase* GetDocument() override;
    DocRect GetViewLocation(int viewType) override;
    void SetViewLocation(int viewType, const DocRect& location) override;
    void SetParent(CContainer* container) override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    void Move(int viewType, int dx, int dy) override;
    bool IsUnlocked() override { return !locked_; }
    void RefreshModuleInfo() override;
    IPatchManager* GetPatchManager() override;
    bool IsRackModule() override { return rackModule_; }
    void OnConnectionChanged(CLine2* wire) override;
    void OnTreeEvent(int event) override;

    // The child list.
    const std::list<CDocOb*>& GetChildren() const { return children_; }
    // A wire goes to the end, anything else to the front. Sets no parent.
    void AddChild(CDocOb* object);
    CDocOb* InsertChildBefore(CDocOb* existing, CDocOb* object);
    // Parent, child list, registration, notification 17.
    void AdoptChild(CDocOb* object);
    // Notifies, detaches the object's listeners and unlinks it; null when it is not a child.
    CDocOb* RemoveChild(CDocOb* object);
    bool IsChild(const CDocOb* object) const;

    // Wires. Null when a pin is missing or its module is not a child of this container.
    CLine2* AddLine(IPlug* a, IPlug* b, int handle);
    CLine2* AddLineAsIs(IPlug* from, IPlug* to);

    // Selection.
    void GetSelection(std::list<CDocOb*>& selection) const;
    void SelectAll();
    void SetAllSelected(bool selected, CDocOb* except = nullptr);
    void MoveSelection(int viewType, int dx, int dy);
    bool DeleteSelectedObjects();
    void AlignSelection(int viewType, DocPoint point, CDocOb* excluded);

    // The input (first) or output I/O module, made when missing.
    CUG* GetIoModule(bool first);
    bool HasPolyphonySource() const;
    bool HasPatchAutomator() const;

    // View state.
    DocPointF GetViewCenter(int viewType) const;
    void SetViewCenter(int viewType, DocPointF centre);
    float GetViewZoom(int viewType) const;
    DocRect GetPanelRect() const { return panelRect_; }
    void SetPanelRect(const DocRect& rect) { panelRect_ = rect; }
    DocPoint GetPanelOffset() const { return panelOffset_; }
    void SetPanelOffset(DocPoint offset) { panelOffset_ = offset; }
    bool ShowsControls(int viewType);
    void ClearDraggingLine();
    int viewOpenFlags = 0;

    bool IsLocked() const { return locked_; }
    void SetLocked(bool locked);
    IPatchManager* GetOwnPatchManager() const { return patchManager_; }

    // Set on the master container only.
    void SetDocument(CWirebenchDocBase* document) { document_ = document; }

    // Prefab export of the selection; the clipboard issue fills it.
    virtual void OnEditToPrefab() {}

    // Structure offsets of new I/O modules (input side, output side).
    static constexpr int ioModuleOffsetX1 = 2984;
    static constexpr int ioModuleOffsetX2 = 4984;
    static constexpr int ioModuleOffsetY = 3984;

    struct DraggingLine
    {
        int fromModule = -1;
        int fromPin = -1;
        int toModule = -1;
        int toPin = -1;
    };
    const DraggingLine& GetDraggingLine() const { return draggingLine_; }

protected:
    CWirebenchDocBase* document_ = nullptr;
    DocRect panelRect_{3732, 3732, 4212, 4212};
    DocRect panelWndPosition_;
    DocPoint panelOffset_{-99999, -99999};
    DocPoint panelScroll_;
    DocPoint structScroll_;
    DocRect panelLocation_{30, 30, 530, 330};
    DocRect structLocation_{0, 0, 500, 400};
    DocPointF panelCentre_{3984.0f, 3984.0f};
    DocPointF structCentre_{3984.0f, 3984.0f};
    float panelZoom_ = 1.0f;
    float structZoom_ = 1.0f;
    std::list<CDocOb*> children_;
    bool locked_ = false;
    bool rackModule_ = false;
    bool showControlsOnPanelLegacy_ = false;
    IPatchManager* patchManager_ = nullptr;
    bool initialising_ = false;
    DraggingLine draggingLine_;
};

CContainer* CreateContainer(Module_Info* type);
