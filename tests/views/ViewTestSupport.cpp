/*
 * Provides the recording doubles and module types that the view tests share. Each double notes the
 * calls made on it as values or short text and gives simple answers, some of which a test can set
 * beforehand. makeModuleView ties the parts together: it registers the types, builds and places a
 * module in a view, then creates its GUI. Registration and the count of live GUIs last for the
 * whole process, and the skin folder is swapped only for the lifetime of one object.
 */
#include "ViewTestSupport.h"

#include "moduledb/ModuleRegistration.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"

#include <algorithm>
#include <mutex>

namespace viewtest
{
namespace api = gmpi::api;

// Must match the plugin id in the XML below, since modules are found by this text.
const wchar_t* const testModuleId = L"WBT View Module";
const wchar_t* const plainModuleId = L"WBT View Module NoGui";

namespace
{
// A plain int, so the GUIs have to be created and destroyed on one thread.
int liveGuis = 0;

// The pins carry no ids, so tests address them by position: 0 int, 1 float, 2 int.
const char* const moduleXml = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WBT View Module" name="View Module" category="Debug" graphicsApi="GmpiGui">
    <GUI>
      <Pin name="In" datatype="int" />
      <Pin name="Out" datatype="float" direction="out" />
      <Pin name="More" datatype="int" autoDuplicate="true" />
    </GUI>
    <PatchPoints>
      <PatchPoint pinId="0" center="10,10" radius="5" />
      <PatchPoint pinId="1" center="30,10" radius="5" />
    </PatchPoints>
  </Plugin>
</PluginList>
)XML";

// Registered without a factory, so there is nothing to create a GUI from.
const char* const plainXml = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WBT View Module NoGui" name="View Module Without GUI" category="Debug">
    <GUI>
      <Pin name="In" datatype="int" />
    </GUI>
  </Plugin>
</PluginList>
)XML";

void* makeGui()
{
    return static_cast<api::IEditor*>(new RecordingGui());
}
} // namespace

void registerTestModules()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXmlAndFactory(2, moduleXml, makeGui);
                       registerPluginXml(plainXml);
                   });
}

RecordingGui::RecordingGui()
{
    ++liveGuis;
}

// Gives back the reference that setHost obtained through queryInterface.
RecordingGui::~RecordingGui()
{
    if (host)
        host->release();
    --liveGuis;
}

int RecordingGui::liveCount()
{
    return liveGuis;
}

int32_t RecordingGui::queryInterface(const api::Guid* iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // IUnknown is answered through the IEditor base because a direct cast would be ambiguous with
    // several interface bases.
    if (*iid == api::IEditor_iid || *iid == api::IUnknown_iid)
        *returnInterface = static_cast<api::IEditor*>(this);
    else if (*iid == api::IInputClient_iid)
        *returnInterface = static_cast<api::IInputClient*>(this);
    else if (*iid == api::IDrawingClient_iid)
        *returnInterface = static_cast<api::IDrawingClient*>(this);
    else
        return -2;
    addRef();
    return 0;
}

int32_t RecordingGui::release()
{
    const int32_t count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

int32_t RecordingGui::setHost(api::IUnknown* newHost)
{
    if (host)
        host->release();
    // Cleared so that passing null leaves no pointer to the host just released.
    host = nullptr;
    if (newHost)
        newHost->queryInterface(&api::IEditorHost_iid, reinterpret_cast<void**>(&host));
    return 0;
}

int32_t RecordingGui::setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data)
{
    // The bytes are copied, as the caller's buffer need not outlive the call. Size 0 records an
    // empty string.
    pins.push_back({pinIndex, voice, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
    // With echo on, the host may call back into setPin before this call ends. One such return
    // makes the depth 2, which shows a test whether the host breaks the loop.
    deepestNesting = std::max(deepestNesting, ++nesting);
    if (echo && host)
        host->setPin(pinIndex, voice, size, data);
    --nesting;
    return 0;
}

int32_t RecordingGui::notifyPin(int32_t, int32_t)
{
    ++notifications;
    return 0;
}

int32_t RecordingGui::setHover(bool over)
{
    pointer.push_back(over ? "hover on" : "hover off");
    return 0;
}

int32_t RecordingGui::onPointerDown(api::Point point, int32_t flags)
{
    // Coordinates are cut towards zero and flags are written in decimal: 5.9, 7 with 0x10 gives
    // "down 5,7 16".
    pointer.push_back("down " + std::to_string(static_cast<int>(point.x)) + "," +
                      std::to_string(static_cast<int>(point.y)) + " " + std::to_string(flags));
    return pressAnswer;
}

int32_t RecordingGui::onPointerMove(api::Point point, int32_t)
{
    pointer.push_back("move " + std::to_string(static_cast<int>(point.x)) + "," +
                      std::to_string(static_cast<int>(point.y)));
    return 0;
}

int32_t RecordingGui::measure(const api::Size* available, api::Size* desired)
{
    *desired = *available;
    return 0;
}

bool RecordingPresenter::CanConnect(int kind, int32_t fromModule, int fromPin, int32_t toModule, int toPin)
{
    // The question is kept before the answer, which is always yes, so tests judge what was asked.
    connectQuestions.push_back({kind, fromModule, fromPin, toModule, toPin});
    return true;
}

TestView::TestView(int viewType) : ViewBase(7968.0f, 7968.0f), viewType_(viewType)
{
    gmpi::editor::PluginEditor::clearCurrentEditor();
    // The raw pointer is kept so that tests can read the presenter through the view.
    recorder = new RecordingPresenter();
    setPresenter(recorder);
}

int32_t TestView::startCableDrag(WB2::ModuleView* from, int32_t pinId, WB2::Point fromPoint, WB2::Point toPoint)
{
    // Only records the request; the base class is not called, so no drag begins.
    cableDrags.push_back({from, pinId, fromPoint, toPoint});
    return 0;
}

RecordingGui* TestModuleView::gui() const
{
    // The cast is unchecked: use it only on modules whose GUI is a RecordingGui. A null editor
    // stays null.
    return static_cast<RecordingGui*>(gmpiEditor());
}

std::unique_ptr<TestModuleView> makeModuleView(TestView& view, int32_t handle, WB2::Rect rect, const wchar_t* typeId)
{
    registerTestModules();
    auto module = std::make_unique<TestModuleView>(typeId, &view, handle);
    module->arrange(rect);
    // The GUI area is relative to the module: a rectangle of 120, 80, 170, 120 gives 0, 0, 50, 40.
    module->setGuiRect({0, 0, rect.right - rect.left, rect.bottom - rect.top});
    module->createGui();
    return module;
}

void RecordingParameterHost::setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                                               int32_t voice)
{
    sets.push_back(
        {parameterHandle, field, voice, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
}

int32_t RecordingParameterHost::sendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size,
                                                  const void* bytes)
{
    // Module 3, message 7 and the bytes "ab" become "3 7 ab".
    messages.push_back(std::to_string(moduleHandle) + " " + std::to_string(messageId) + " " +
                       std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
    return 0;
}

int32_t RecordingParameterHost::resolveFilename(const wchar_t* name, int32_t bufferSize, wchar_t* buffer)
{
    resolved.emplace_back(name);
    const std::wstring path = resolvedPrefix + name;
    // The terminator needs room too, so a path of 9 characters requires a buffer of 10. An empty
    // prefix makes each lookup fail, though the name is still recorded.
    if (resolvedPrefix.empty() || static_cast<int32_t>(path.size()) >= bufferSize)
        return -1;
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = L'\0';
    return 0;
}

KnobSkinFolder::KnobSkinFolder()
{
    temp_.write("skins/dark/knob.png", "png");
    auto& resources = GmpiResourceManager_editor::Instance();
    // Saved before the folder is replaced, for the destructor to put back.
    saved_ = resources.resourceFolder(resourcefolder::skins);
    resources.resourceFolder(resourcefolder::skins) = fromFileSystemPath(temp_.path() / "skins");
}

KnobSkinFolder::~KnobSkinFolder()
{
    // This runs before the members are destroyed, so the folder setting is restored while temp_
    // still exists.
    GmpiResourceManager_editor::Instance().resourceFolder(resourcefolder::skins) = saved_;
}
} // namespace viewtest
