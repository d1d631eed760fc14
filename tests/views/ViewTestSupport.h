#pragma once
// Fixtures of the view tests: a view root with a chosen view type, a presenter
// and a parameter host that record what they are asked, module views over a
// registered test module type, and a GMPI GUI written from the interface
// tables that records what its host tells it.

#include "core/IGuiHost2.h"
#include "document/IPatchManager.h"
#include "editing/IPresenter.h"
#include "interfaces/GmpiGuiApi.h"
#include "support/TempFolder.h"
#include "views/ModuleView.h"
#include "views/ViewBase.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace viewtest
{
// "WBT View Module": GUI pins 0 int in, 1 float out, 2 int in (auto-duplicating);
// patch points on pins 0 (10,10 r 5) and 1 (30,10 r 5). Its GUI is a RecordingGui.
extern const wchar_t* const testModuleId;
// "WBT View Module NoGui": the same pins without a GUI factory.
extern const wchar_t* const plainModuleId;
void registerTestModules();

struct PinCall
{
    int32_t pin;
    int32_t voice;
    std::string bytes;
};

// A GUI of the newer API: an editor, input client and drawing client on one object.
class RecordingGui final : public gmpi::api::IEditor, public gmpi::api::IInputClient, public gmpi::api::IDrawingClient
{
public:
    RecordingGui();
    ~RecordingGui();
    static int liveCount();

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount; }
    int32_t release() override;

    int32_t setHost(gmpi::api::IUnknown* host) override;
    int32_t initialize() override { return 0; }
    int32_t setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data) override;
    int32_t notifyPin(int32_t pinIndex, int32_t) override;

    int32_t attach(gmpi::api::IUnknown*) override { return 0; }
    int32_t setHover(bool over) override;
    int32_t hitTest(gmpi::api::Point, int32_t) override { return hitAnswer; }
    int32_t onPointerDown(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerMove(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerUp(gmpi::api::Point, int32_t) override { return 0; }
    int32_t onMouseWheel(gmpi::api::Point, int32_t, int32_t) override { return 0; }
    int32_t populateContextMenu(gmpi::api::Point, gmpi::api::IUnknown*) override { return 0; }
    int32_t onKeyPress(wchar_t) override { return -1; }

    int32_t open(gmpi::api::IUnknown*) override { return 0; }
    int32_t measure(const gmpi::api::Size* available, gmpi::api::Size* desired) override;
    int32_t arrange(const gmpi::api::Rect*) override { return 0; }
    int32_t render(gmpi::api::IUnknown*) override { return 0; }
    int32_t getClipArea(gmpi::api::Rect*) override { return 0; }

    gmpi::api::IEditorHost* host = nullptr;
    std::vector<PinCall> pins;
    int notifications = 0;
    std::vector<std::string> pointer;
    int32_t hitAnswer = 0;
    int32_t pressAnswer = 0;
    // Sends every value it is given back to its host, as a GUI that mirrors its input does.
    bool echo = false;
    // How deeply setPin calls nested inside each other, at most.
    int nesting = 0;
    int deepestNesting = 0;
    int32_t refCount = 1;
};

// The presenter as the view asks it.
class RecordingPresenter final : public WB2::IPresenter
{
public:
    void SetView(WB2::IPresentedView*) override {}
    void RequestRefresh() override { ++refreshes; }
    void RefreshView() override {}
    bool IsEditable() override { return editable; }
    WB2::IPresenter* CreateSubPresenter(int32_t) override { return nullptr; }
    void SetViewLocation(const DocRect&) override {}
    DocPointF GetViewCenter() override { return {}; }
    void SetViewCenter(DocPointF) override {}
    void SetViewZoom(float) override {}
    void SetViewCenterAndZoom(DocPointF, float) override {}
    float GetViewZoom() override { return 1.0f; }
    int GetSnapGridSize() override { return grid; }
    // From `children`, which a test hands to the view's refresh.
    WB2::IPresentedChild* FindChildView(int32_t handle) override
    {
        const auto found = children.find(handle);
        return found == children.end() ? nullptr : found->second;
    }
    void InitializeModuleGuis() override {}
    ModulePicker* CreateModulePicker(WB2::IPresentedView*) override { return nullptr; }
    void OnObjectClicked(int32_t handle, int32_t flags) override { clicks.push_back({handle, flags}); }
    void SelectObject(int32_t handle) override { selected.push_back(handle); }
    void populateContextMenu(gmpi::api::IContextItemSink*, DocPointF, int32_t handle, int32_t part) override
    {
        menuRequests.push_back({handle, part});
    }
    int32_t AddModule(const std::wstring& typeId, DocPointF) override
    {
        addedModules.push_back(typeId);
        return -1;
    }
    bool CanConnect(int kind, int32_t fromModule, int fromPin, int32_t toModule, int toPin) override;
    bool AddConnector(int32_t, int, int32_t, int, bool) override { return false; }
    void HighlightPin(int32_t, int, int) override {}
    bool AddPatchCable(int32_t, int, int32_t, int, int, bool) override { return false; }
    void RemovePatchCable(int32_t, int, int32_t, int) override {}
    void DragSelection(DocPointF offset) override { drags.push_back(offset); }
    void NotDragging() override {}
    void ResizeObject(int32_t handle, int column, int row, DocPointF delta) override
    {
        resizes.push_back({handle, column, row, delta});
    }
    int32_t EditCommand(int, int32_t) override { return 0; }
    void SetObjectRect(int32_t handle, const WB2::RectF& rect) override { storedRects.push_back({handle, rect}); }
    void InsertNode(int32_t line, int position, DocPointF) override { insertedNodes.push_back({line, position}); }
    void MoveLineNode(int32_t, int, DocPointF point) override { movedNodes.push_back(point); }
    void NotifyViewActivated() override {}
    IPatchManager* GetPatchManager() override { return patchManager; }
    int32_t NewViewOnlyHandle() override { return nextHandle--; }
    int32_t ReservedQuery(int32_t, int32_t) override { return 0; }
    void SendToModuleGui(void*) override {}
    void ReservedAction() override {}
    void OnPrefabName(const std::string&) override {}
    void SetInspectedPin(int32_t, int) override {}
    void ShowFeedbackPath(const std::vector<int32_t>& handles) override { feedbackPaths.push_back(handles); }
    void ClearModulePathHighlight() override {}

    struct Resize
    {
        int32_t handle;
        int column;
        int row;
        DocPointF delta;
    };
    bool editable = true;
    int grid = 1;
    int32_t nextHandle = -100;
    WB2::ChildMap children;
    std::vector<DocPointF> drags;
    std::vector<std::pair<int32_t, WB2::RectF>> storedRects;
    std::vector<std::pair<int32_t, int>> insertedNodes;
    std::vector<DocPointF> movedNodes;
    std::vector<Resize> resizes;
    std::vector<int32_t> selected;
    std::vector<std::wstring> addedModules;
    std::vector<std::pair<int32_t, int32_t>> menuRequests;
    std::vector<std::vector<int32_t>> feedbackPaths;
    int refreshes = 0;
    std::vector<std::pair<int32_t, int32_t>> clicks;
    std::vector<std::vector<int32_t>> connectQuestions;
    IPatchManager* patchManager = nullptr;
};

// A view root of a chosen type with a drawing, input and dialog host of the test's choosing.
class TestView final : public WB2::ViewBase
{
public:
    explicit TestView(int viewType = 128);

    int getViewType() override { return viewType_; }
    std::string getSkinName() override { return "dark"; }
    int32_t startCableDrag(WB2::ModuleView* from, int32_t pinId, WB2::Point fromPoint, WB2::Point toPoint) override;

    // The front panel's children.
    void buildModules(const Json::Value& model, WB2::ChildMap& map) override { buildPanelModules(model, map); }

    void setTransform(const WB2::Matrix3x2& transform) { setViewTransform(transform); }
    void onPatchCablesChanged(const char* bytes, int32_t length) override
    {
        patchCableLists.emplace_back(bytes, static_cast<std::size_t>(length));
    }

    struct CableDrag
    {
        WB2::ModuleView* from;
        int32_t pin;
        WB2::Point fromPoint;
        WB2::Point toPoint;
    };
    std::vector<CableDrag> cableDrags;
    std::vector<std::string> patchCableLists;
    RecordingPresenter* recorder = nullptr;

private:
    int viewType_;
};

// A module view of the tests: desired size is the available size, nothing drawn.
class TestModuleView final : public WB2::ModuleView
{
public:
    using ModuleView::ModuleView;
    WB2::Size measure(WB2::Size available) override
    {
        ++measures;
        return desired.width > 0.0f ? desired : available;
    }
    void render(gmpi::drawing::api::IDeviceContext*) override {}
    bool isRackModule() override { return false; }
    RecordingGui* gui() const;

    int measures = 0;
    WB2::Size desired;
};

// A module view of the test type at a panel rectangle, with its GUI attached and the GUI rectangle set.
std::unique_ptr<TestModuleView> makeModuleView(TestView& view, int32_t handle, WB2::Rect rect,
                                               const wchar_t* typeId = testModuleId);

// The parameter host of a patch manager, recording field changes.
class RecordingParameterHost final : public IGuiHost2, public IPatchManager
{
public:
    int32_t addObserver(gmpi::api::IParameterObserver*) override { return 0; }
    int32_t removeObserver(gmpi::api::IParameterObserver*) override { return 0; }
    FieldData getParameterField(int32_t, int32_t, int32_t) override { return {}; }
    void setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                           int32_t voice) override;
    void reportVoiceFields(gmpi::api::IParameterObserver*, int32_t, int32_t) override {}
    // Recorded as "handle id bytes".
    int32_t sendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size, const void* bytes) override;
    int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) override
    {
        return moduleHandle * 1000 + parameterId;
    }
    int32_t getParameterModuleAndId(int32_t, int32_t&, int32_t&) override { return -1; }
    // The prefix and the name, when a prefix is set and it fits; else -1.
    int32_t resolveFilename(const wchar_t* name, int32_t bufferSize, wchar_t* buffer) override;
    int32_t getModuleController(int32_t, gmpi::IMpUnknown**) override { return -1; }
    int32_t serviceHostQueues() override { return 0; }

    IPatchParameter* CreateModuleParameter(CUG*, const ParameterDescription&) override { return nullptr; }
    IPatchParameter* GetHostControlParameter(int, bool, CUG*, const std::wstring&) override { return nullptr; }
    IPatchParameter* GetModuleParameter(CUG*, int) override { return nullptr; }
    void RemoveModuleParameters(CUG*, int) override {}
    void RegisterParameterHandles(HandleRegistry&, bool) override {}
    void SetContainer(CContainer*) override {}
    void Export(tinyxml2::XMLElement*, int) override {}
    void Import(const tinyxml2::XMLElement*, int, PendingParameterModules&) override {}
    void ResolveParameterModules(const DocHandleMap&, const PendingParameterModules&) override {}
    IGuiHost2* GetGuiHost() override { return this; }

    struct FieldSet
    {
        int32_t handle;
        int32_t field;
        int32_t voice;
        std::string bytes;
    };
    std::vector<FieldSet> sets;
    std::vector<std::string> messages;
    std::wstring resolvedPrefix;
    std::vector<std::wstring> resolved;
};

// A temporary skins folder holding skins/dark/knob.png ("png"), the editor's
// resource manager pointed at it while the object lives.
class KnobSkinFolder
{
public:
    KnobSkinFolder();
    ~KnobSkinFolder();
    std::filesystem::path knob() const { return temp_.path() / "skins/dark/knob.png"; }

private:
    wbtest::TempFolder temp_;
    std::wstring saved_;
};
} // namespace viewtest
