#pragma once
// A module that holds a sub-patch: an ordered list of document objects (modules
// first, wires after them), the view state of its panel and structure views,
// its two I/O modules and, for the top container and containers holding a patch
// automator, its own patch manager.

#include "document/CContainerChildren.h"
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

    // DSP description (DspDescription.cpp): the container's module element with
    // its contents; in mode 6 only its modules' controller descriptions.
    TiXmlElement* ExportDspXml(TiXmlElement* parent, int mode) override;
    // "Modules", "Lines" and the patch manager's element under the container's element.
    void ExportDspContents(TiXmlElement* element, int mode);

    // JSON: the container as a module of its parent's view, the inside of it,
    // and the model of one of its own views.
    void ExportJson(Json::Value& value, int saveMode) override;
    void ExportContentsJson(Json::Value& value, int saveMode);
    void ExportViewJson(Json::Value& value, int saveMode);

    // The nearest container from `start` outwards that directly holds a
    // polyphony source; the outermost one when none does.
    static CContainer* FindVoiceContainer(CContainer* start);

    // The child list.
    const std::list<CDocOb*>& GetChildren() const { return children_.list(); }
    // A wire goes to the end, anything else to the front. Sets no parent.
    void AddChild(CDocOb* object);
    CDocOb* InsertChildBefore(CDocOb* existing, CDocOb* object);
    // Parent, child list, registration, notification 17.
    void AdoptChild(CDocOb* object);
    // Notifies, detaches the object's listeners and unlinks it; null when it is not a child.
    CDocOb* RemoveChild(CDocOb* object);
    bool IsChild(const CDocOb* object) const { return children_.contains(object); }
    // A child tells its container that it became selected or highlighted.
    void NoteChildMarked(CDocOb* child) { children_.noteMarked(child); }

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

    // A module of the type id takes the module's place, its handle, wires,
    // settings and parameters (the document passes the module's own id to
    // rebuild it from the installed type); null when it cannot.
    virtual CUG* ReplaceModule(CUG* module, const std::wstring& typeId);

    // Editing (CContainerEditing.cpp). Structural edits ask for an engine
    // rebuild; the caller records the undo step, except where noted.
    // A module of the type at the point snapped to the view's grid (a negative
    // x: near the view's centre), registered under `handle` (negative: a new
    // one), selected alone. "*P=" and a file name inside the prefab folders
    // insert that prefab: the first pasted object comes back. Null, with a
    // message for the user, when nothing was inserted.
    CUG* AddModule(int viewType, const std::wstring& typeId, int32_t handle, DocPoint point);
    // Reads a prefab or project file and pastes it; the first pasted object, or null.
    CDocOb* InsertPrefab(int viewType, const std::wstring& fileName, DocPoint point);
    // Deletes the selection; records "Delete" when anything went. True when anything went.
    bool DeleteSelection();
    // Copies the selection to the clipboard and deletes it, recording nothing.
    // True when anything was deleted.
    bool CutSelection();
    void MoveToBack(CDocOb* object);
    void MoveSelectionToBack();
    void MoveSelectionToFront();
    void OffsetAllObjects(int viewType, DocPoint offset);
    // Deletes the wire and keeps its other end as the dragging wire's start.
    void PickUpLine(int32_t wireHandle, int end);
    void OnMenuCommand(int viewType, int command, int x, int y = -1) override;
    // Gives the container its own patch manager, or drops it, as its content asks.
    void UpdatePatchManager();
    bool HasPatchAutomatorInChain() const;
    bool IgnoresProgramChange() const;
    int32_t GetPluginUniqueId(bool fromProcessorId) override;
    void EnsurePatchManagers() override;
    void ConvertLegacy(int formatNumber) override;

    // Programs and preset files (CContainerPresets.cpp). They work on the patch manager in effect,
    // except that selecting and naming the current program needs an own manager.
    void DoHostCommand(int command) override;
    void CopyPatch(int32_t first, int32_t last) override;
    int32_t GetCurrentProgram() override;
    void SetCurrentProgram(int32_t program) override;
    void SetProgramName(const std::wstring& name) override;
    std::wstring GetProgramName() override;
    std::wstring GetProgramNameAt(int32_t program) override;
    // By extension: one preset goes to ".xmlpreset", ".vstpreset" or ".aupreset" (any other
    // extension writes nothing), a bank to any file but those two binary kinds. A failed write is
    // shown with the system's reason, and so is a bank given a one-preset binary extension or one
    // preset given ".xmlbank" (nothing is written then).
    void SavePresetFile(const std::string& path, bool isPreset, int32_t program) override;
    // Files that cannot be read or parsed change nothing.
    void LoadPresetFile(const std::string& path, bool isPreset) override;
    // Asks for a file and saves the current values of the parameters inside this container.
    void SaveSubPreset();
    // Asks for a sub-preset and reads it into the parameters inside this container, matched by
    // handle, or else by name and datatype.
    void LoadSubPreset(bool matchByHandle);
    // "File open error (<reason>) : <path>".
    void ReportFileError(int errorNumber, const std::string& path);

    // Copy, paste and prefabs (CopyPaste.cpp).
    // False, with a message, when an I/O module is selected.
    bool CopySelection();
    // Pastes a selection document (null: the clipboard) into this container at
    // the position of the view ((-1, -1): near the copied place, inside the
    // visible area). The first pasted object, or null when nothing was pasted.
    CDocOb* PasteXml(DocPoint position, int viewType, const tinyxml2::XMLDocument* document);
    // Asks for a file name and saves the selection as a prefab.
    void OnEditToPrefab();
    // "myprefab.wirebenchprefab", or the title of the first child container.
    std::wstring DefaultPrefabName() const;
    // Saves the selection as a prefab file; false (with a message) when it cannot.
    bool SaveSelectionAsPrefab(const std::wstring& path);

    // Containerise.cpp. The new container holding the selection, or null; records "Containerize".
    CContainer* ContainerizeSelection();
    // Dissolves this container into its parent; the caller records the undo step.
    void UnContainerize();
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
    // Stores the zoom of the panel (128) or the structure view; notifies 74.
    void SetViewZoom(int viewType, float zoom);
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
    ChildList children_;
    bool locked_ = false;
    bool rackModule_ = false;
    bool showControlsOnPanelLegacy_ = false;
    std::wstring skin_ = L"default3";
    IPatchManager* patchManager_ = nullptr;
    bool initialising_ = false;
    DraggingLine draggingLine_;
};

CContainer* CreateContainer(Module_Info* type);

// Notifies the object's listeners, then each enclosing container's in turn,
// stopping after the first that owns a patch manager.
void NotifyUpToPatchManager(CDocOb* object, int code, void* data);

// The program's own clipboard: one selection document for the whole run.
tinyxml2::XMLDocument& clipboardDocument();

// Removes the ten characters that file names may not hold.
std::string stripFileNameChars(const std::string& text);
