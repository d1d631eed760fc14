// The host of older-family (SDK3) module GUIs and the module view's side of
// them, with a GUI of that family written from its interface tables.

#include "ViewTestSupport.h"

#include "core/TextEncoding.h"
#include "drawing/CairoUniversalFactory.h"
#include "interfaces/LegacyDrawingApi.h"
#include "interfaces/MpFiles.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/MpString.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"
#include "support/TempFolder.h"
#include "views/guihost/Sdk3Helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace viewtest;
namespace api = gmpi::api;
using WB2::Point;
using WB2::Rect;

namespace
{
// Has to equal the Plugin id in the XML of registerLegacyModule, because createGui finds the
// factory through this type.
const wchar_t* const legacyModuleId = L"WBT Legacy View Module";

// Raised and lowered by the constructor and destructor of LegacyGui. Tests compare it with a value
// taken earlier, so they don't depend on what else is alive.
int liveLegacyGuis = 0;

// An older-family GUI: the GUI interface with its pin notice and graphics up
// to the third face. What it is told is recorded; it answers as set.
class LegacyGui final : public gmpi::IMpUserInterface2B, public gmpi_gui_api::IMpGraphics3
{
public:
    // graphics: 0 none, 1..3 the graphics faces up to that one.
    explicit LegacyGui(int graphicsFaces = 3, bool guiFace = true) : graphics(graphicsFaces), withGui(guiFace)
    {
        ++liveLegacyGuis;
    }
    ~LegacyGui()
    {
        // Returns the reference that setHost obtained through queryInterface.
        if (host)
            host->release();
        --liveLegacyGuis;
    }

    // Each branch casts to one particular base before the pointer becomes void, since the two
    // bases sit at different addresses and the receiver reads the result as the interface it asked
    // for. The graphics faces build up: LegacyGui(2) answers the first two ids and refuses the
    // third. Without the GUI face even IMpUnknown is refused, so LegacyGui(0, false) answers
    // nothing.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (withGui && (iid == gmpi::iid::IMpUserInterface2 || iid == gmpi::iid::IMpUserInterface2B ||
                        iid == gmpi::iid::IMpUnknown))
            *out = static_cast<gmpi::IMpUserInterface2B*>(this);
        else if ((graphics >= 1 && iid == gmpi_gui_api::IMpGraphics_iid) ||
                 (graphics >= 2 && iid == gmpi_gui_api::IMpGraphics2_iid) ||
                 (graphics >= 3 && iid == gmpi_gui_api::IMpGraphics3_iid))
            *out = static_cast<gmpi_gui_api::IMpGraphics3*>(this);
        else
            return -2;
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++refCount; }
    int32_t release() override
    {
        // The count is copied first because refCount can't be read once the object has deleted
        // itself.
        const int32_t count = --refCount;
        if (count == 0)
            delete this;
        return count;
    }

    int32_t setHost(gmpi::IMpUnknown* newHost) override
    {
        // The old host goes first and the pointer is cleared, so a null newHost simply detaches
        // the GUI.
        if (host)
            host->release();
        host = nullptr;
        if (newHost)
            newHost->queryInterface(gmpi::iid::IMpUserInterfaceHost2, reinterpret_cast<void**>(&host));
        return 0;
    }
    int32_t initialize() override
    {
        ++initialised;
        return 0;
    }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override
    {
        // The value is recorded before any echo, so nested deliveries are listed in the order they
        // arrive. Building the string from pointer and size keeps zero bytes, which integer values
        // contain.
        pins.push_back({pinId, voice, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
        // Sends the value straight back while the host is still inside its delivery. On a link
        // between two echoing GUIs this recurses until the module views stop it.
        if (echo && host)
            host->pinTransmit(pinId, size, data, voice);
        return 0;
    }
    int32_t receiveMessageFromAudio(int32_t id, int32_t size, const void* data) override
    {
        messages.push_back(std::to_string(id) + ":" + std::string(static_cast<const char*>(data), size));
        return 0;
    }
    int32_t populateContextMenu(float x, float y, gmpi::IMpUnknown* itemSink) override
    {
        menuPoint = {x, y};
        gmpi::IMpContextItemSink* sink = nullptr;
        // The sink arrives as a plain unknown and has to be asked for its item face. The query's
        // reference is released once both entries are added, which lets a test check the sink's
        // count afterwards.
        if (itemSink->queryInterface(gmpi::IMpContextItemSink_iid, reinterpret_cast<void**>(&sink)) != 0)
            return -1;
        sink->AddItem("Louder", 5, 0);
        sink->AddItem("Softer", 6, 0);
        sink->release();
        return 0;
    }
    int32_t onContextMenu(int32_t itemId) override
    {
        chosen.push_back(itemId);
        return 0;
    }
    int32_t reservedOperation9() override { return -1; }
    int32_t notifyPin(int32_t, int32_t) override
    {
        ++notifications;
        return 0;
    }

    int32_t measure(gmpi::drawing::Size available, gmpi::drawing::Size* desired) override
    {
        *desired = available;
        return 0;
    }
    int32_t arrange(gmpi::drawing::Rect) override { return 0; }
    int32_t OnRender(gmpi::IMpUnknown*) override { return 0; }
    int32_t onPointerDown(int32_t flags, gmpi::drawing::Point point) override
    {
        record("down", flags, point);
        return pressAnswer;
    }
    int32_t onPointerMove(int32_t flags, gmpi::drawing::Point point) override
    {
        record("move", flags, point);
        return 0;
    }
    int32_t onPointerUp(int32_t flags, gmpi::drawing::Point point) override
    {
        record("up", flags, point);
        return 0;
    }
    // Neither hit test writes to the pointer list, so a list left empty after a press means that
    // onPointerDown was not reached.
    int32_t hitTest(gmpi::drawing::Point) override { return hitAnswer; }
    int32_t getToolTip(gmpi::drawing::Point point, gmpi::IMpUnknown* returnString) override
    {
        gmpi::IString* text = nullptr;
        if (returnString->queryInterface(gmpi::iid::IString, reinterpret_cast<void**>(&text)) != 0)
            return -1;
        // Puts the x coordinate into the text so that a test can see which point arrived, in the
        // GUI's own coordinates.
        const std::string tip = "tip at " + std::to_string(static_cast<int>(point.x));
        text->setData(tip.data(), static_cast<int32_t>(tip.size()));
        text->release();
        return 0;
    }
    int32_t hitTest2(int32_t, gmpi::drawing::Point) override { return hitAnswer; }
    int32_t onMouseWheel(int32_t flags, int32_t delta, gmpi::drawing::Point point) override
    {
        record("wheel " + std::to_string(delta), flags, point);
        return 0;
    }
    int32_t setHover(bool over) override
    {
        pointer.push_back(over ? "hover on" : "hover off");
        return 0;
    }

    void record(const std::string& what, int32_t flags, gmpi::drawing::Point point)
    {
        // Coordinates are cut to whole numbers, so a move to (10, 10) with flags 4 reads "move
        // 10,10 4". Fractions would not show up in a comparison.
        pointer.push_back(what + " " + std::to_string(static_cast<int>(point.x)) + "," +
                          std::to_string(static_cast<int>(point.y)) + " " + std::to_string(flags));
    }

    int graphics;
    bool withGui;
    gmpi::IMpUserInterfaceHost2* host = nullptr;
    int initialised = 0;
    std::vector<PinCall> pins;
    int notifications = 0;
    std::vector<std::string> messages;
    std::vector<std::string> pointer;
    Point menuPoint;
    std::vector<int32_t> chosen;
    int32_t pressAnswer = 0;
    int32_t hitAnswer = 0;
    bool echo = false;
    // Starts with the creator's reference, which attachLegacy gives away after the view has taken
    // its own.
    int32_t refCount = 1;
};

void* makeLegacyGui()
{
    // A void pointer forgets its type, so the address has to be that of the IMpUnknown reached
    // through IMpUserInterface2B, not that of the whole object.
    return static_cast<gmpi::IMpUnknown*>(static_cast<gmpi::IMpUserInterface2B*>(new LegacyGui()));
}

void registerLegacyModule()
{
    // The registration is shared by the whole process while each test that builds a view comes
    // through here, so the flag lets the first call register and the later ones pass.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXmlAndFactory(2, R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WBT Legacy View Module" name="Legacy View Module" category="Debug" graphicsApi="composited">
    <GUI>
      <Pin name="In" datatype="int" />
      <Pin name="Out" datatype="int" direction="out" />
    </GUI>
  </Plugin>
</PluginList>
)XML",
                                                   makeLegacyGui);
                   });
}

// A module view of the older-family test type, its GUI attached.
std::unique_ptr<TestModuleView> makeLegacyView(TestView& view, int32_t handle, Rect rect)
{
    // The type has to be registered before createGui, which needs its factory. The GUI rectangle
    // starts at the module's own corner: {100, 50, 200, 100} gives {0, 0, 100, 50}, so view point
    // (110, 60) is (10, 10) for the GUI. The GUI is attached but not initialised; a test that
    // needs that calls initializeGui itself.
    registerLegacyModule();
    auto module = std::make_unique<TestModuleView>(legacyModuleId, &view, handle);
    module->arrange(rect);
    module->setGuiRect({0, 0, rect.right - rect.left, rect.bottom - rect.top});
    module->createGui();
    return module;
}

// The GUI a module view holds, by its graphics face.
LegacyGui* guiOf(const WB2::ModuleView& module)
{
    // The downcast is unchecked, so the view must hold a LegacyGui. The pointer carries no
    // reference and is good only while something else keeps the GUI alive.
    return static_cast<LegacyGui*>(static_cast<gmpi_gui_api::IMpGraphics3*>(module.legacyGraphics()));
}

// Attaches a GUI object of the older family to the view, as createGui does with a made object.
void attachLegacy(WB2::ModuleView& module, LegacyGui* gui)
{
    // The two unknown interfaces are unrelated types in C++, so the pointer is reinterpreted; the
    // view finds out what it was given by querying it.
    module.attachGui(
        reinterpret_cast<api::IUnknown*>(static_cast<gmpi::IMpUnknown*>(static_cast<gmpi::IMpUserInterface2B*>(gui))));
    // Gives up the creator's reference, which leaves the GUI to the view. A caller that wants to
    // look at the GUI on its own account has to take a reference before attaching.
    gui->release();
}

int32_t intOf(const PinCall& call)
{
    int32_t value = 0;
    // The bytes are copied because a string's buffer need not be aligned for an integer. At most
    // four are taken, and a shorter value leaves the remaining bytes zero.
    std::memcpy(&value, call.bytes.data(), std::min<std::size_t>(call.bytes.size(), 4));
    return value;
}

template <class Face> Face* faceOf(WB2::Sdk3Helper& helper, const gmpi::MpGuid& iid)
{
    void* out = nullptr;
    // A refused query is reported here but doesn't stop the test. Face must be the type that
    // belongs to iid, because the cast from void checks nothing. The reference is not returned
    // since the helper doesn't count: its addRef and release both answer 1.
    EXPECT_EQ(helper.queryInterface(iid, &out), 0);
    return static_cast<Face*>(out);
}

// A counted object a dialog host makes: answers every id with itself.
class MadeObject final : public api::IUnknown
{
public:
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // With answers off, the object is made but has none of the wanted interfaces; such a
        // refusal is not added to asked.
        if (!answers)
            return -2;
        asked.push_back(*iid);
        *out = this;
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    bool answers = true;
    std::vector<api::Guid> asked;
    // Starts at 0, unlike the other doubles, because make adds the first reference. Back at 0
    // means that the caller has let go of everything it got.
    int32_t count = 0;
};

// The host of the view root: dialogs and drawing, recording what it is asked.
class HostDouble final : public api::IDialogHost, public api::IDrawingHost
{
public:
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // Both faces are offered by one object, so a view given either pointer can query for the
        // other. No reference is taken because this host's counting is a constant 1.
        if (*iid == api::IDialogHost_iid)
            *out = static_cast<api::IDialogHost*>(this);
        else if (*iid == api::IDrawingHost_iid)
            *out = static_cast<api::IDrawingHost*>(this);
        else
            return -2;
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t make(api::IUnknown** out)
    {
        *out = nullptr;
        // Turning makes off plays a host that can't create dialogs: the out pointer is null and no
        // reference exists.
        if (!makes)
            return -1;
        made.addRef();
        *out = &made;
        return 0;
    }
    int32_t createTextEdit(const api::Rect* rect, api::IUnknown** out) override
    {
        // Recorded before make runs, so a refused request still shows the rectangle it was asked
        // for.
        rects.push_back(*rect);
        return make(out);
    }
    int32_t createPopupMenu(const api::Rect* rect, api::IUnknown** out) override
    {
        rects.push_back(*rect);
        return make(out);
    }
    int32_t createKeyListener(const api::Rect*, api::IUnknown*, api::IUnknown**) override { return -1; }
    int32_t MakeFileChooser(int32_t type, api::IUnknown** out) override
    {
        types.push_back(type);
        return make(out);
    }
    int32_t createStockDialog(int32_t type, const char* title, const char* text, api::IUnknown** out) override
    {
        types.push_back(type);
        // Joins title and text with a bar, so two empty strings leave just "|".
        texts.push_back(std::string(title) + "|" + text);
        return make(out);
    }

    int32_t getDrawingFactory(api::IUnknown** out) override
    {
        *out = &factory;
        return 0;
    }
    void invalidateRect(const api::Rect* rect) override { invalidated.push_back(*rect); }
    void invalidateMeasure() override {}
    float getRasterizationScale() override { return 1.0f; }

    bool makes = true;
    MadeObject made;
    std::vector<api::Rect> rects;
    std::vector<int32_t> types;
    std::vector<std::string> texts;
    std::vector<api::Rect> invalidated;
    // A member of the double, handed out by address, so the host has to outlive whatever uses the
    // factory.
    gmpi::directx::UniversalFactory factory;
};

// The item sink of a context menu, keeping each entry's callback.
class ItemSink final : public api::IContextItemSink
{
public:
    ~ItemSink()
    {
        // Each entry took a reference when it was added. As they are returned only here, callbacks
        // can outlive the view that made them, which the context menu test relies on.
        for (auto& item : items)
            item.callback->release();
    }
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (!(*iid == api::IContextItemSink_iid))
            return -2;
        *out = static_cast<api::IContextItemSink*>(this);
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    int32_t addItem(const char* text, int32_t id, int32_t flags, api::IUnknown* callback) override
    {
        callback->addRef();
        items.push_back({text, id, flags, callback});
        return 0;
    }
    void choose(std::size_t item, int32_t result)
    {
        // Follows the route of a real menu: query the popup face, report the result with the
        // entry's own id, release the query's reference. A failed assertion leaves this function
        // but not the calling test.
        api::IPopupMenuCallback* callback = nullptr;
        ASSERT_EQ(
            items[item].callback->queryInterface(&api::IPopupMenuCallback_iid, reinterpret_cast<void**>(&callback)), 0);
        callback->onComplete(result, items[item].id);
        callback->release();
    }
    struct Item
    {
        std::string text;
        int32_t id;
        int32_t flags;
        api::IUnknown* callback;
    };
    std::vector<Item> items;
    // The test's own reference; a value of 1 after a menu was filled shows that the sink was not
    // kept.
    int32_t count = 1;
};
} // namespace

TEST(LegacyGuiHost, AnOlderGuiGetsTheOlderHostAndIsInitialisedOnce)
{
    TestView view;
    const int before = liveLegacyGuis;
    {
        auto module = makeLegacyView(view, 1, {0, 0, 50, 50});
        ASSERT_NE(module->sdk3Helper(), nullptr);
        EXPECT_EQ(module->gmpiHelper(), nullptr);
        EXPECT_EQ(module->gmpiEditor(), nullptr);
        ASSERT_NE(module->legacyGraphics(), nullptr);
        auto* gui = guiOf(*module);
        // Attaching alone already passes the host on, before the GUI is initialised, so initialize
        // can use it.
        EXPECT_EQ(gui->host, static_cast<gmpi::IMpUserInterfaceHost2*>(module->sdk3Helper()));
        EXPECT_EQ(gui->initialised, 0);
        module->initializeGui();
        EXPECT_EQ(gui->initialised, 1);
        EXPECT_TRUE(module->isGuiInitialised());
        EXPECT_EQ(liveLegacyGuis, before + 1);
    }
    // The view held the last reference, so its end at the closing brace destroyed the GUI.
    EXPECT_EQ(liveLegacyGuis, before);

    // Graphics alone is enough for the older host; nothing older and nothing newer gets none.
    TestModuleView graphicsOnly(legacyModuleId, &view, 2);
    attachLegacy(graphicsOnly, new LegacyGui(1, false));
    EXPECT_NE(graphicsOnly.sdk3Helper(), nullptr);
    TestModuleView nothing(legacyModuleId, &view, 3);
    attachLegacy(nothing, new LegacyGui(0, false));
    // This GUI refuses each id it is asked for, so the view makes no host, and the pointer event
    // below has nobody to go to and answers -1.
    EXPECT_EQ(nothing.sdk3Helper(), nullptr);
    EXPECT_EQ(nothing.onPointerMove({1, 1}, 0), -1);
}

TEST(LegacyGuiHost, FacesAndTheirIdentifiers)
{
    TestView view;
    auto module = makeLegacyView(view, 4, {0, 0, 10, 10});
    WB2::Sdk3Helper& helper = *module->sdk3Helper();
    struct Row
    {
        const gmpi::MpGuid* iid;
        void* face;
    };
    // Converted to void here so that the comparisons below check exact addresses; the helper's
    // faces are different subobjects.
    void* graphicsFace = static_cast<gmpi_gui::IMpGraphicsHost*>(&helper);
    for (const Row& row :
         {Row{&gmpi::iid::IMpUserInterfaceHost2, static_cast<gmpi::IMpUserInterfaceHost2*>(&helper)},
          Row{&gmpi::iid::IMpUserInterfaceHost, static_cast<gmpi::IMpUserInterfaceHost*>(&helper)},
          Row{&gmpi_gui::IMpGraphicsHost_iid, graphicsFace}, Row{&gmpi_gui::IMpGraphicsHostBase_iid, graphicsFace},
          // Unlike the newer host, IUnknown answers the graphics face.
          Row{&gmpi::iid::IMpUnknown, graphicsFace}})
    {
        void* out = nullptr;
        EXPECT_EQ(helper.queryInterface(*row.iid, &out), 0);
        EXPECT_EQ(out, row.face);
    }
    // Starts as a dummy so that the null check proves the failed query cleared it. An unknown id
    // gives -2, while a missing out pointer gives -1.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(helper.queryInterface(api::IEditorHost_iid, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(helper.queryInterface(gmpi::iid::IMpUnknown, nullptr), -1);
    // The counts don't move: references don't keep the helper alive, its module view does.
    EXPECT_EQ(helper.addRef(), 1);
    EXPECT_EQ(helper.release(), 1);
}

TEST(LegacyGuiHost, HostNameVersionHandleAndPinCount)
{
    TestView view;
    auto module = makeLegacyView(view, 12, {0, 0, 10, 10});
    auto* host = faceOf<gmpi::IMpUserInterfaceHost>(*module->sdk3Helper(), gmpi::iid::IMpUserInterfaceHost);

    char16_t name[20];
    // Filling with '#' leaves no zero in the buffer, so the string can end correctly only if the
    // call wrote the terminator.
    std::fill(std::begin(name), std::end(name), u'#');
    EXPECT_EQ(host->getHostId(20, name), 0);
    EXPECT_EQ(std::u16string(name), u"Wirebench");
    char16_t exact[10];
    // Ten places are the exact fit: nine letters and the terminator.
    EXPECT_EQ(host->getHostId(10, exact), 0);
    EXPECT_EQ(std::u16string(exact, 9), u"Wirebench");
    EXPECT_EQ(exact[9], u'\0');
    char16_t small[5] = {u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(host->getHostId(5, small), -1);
    // A refused call leaves the buffer alone and does not write a shortened name.
    EXPECT_EQ(small[0], u'#');
    // Nine places hold the letters but not the terminator, so this is refused too.
    EXPECT_EQ(host->getHostId(9, exact), -1);
    EXPECT_EQ(host->getHostId(20, nullptr), -1);
    EXPECT_EQ(host->getHostId(0, name), -1);

    int32_t version = 0;
    EXPECT_EQ(host->getHostVersion(&version), 0);
    EXPECT_EQ(version, 1000);
    int32_t handle = 0;
    EXPECT_EQ(host->getHandle(&handle), 0);
    EXPECT_EQ(handle, 12);

    int32_t count = 77;
    // The count is unknown until the view is told, and that is an error, not a count of zero.
    EXPECT_EQ(host->getPinCount(&count), -1);
    module->setPinCount(5);
    EXPECT_EQ(host->getPinCount(&count), 0);
    EXPECT_EQ(count, 5);

    gmpi::IMpPinIterator* iterator = reinterpret_cast<gmpi::IMpPinIterator*>(0x1);
    EXPECT_EQ(host->createPinIterator(&iterator), -1);
    // Unsupported calls still clear their out pointer, so a GUI that ignores the result finds null
    // and not a stale address.
    EXPECT_EQ(iterator, nullptr);
    void* last = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(host->lastOperation(0, &last), -1);
    EXPECT_EQ(last, nullptr);
}

TEST(LegacyGuiHost, MessagesAndFileNamesGoThroughThePatchManager)
{
    TestView view;
    RecordingParameterHost parameters;
    parameters.resolvedPrefix = L"/songs/\U0001D11E/"; // two UTF-16 units, one wide character
    view.recorder->patchManager = &parameters;
    auto module = makeLegacyView(view, 8, {0, 0, 10, 10});
    auto* host = faceOf<gmpi::IMpUserInterfaceHost>(*module->sdk3Helper(), gmpi::iid::IMpUserInterfaceHost);

    EXPECT_EQ(host->sendMessageToAudio(3, 2, "hi"), 0);
    ASSERT_EQ(parameters.messages.size(), 1u);
    // The view's handle 8 goes in front of the message id, telling the receiver which module
    // spoke.
    EXPECT_EQ(parameters.messages[0], "8 3 hi");

    char16_t path[64];
    // The size 19 is the exact fit in UTF-16 units: 7 for "/songs/", 2 for the symbol, 1 for the
    // slash, 8 for the name and 1 for the terminator.
    EXPECT_EQ(host->resolveFilename(u"loop.wav", 19, path), 0);
    EXPECT_EQ(std::u16string(path), u"/songs/\U0001D11E/loop.wav");
    EXPECT_EQ(parameters.resolved, std::vector<std::wstring>{L"loop.wav"});
    // 17 wide characters fit 18 places, but their 18 UTF-16 units and the
    // terminator do not: refused, not cut short.
    EXPECT_EQ(host->resolveFilename(u"loop.wav", 18, path), -1);

    // Without a patch manager.
    view.recorder->patchManager = nullptr;
    EXPECT_EQ(host->sendMessageToAudio(3, 2, "hi"), -1);
    EXPECT_EQ(host->resolveFilename(u"loop.wav", 64, path), -1);
}

TEST(LegacyGuiHost, ResourcesResolveInTheParentsSkin)
{
    KnobSkinFolder skins;
    auto& resources = GmpiResourceManager_editor::Instance();
    TestView view;
    auto module = makeLegacyView(view, 41, {0, 0, 10, 10});
    auto* host = faceOf<gmpi::IMpUserInterfaceHost2>(*module->sdk3Helper(), gmpi::iid::IMpUserInterfaceHost2);

    gmpi_sdk::MpString uri;
    // Finding answers the same path as registering does but leaves no entry in the manager;
    // registering files one under the module's handle, 41.
    EXPECT_EQ(host->findResourceUri("knob", "png", &uri), 0);
    EXPECT_EQ(uri.str(), skins.knob().string());
    EXPECT_EQ(resources.resourceUris.count(41), 0u);
    gmpi_sdk::MpString registered;
    EXPECT_EQ(host->registerResourceUri("knob", "png", &registered), 0);
    EXPECT_EQ(registered.str(), uri.str());
    EXPECT_EQ(resources.resourceUris.count(41), 1u);
    gmpi::IProtectedFile2* file = nullptr;
    ASSERT_EQ(host->openUri(uri.str().c_str(), &file), 0);
    ASSERT_NE(file, nullptr);
    int64_t size = 0;
    file->getSize(&size);
    EXPECT_EQ(size, 3);
    file->release();
    // The manager is a single shared instance, so clearing also keeps this handle's entry from
    // reaching later tests.
    EXPECT_EQ(host->clearResourceUris(), 0);
    EXPECT_EQ(resources.resourceUris.count(41), 0u);
}

TEST(LegacyGuiHost, DialogsAreWrappedForTheOlderFamily)
{
    HostDouble host; // outlives the view, which lets it go
    TestView view;
    // The cast chooses one of the host's two bases, since either could supply the unknown pointer.
    view.setHost(static_cast<api::IDialogHost*>(&host));
    view.setTransform({2, 0, 0, 2, 10, 20});
    auto module = makeLegacyView(view, 6, {100, 50, 200, 100});
    auto* graphics = faceOf<gmpi_gui::IMpGraphicsHost>(*module->sdk3Helper(), gmpi_gui::IMpGraphicsHost_iid);

    gmpi_gui::legacy::IMpFileDialog* fileDialog = nullptr;
    ASSERT_EQ(graphics->createFileDialog(1, &fileDialog), 0);
    ASSERT_NE(fileDialog, nullptr);
    void* same = nullptr;
    EXPECT_EQ(fileDialog->queryInterface(gmpi_gui::legacy::IMpFileDialog_iid, &same), 0);
    EXPECT_EQ(same, fileDialog);
    fileDialog->release();
    // One id asked in total: the adapter answered the query for its own interface itself and did
    // not pass it to the newer dialog.
    ASSERT_EQ(host.made.asked.size(), 1u);
    EXPECT_TRUE(host.made.asked[0] == api::IFileDialog_iid);
    fileDialog->release(); // the adapter goes, and with it the newer dialog
    EXPECT_EQ(host.made.count, 0);

    const gmpi::drawing::Rect inGui{1, 2, 11, 12};
    gmpi_gui::legacy::IMpPlatformMenu* menu = nullptr;
    ASSERT_EQ(graphics->createPlatformMenu(&inGui, &menu), 0);
    ASSERT_NE(menu, nullptr);
    // Nothing has been chosen yet, so the adapter answers -1.
    EXPECT_EQ(menu->GetSelectedId(), -1);
    // (101, 52)..(111, 62) in the view, then doubled and moved by (10, 20).
    ASSERT_EQ(host.rects.size(), 1u);
    // Left is 101 * 2 + 10 = 212 and top is 52 * 2 + 20 = 124. The module's corner has to be added
    // before the view's transform; the other order would leave the corner unscaled.
    EXPECT_EQ(host.rects[0].left, 212.0f);
    EXPECT_EQ(host.rects[0].top, 124.0f);
    EXPECT_EQ(host.rects[0].right, 232.0f);
    EXPECT_EQ(host.rects[0].bottom, 144.0f);
    EXPECT_TRUE(host.made.asked.back() == api::IPopupMenu_iid);
    menu->release();

    gmpi_gui::legacy::IMpPlatformText* text = nullptr;
    ASSERT_EQ(graphics->createPlatformTextEdit(&inGui, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(host.made.asked.back() == api::ITextEdit_iid);
    text->release();

    gmpi::IMpUnknown* stock = nullptr;
    ASSERT_EQ(graphics->createOkCancelDialog(2, &stock), 0);
    // Unlike the other three, the stock dialog gets no adapter: the GUI receives the host's object
    // under the older type.
    EXPECT_EQ(stock, reinterpret_cast<gmpi::IMpUnknown*>(&host.made));
    EXPECT_TRUE(host.made.asked.back() == api::IStockDialog_iid);
    EXPECT_EQ(host.texts, std::vector<std::string>{"|"});
    reinterpret_cast<api::IUnknown*>(stock)->release(); // the stock dialog is the host's own object
    EXPECT_EQ(host.made.count, 0);

    // Refusals leave nothing behind.
    EXPECT_EQ(graphics->createPlatformMenu(nullptr, &menu), -1);
    // The variable still held the menu released earlier, so null here shows that the refused call
    // wrote to it.
    EXPECT_EQ(menu, nullptr);
    // From here the host makes an object that refuses its interface, so the helper has to release
    // it again; the count of 0 at the end covers this.
    host.made.answers = false;
    fileDialog = reinterpret_cast<gmpi_gui::legacy::IMpFileDialog*>(0x1);
    EXPECT_EQ(graphics->createFileDialog(1, &fileDialog), -1);
    EXPECT_EQ(fileDialog, nullptr);
    EXPECT_EQ(graphics->createPlatformTextEdit(&inGui, &text), -1);
    EXPECT_EQ(text, nullptr);
    host.made.answers = true;
    // Now the host makes nothing at all, and the answer to the GUI is the same -1 with a null
    // pointer.
    host.makes = false;
    EXPECT_EQ(graphics->createPlatformMenu(&inGui, &menu), -1);
    EXPECT_EQ(menu, nullptr);
    stock = reinterpret_cast<gmpi::IMpUnknown*>(0x1);
    EXPECT_EQ(graphics->createOkCancelDialog(2, &stock), -1);
    EXPECT_EQ(stock, nullptr);
    EXPECT_EQ(host.made.count, 0);
}

TEST(LegacyGuiHost, DrawingFactoryCaptureAndInvalidation)
{
    HostDouble host;
    ASSERT_EQ(host.factory.startupError(), "");
    TestView view;
    view.setHost(static_cast<api::IDrawingHost*>(&host));
    auto module = makeLegacyView(view, 7, {100, 50, 200, 100});
    module->setGuiRect({5, 6, 95, 46});
    auto* graphics = faceOf<gmpi_gui::IMpGraphicsHost>(*module->sdk3Helper(), gmpi_gui::IMpGraphicsHost_iid);

    gmpi::IMpUnknown* factory = nullptr;
    ASSERT_EQ(graphics->GetDrawingFactory(&factory), 0);
    // The GUI gets the older face of the host's factory, not the newer one, because it can only
    // speak the older drawing interface.
    EXPECT_EQ(factory, static_cast<gmpi::IMpUnknown*>(&host.factory.older()));
    GmpiDrawing_API::IMpFactory2* older = nullptr;
    EXPECT_EQ(factory->queryInterface(GmpiDrawing_API::SE_IID_FACTORY2_MPGUI, reinterpret_cast<void**>(&older)), 0);
    EXPECT_EQ(graphics->GetDrawingFactory(nullptr), -1);

    const gmpi::drawing::Rect area{1, 2, 3, 4};
    graphics->invalidateRect(&area);
    ASSERT_EQ(host.invalidated.size(), 1u);
    // The module's corner and the GUI rectangle's offset both count: 100 + 5 + 1 = 106 across and
    // 50 + 6 + 2 = 58 down.
    EXPECT_EQ(host.invalidated[0].left, 106.0f);
    EXPECT_EQ(host.invalidated[0].top, 58.0f);
    EXPECT_EQ(host.invalidated[0].right, 108.0f);
    EXPECT_EQ(host.invalidated[0].bottom, 60.0f);

    // Starts at -1, a value neither state gives, so the checks prove that getCapture wrote to it.
    int32_t captured = -1;
    EXPECT_EQ(graphics->setCapture(), -1); // no input host, but the flag follows
    graphics->getCapture(captured);
    EXPECT_EQ(captured, 1);
    graphics->releaseCapture();
    graphics->getCapture(captured);
    EXPECT_EQ(captured, 0);

    // Without a parent there is no factory.
    TestModuleView orphan(legacyModuleId, nullptr, 9);
    // The type is already registered through makeLegacyView above, so createGui works here without
    // it.
    orphan.createGui();
    factory = reinterpret_cast<gmpi::IMpUnknown*>(0x1);
    EXPECT_EQ(orphan.sdk3Helper()->GetDrawingFactory(&factory), -1);
    EXPECT_EQ(factory, nullptr);
}

TEST(LegacyGuiHost, PinValuesTravelAlongLinksAndEchoOnlyOnInputPins)
{
    TestView view;
    auto a = makeLegacyView(view, 1, {0, 0, 10, 10});
    auto b = makeLegacyView(view, 2, {20, 0, 30, 10});
    auto* guiA = guiOf(*a);
    auto* guiB = guiOf(*b);
    // Ties A's pin 1 to B's pin 0, so a value sent on one arrives under the number of the other.
    // The voice travels with it.
    WB2::ModuleView::link(*a, 1, *b, 0);
    b->addInputGuiPin(0);

    const int32_t value = 42;
    EXPECT_EQ(guiA->host->pinTransmit(1, 4, &value, 2), 0);
    ASSERT_EQ(guiB->pins.size(), 1u);
    EXPECT_EQ(guiB->pins[0].pin, 0);
    EXPECT_EQ(guiB->pins[0].voice, 2);
    EXPECT_EQ(intOf(guiB->pins[0]), 42);
    EXPECT_EQ(guiB->notifications, 1);
    EXPECT_TRUE(guiA->pins.empty()); // pin 1 is not one of A's input pins
    // A's GUI sent this value although initializeGui was not called, and the view noted the pin.
    EXPECT_EQ(a->earlyPins(), std::vector<int32_t>{1});

    // B's input pin echoes to B's own GUI.
    EXPECT_EQ(guiB->host->pinTransmit(0, 4, &value, 0), 0);
    EXPECT_EQ(guiB->pins.size(), 2u);
    // The link works in both directions: B's value on its pin 0 also reached A's GUI, in addition
    // to the echo to B itself.
    EXPECT_EQ(guiA->pins.size(), 1u);

    // Two echoing GUIs on a loop: every view takes exactly ten nested deliveries.
    auto c = makeLegacyView(view, 3, {0, 20, 10, 30});
    auto d = makeLegacyView(view, 4, {20, 20, 30, 30});
    WB2::ModuleView::link(*c, 0, *d, 0);
    guiOf(*c)->echo = guiOf(*d)->echo = true;
    // Deliveries alternate: d, c, d, c. After the tenth to c, its echo would be d's eleventh,
    // which is dropped, so both lists end at ten. Without the limit the recursion would not end.
    guiOf(*c)->host->pinTransmit(0, 4, &value, 0);
    EXPECT_EQ(guiOf(*d)->pins.size(), 10u);
    EXPECT_EQ(guiOf(*c)->pins.size(), 10u);
    // A link joins two views, so it is undone while both ends still exist.
    a->disconnectGuiPins();
    c->disconnectGuiPins();
}

TEST(LegacyGuiHost, PointerEventsReachTheGuiInItsCoordinates)
{
    TestView panel(128);
    auto module = makeLegacyView(panel, 3, {100, 50, 200, 100});
    auto* gui = guiOf(*module);
    EXPECT_EQ(module->setHover(true), 0);
    EXPECT_EQ(module->onPointerMove({110, 60}, 4), 0);
    EXPECT_EQ(module->onPointerUp({111, 61}, 4), 0);
    EXPECT_EQ(module->onMouseWheel({112, 62}, 4, -120), 0);
    // The module's corner (100, 50) is taken off each point, so the wheel at (112, 62) arrives as
    // (12, 12), while flags and delta pass unchanged.
    EXPECT_EQ(gui->pointer, (std::vector<std::string>{"hover on", "move 10,10 4", "up 11,11 4", "wheel -120 12,12 4"}));

    // With the second graphics face: hit test first, then the press; the click is reported.
    gui->pointer.clear();
    gui->pressAnswer = 1;
    EXPECT_EQ(module->onPointerDown({120, 70}, 1), 1);
    EXPECT_EQ(gui->pointer, std::vector<std::string>{"down 20,20 1"});
    EXPECT_EQ(panel.recorder->clicks.size(), 1u);
    gui->hitAnswer = -1;
    gui->pointer.clear();
    // A failed hit test ends the press: the view answers -1 and the GUI isn't told, which the
    // empty list confirms.
    EXPECT_EQ(module->onPointerDown({120, 70}, 0x21), -1);
    EXPECT_TRUE(gui->pointer.empty());

    // The first graphics face alone presses first and reports the click on a panel only when it answers 0 or 1.
    struct Row
    {
        int32_t answer;
        int32_t result;
        std::size_t clicks;
    };
    // Answers 1 and 0 are passed on and count as a click. The answers -1 and 2 both become 0
    // without a click, so the GUI's own value doesn't always reach the caller.
    for (const Row& row : {Row{1, 1, 1}, Row{0, 0, 1}, Row{-1, 0, 0}, Row{2, 0, 0}})
    {
        SCOPED_TRACE(row.answer);
        TestView view(128);
        TestModuleView plain(legacyModuleId, &view, 4);
        plain.arrange({0, 0, 40, 40});
        plain.setGuiRect({0, 0, 40, 40});
        auto* first = new LegacyGui(1, false);
        // attachLegacy gives up the creator's reference, so this extra one keeps the GUI ours to
        // inspect until the release at the end of the loop.
        first->addRef();
        attachLegacy(plain, first);
        first->pressAnswer = row.answer;
        EXPECT_EQ(plain.onPointerDown({5, 6}, 0), row.result);
        EXPECT_EQ(first->pointer, std::vector<std::string>{"down 5,6 0"});
        EXPECT_EQ(view.recorder->clicks.size(), row.clicks);
        EXPECT_EQ(plain.setHover(true), -1); // no third face
        first->release();
    }
}

TEST(LegacyGuiHost, ContextMenuToolTipAndMessages)
{
    TestView view;
    auto module = makeLegacyView(view, 5, {100, 50, 200, 100});
    auto* gui = guiOf(*module);
    ItemSink sink;
    EXPECT_EQ(module->populateContextMenu({130, 60}, &sink), 0);
    // The menu point is moved into the GUI's coordinates: 130 - 100 = 30 and 60 - 50 = 10.
    EXPECT_EQ(gui->menuPoint.x, 30.0f);
    EXPECT_EQ(gui->menuPoint.y, 10.0f);
    // The GUI added two entries; an empty one with flags 8 was put in front of them.
    ASSERT_EQ(sink.items.size(), 3u);
    EXPECT_EQ(sink.items[0].text, "");
    EXPECT_EQ(sink.items[0].id, 0);
    EXPECT_EQ(sink.items[0].flags, 8);
    EXPECT_EQ(sink.items[1].text, "Louder");
    EXPECT_EQ(sink.items[2].id, 6);
    // One callback serves the whole menu, so the id passed to onComplete is what tells the entries
    // apart.
    EXPECT_EQ(sink.items[1].callback, sink.items[0].callback);
    EXPECT_EQ(sink.items[2].callback, sink.items[0].callback);
    EXPECT_EQ(sink.count, 1);

    EXPECT_EQ(module->getToolTip({150, 60}), "tip at 50");
    const WB2::GuiMessage message{9, 3, "abc"};
    module->deliverToGui(message);
    EXPECT_EQ(gui->messages, std::vector<std::string>{"9:abc"});

    // A cancelled menu chooses nothing; a choice made after the view is gone goes nowhere.
    sink.choose(2, 0);
    sink.choose(1, -3);
    // Entry 2 carries id 6 and was chosen with result 0. The second call ended with -3, so its id
    // 5 is missing.
    EXPECT_EQ(gui->chosen, std::vector<int32_t>{6});
    const int live = liveLegacyGuis;
    module.reset();
    EXPECT_EQ(liveLegacyGuis, live - 1);
    // The sink still holds the callback although view and GUI are gone, so the callback has to
    // have been cut off from them. Passing means this call returns without touching either.
    sink.choose(1, 0);
}

TEST(LegacyGuiHost, PatchCableListsReachTheViewRoot)
{
    TestView view;
    auto module = makeLegacyView(view, 5, {0, 0, 10, 10});
    module->sdk3Helper()->onPatchCablesChanged("1 2 3 4", 7);
    // The list arrives as the same text the helper was given, with no parsing on the way.
    EXPECT_EQ(view.patchCableLists, std::vector<std::string>{"1 2 3 4"});
}
