#pragma once
// A module that holds a sub-patch: an ordered list of document objects (modules
// first, wires after them), the view state of its panel and structure views,
// its two I/O modules and, for the top container and containers holding a patch
// automator, its own patch manager.

#include "document/CUG_with_patches.h"

#include <list>
#include <string>
#include <vector>

class CLine2;
class CWirebenchDocBase;
namespace tinyxml2
{
class XMLDocument;
}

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
    void ResetViewState() override;

    // Project-file element: the module part, the patch manager, every object
    // inside, the view state and the skin.
    void ExportXml(tinyxml2::XMLElement* element, int saveMode) override;
    void ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode) override;
    // The children of a container element (or of an older document element that
    // holds "modules" and "lines" directly). Objects and wires a file gets wrong
    // are dropped; the rest is read.
    void ReadContents(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode);
    void WriteViewState(tinyxml2::XMLElement* element);
    void ReadViewState(const tinyxml2::XMLElement* element);

    // JSON: the container as a module of its parent's view, the inside of it,
    // and the model of one of its own views.
    void ExportJson(Json::Value& value, int saveMode) override;
    void ExportContentsJson(Json::Value& value, int saveMode);
    void ExportViewJson(Json::Value& value, int saveMode);

    // The nearest container from `start` outwards that directly holds a
    // polyphony source; the outermost one when none does.
    static CContainer* FindVoiceContainer(CContainer* start);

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

    // Rebuilds a module from the installed type of the id; null when it cannot.
    // Until modules take one another over (container editing), the module
    // adopts the installed type in place.
    virtual CUG* ReplaceModule(CUG* module, const std::wstring& typeId);
    // Asks the document to open every view recorded as open, here and below.
    void ReopenViews();
    // The selection document of this container (the copy root): "Document" with
    // the patch manager, "modules", "lines" and, for prefabs, "PluginList".
    void SelectionToXml(tinyxml2::XMLDocument& document, bool withModuleList);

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

    // The skin by name (the skin manager of the views maps names to skins).
    const std::wstring& GetSkin() const { return skin_; }
    void SetSkin(const std::wstring& name) { skin_ = name; }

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
    std::wstring skin_ = L"default3";
    IPatchManager* patchManager_ = nullptr;
    bool initialising_ = false;
    DraggingLine draggingLine_;
};

CContainer* CreateContainer(Module_Info* type);
