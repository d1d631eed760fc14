// The view root's rebuild from the container's JSON: children order and
// adorners, GUI pin wiring with converters, pin defaults and the zero fill of
// unfed inputs, the layout order, presenter-driven updates and patch cables.

#include "ViewTestSupport.h"
#include "ViewTreeSupport.h"

#include "moduledb/ModuleRegistration.h"
#include "views/GuiInterfaces.h"
#include "views/ModuleViewPanel.h"
#include "views/PatchCableView.h"
#include "views/ResizeAdorner.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstring>
#include <mutex>

using namespace viewtest;
using WB2::ModuleView;

namespace
{
// The gaps in the ids, 3 to 5 and 6 to 10, are deliberate test data for the running pin id.
// Outputs 10 to 13 repeat the datatypes of inputs 0 to 3, so linking them in pairs needs no
// converter.
const char* const kindsXml = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WBT View Kinds" name="View Kinds" category="Debug" graphicsApi="GmpiGui">
    <GUI>
      <Pin id="0" name="I" datatype="int" />
      <Pin id="1" name="D" datatype="double" />
      <Pin id="2" name="B" datatype="bool" />
      <Pin id="3" name="T" datatype="string" />
      <Pin id="5" name="Five" datatype="int" />
      <Pin id="6" name="Six" datatype="int" />
      <Pin id="10" name="IO" datatype="int" direction="out" />
      <Pin id="11" name="DO" datatype="double" direction="out" />
      <Pin id="12" name="BO" datatype="bool" direction="out" />
      <Pin id="13" name="TO" datatype="string" direction="out" />
    </GUI>
  </Plugin>
  <Plugin id="WBT View Layout" name="View Layout" category="Debug" graphicsApi="GmpiGui">
    <GUI>
      <Pin id="0" name="In" datatype="int" />
      <Pin id="1" name="Out" datatype="int" direction="out" />
    </GUI>
  </Plugin>
</PluginList>
)XML";

// A GUI that takes part in layout.
class LayoutGui final : public gmpi::api::IEditor, public WB2::ILayoutClient
{
public:
    // The two bases lie at different addresses, so each pointer is cast to the requested interface
    // before it is stored as void. A successful query adds a reference that the caller must
    // release; a refused one leaves null.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (*iid == gmpi::api::IEditor_iid)
            *out = static_cast<gmpi::api::IEditor*>(this);
        else if (*iid == WB2::ILayoutClient_iid)
            *out = static_cast<WB2::ILayoutClient*>(this);
        else
            return -2;
        ++refs;
        return 0;
    }
    int32_t addRef() override { return ++refs; }
    int32_t release() override
    {
        // The count is copied first because no member may be read once the object has deleted
        // itself.
        const int32_t left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    int32_t setHost(gmpi::api::IUnknown*) override { return 0; }
    int32_t initialize() override { return 0; }
    int32_t setPin(int32_t, int32_t, int32_t, const void*) override { return 0; }
    int32_t notifyPin(int32_t, int32_t) override { return 0; }
    void updateLayout() override {}
    // Starts at 1, the reference held by whoever created the object.
    int32_t refs = 1;
};

// Registers the types at most once per process, however many fixtures are built. The factory
// returns its GUI as an IEditor inside the void pointer, the type it must be cast back to.
void registerKinds()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerTestModules();
                       registerPluginXmlAndFactory(
                           2, kindsXml, []() -> void* { return static_cast<gmpi::api::IEditor*>(new RecordingGui()); });
                   });
}

Json::Value parse(const std::string& text)
{
    Json::Value value;
    // A parse error marks the test as failed but does not stop it, so the caller carries on with
    // whatever value came out.
    EXPECT_TRUE(Json::Reader().parse(text, value));
    return value;
}

// One view with its recording presenter, rebuilt from JSON text. Constructing it registers the
// module types, which must be known before the first refresh looks them up by id.
struct PanelFixture
{
    PanelFixture() { registerKinds(); }
    void refresh(const std::string& json)
    {
        model = parse(json);
        // The map holds plain pointers to children. It is emptied before the rebuild so that no
        // entry still names a child of the previous document.
        view.recorder->children.clear();
        view.refresh(model, view.recorder->children);
    }
    ModuleView* module(int32_t handle) { return dynamic_cast<ModuleView*>(view.recorder->FindChildView(handle)); }
    // Null when the handle is unknown, and also when the module has no GUI or one of another
    // class, such as LayoutGui. Tests should assert on it before use.
    RecordingGui* gui(int32_t handle)
    {
        ModuleView* m = module(handle);
        return m ? dynamic_cast<RecordingGui*>(m->gmpiEditor()) : nullptr;
    }

    TestView view;
    Json::Value model;
};

// The last value each pin was given, as bytes.
std::map<int32_t, std::string> lastValues(const RecordingGui& gui)
{
    std::map<int32_t, std::string> values;
    // Calls are replayed in order, so a later value replaces an earlier one. A pin that was never
    // set has no entry, which differs from one set to zero bytes; voices are not told apart.
    for (const PinCall& call : gui.pins)
        values[call.pin] = call.bytes;
    return values;
}
} // namespace

TEST(ViewRebuild, ModulesComeOutReversedWithAdornersAfterTheirModules)
{
    PanelFixture f;
    f.refresh(R"({"handle":1,"modules":[
        {"handle":10,"type":"WBT View Module","pl":0,"pt":0,"pr":40,"pb":30},
        {"handle":11,"type":"WBT View Module","selected":true,"pl":100,"pt":0,"pr":140,"pb":30}]})");
    // The two hidden helper views come after the document's modules.
    ASSERT_GE(f.view.children.size(), 3u);
    // The document lists 10 and then 11, so 11 comes first here. Its adorner follows directly and
    // carries the same handle, and 10 comes after both.
    EXPECT_EQ(f.view.children[0]->getModuleHandle(), 11);
    ASSERT_NE(dynamic_cast<WB2::ResizeAdorner*>(f.view.children[1].get()), nullptr);
    EXPECT_EQ(f.view.children[1]->getModuleHandle(), 11);
    EXPECT_EQ(f.view.children[2]->getModuleHandle(), 10);
    EXPECT_EQ(f.view.recorder->children.count(10), 1u);

    PanelFixture locked;
    // This must be set before the refresh, since the adorners of selected modules are made during
    // the rebuild.
    locked.view.recorder->editable = false;
    locked.refresh(R"({"modules":[{"handle":11,"type":"WBT View Module","selected":true,"pr":40,"pb":30}]})");
    for (const auto& child : locked.view.children)
        EXPECT_EQ(dynamic_cast<WB2::ResizeAdorner*>(child.get()), nullptr);
}

// A module that ignores the mouse shows where its GUI lies with a grey outline, selected or not;
// one that draws nothing (a type this program lacks, a type without GUI) has nothing to show,
// yet still ignores the pointer and keeps the grey, gripless adorner when selected.
TEST(ViewRebuild, ModulesThatIgnoreTheMouseAreOutlinedOnlyWhereTheyDraw)
{
    struct Case
    {
        const char* element;
        bool adorned;
    };
    // What counts is that the ignoremouse key is present, not its value: the second case says
    // false and is still outlined. The last case has no GUI to outline and gets its adorner from
    // being selected.
    const Case cases[] = {
        {R"("type":"WBT View Module","ignoremouse":"true")", true},
        {R"("type":"WBT View Module","ignoremouse":false)", true},
        {R"("type":"WBT View Module")", false},
        {R"("type":"WBT View Module NoGui","ignoremouse":"true")", false},
        {R"("type":"WBT Not Here","ignoremouse":"true")", false},
        {R"("type":"WBT Not Here","ignoremouse":"true","selected":true)", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        PanelFixture f;
        // The case text is spliced into the module object, after the shared handle and rectangle.
        f.refresh(std::string(R"({"modules":[{"handle":10,"pl":0,"pt":0,"pr":40,"pb":30,)") + c.element + "}]}");
        WB2::ResizeAdorner* adorner = nullptr;
        for (const auto& child : f.view.children)
            if (auto* a = dynamic_cast<WB2::ResizeAdorner*>(child.get()))
                adorner = a;
        EXPECT_EQ(adorner != nullptr, c.adorned);
        ModuleView* module = f.module(10);
        ASSERT_NE(module, nullptr);
        // The expectation is read from the case text itself, so any case that mentions the key,
        // even with false, must ignore the mouse.
        const bool ignores = std::string(c.element).find("ignoremouse") != std::string::npos;
        EXPECT_EQ(module->ignoresMouse(), ignores);
        if (ignores)
        {
            EXPECT_EQ(module->onPointerDown({5, 5}, 0), -1) << "the pointer passes through";
        }
        if (adorner && ignores)
        {
            // This covers the selected module of the last case too: ignoring the mouse takes the
            // grip away even when the selection is what brought the adorner.
            EXPECT_FALSE(adorner->hasGrip());
        }
    }
}

TEST(ViewRebuild, AnIntToFloatLinkInsertsOneConverterView)
{
    PanelFixture f;
    // The helpers take -100 and -101; the converter the next handle.
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Module","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Module","pr":40,"pb":30}],
        "connections":[{"fMod":10,"fPin":0,"tMod":11,"tPin":1}]})");
    std::vector<ModuleView*> converters;
    // A converter is recognised by a negative handle together with links on both pin 0 and pin 1.
    // The handle alone would also match the two helper views.
    for (const auto& [handle, child] : f.view.recorder->children)
    {
        auto* view = dynamic_cast<ModuleView*>(child);
        if (view && handle < 0 && view->links().count(0) && view->links().count(1))
            converters.push_back(view);
    }
    ASSERT_EQ(converters.size(), 1u);
    // Handles count downwards, so after -100 and -101 for the helpers the converter gets -102.
    EXPECT_EQ(converters[0]->getModuleHandle(), -102);
    const auto fromLink = f.module(10)->links().find(0);
    ASSERT_NE(fromLink, f.module(10)->links().end());
    // Neither module names the other: each link leads to the converter between them.
    EXPECT_EQ(fromLink->second.other, converters[0]);
    const auto toLink = f.module(11)->links().find(1);
    ASSERT_NE(toLink, f.module(11)->links().end());
    EXPECT_EQ(toLink->second.other, converters[0]);
    // Module 11 is fed from pin 1 of the converter, the side that carries the converted value.
    EXPECT_EQ(toLink->second.otherPin, 1);

    // connectModules alone, on a presenter whose counter starts afresh.
    PanelFixture fresh;
    fresh.model = parse(R"({"modules":[{"handle":10,"type":"WBT View Module","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Module","pr":40,"pb":30}],
        "connections":[{"fMod":10,"fPin":0,"tMod":11,"tPin":1}]})");
    // The modules must be in the map before the links are made, because a connection names them by
    // handle. With refresh left out no helper views take handles, so the converter gets the first
    // one, -100.
    fresh.view.buildModules(fresh.model, fresh.view.recorder->children);
    fresh.view.connectModules(fresh.model, fresh.view.recorder->children);
    EXPECT_EQ(fresh.view.recorder->children.count(-100), 1u);

    // Equal datatypes link directly.
    PanelFixture same;
    same.refresh(R"({"modules":[{"handle":10,"type":"WBT View Module","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Module","pr":40,"pb":30}],
        "connections":[{"fMod":10,"fPin":0,"tMod":11,"tPin":2}]})");
    // Pin 2 is an int like pin 0, so the link names module 10 itself with nothing in between.
    const auto direct = same.module(11)->links().find(2);
    ASSERT_NE(direct, same.module(11)->links().end());
    EXPECT_EQ(direct->second.other, same.module(10));
}

TEST(ViewRebuild, JsonPinDefaultsFollowTheRunningId)
{
    PanelFixture f;
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Kinds","pr":40,"pb":30,"Pins":[
        {"Idx":0,"default":"99"},{"default":"7"},{"Id":5,"default":"8"},{"default":"9"}]}]})");
    RecordingGui* gui = f.gui(10);
    ASSERT_NE(gui, nullptr);
    const auto values = lastValues(*gui);
    // Gives -1 when the pin was never set or its value is not four bytes long. No expected value
    // is -1, so either case fails the comparison. The bytes are copied out because the string's
    // buffer need not be aligned for an int.
    auto intOf = [&values](int32_t pin)
    {
        int32_t v = -1;
        const auto found = values.find(pin);
        if (found != values.end() && found->second.size() == 4)
            std::memcpy(&v, found->second.data(), 4);
        return v;
    };
    // An entry without an Id takes the running id, which starts at 0. The entry with Idx does not
    // advance it, so 7 is what pin 0 holds at the end. Id 5 moves the running id, and the entry
    // after it lands on pin 6.
    EXPECT_EQ(intOf(0), 7);
    EXPECT_EQ(intOf(5), 8);
    EXPECT_EQ(intOf(6), 9);
}

TEST(ViewRebuild, UnfedDestinationsGetZeroBytesByDatatype)
{
    PanelFixture f;
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Kinds","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Kinds","pr":40,"pb":30}],
        "connections":[{"fMod":10,"fPin":10,"tMod":11,"tPin":0},{"fMod":10,"fPin":11,"tMod":11,"tPin":1},
                       {"fMod":10,"fPin":12,"tMod":11,"tPin":2},{"fMod":10,"fPin":13,"tMod":11,"tPin":3}]})");
    RecordingGui* gui = f.gui(11);
    ASSERT_NE(gui, nullptr);
    const auto values = lastValues(*gui);
    // The size of the zero fill follows the datatype: 4 bytes for int, 8 for double, 1 for bool
    // and none for text. at() throws for a pin without an entry, so the empty text also proves
    // that pin 3 was set.
    EXPECT_EQ(values.at(0), std::string(4, '\0'));
    EXPECT_EQ(values.at(1), std::string(8, '\0'));
    EXPECT_EQ(values.at(2), std::string(1, '\0'));
    EXPECT_EQ(values.at(3), std::string());
}

TEST(ViewRebuild, ALayoutLoopReportsOneTraceAndStillSorts)
{
    registerKinds();
    // This type needs its own factory, since only LayoutGui answers to ILayoutClient. It has its
    // own once flag, so repeating the test in one process does not register the type twice.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXmlAndFactory(2, R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="WBT View Layout Client" name="Layout Client" category="Debug" graphicsApi="GmpiGui">
    <GUI>
      <Pin id="0" name="In" datatype="int" />
      <Pin id="1" name="Out" datatype="int" direction="out" />
    </GUI>
  </Plugin>
</PluginList>
)XML",
                                                   []() -> void*
                                                   { return static_cast<gmpi::api::IEditor*>(new LayoutGui()); });
                   });
    PanelFixture f;
    // Modules 10 and 11 feed each other and form the loop, while 12 has no links at all.
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Layout Client","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Layout Client","pr":40,"pb":30},
        {"handle":12,"type":"WBT View Layout Client","pr":40,"pb":30}],
        "connections":[{"fMod":10,"fPin":1,"tMod":11,"tPin":0},{"fMod":11,"fPin":1,"tMod":10,"tPin":0}]})");
    // The loop can be entered at either module, yet it must be reported once. The trace may start
    // at either end, so it is sorted before it is compared.
    ASSERT_EQ(f.view.recorder->feedbackPaths.size(), 1u);
    std::vector<int32_t> loop = f.view.recorder->feedbackPaths[0];
    std::sort(loop.begin(), loop.end());
    EXPECT_EQ(loop, (std::vector<int32_t>{10, 11}));
    const auto& clients = f.view.layoutClients();
    ASSERT_EQ(clients.size(), 3u);
    // Equal numbers are allowed; the list only has to be free of descents, loop or not.
    for (std::size_t i = 1; i < clients.size(); ++i)
        EXPECT_LE(clients[i - 1]->layoutOrder(), clients[i]->layoutOrder());
    // The unlinked client is numbered in the first pass.
    EXPECT_EQ(dynamic_cast<ModuleView*>(f.view.recorder->FindChildView(12))->layoutOrder(), 0);
}

TEST(ViewRebuild, SelectionAddsOneAdornerOnlyOnAnEditableView)
{
    PanelFixture f;
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Module","pl":0,"pt":0,"pr":40,"pb":30}]})");
    // Counts afresh at each call, so it sees the children as they are after the latest change.
    auto adorners = [&f]
    {
        int n = 0;
        for (const auto& child : f.view.children)
            n += dynamic_cast<WB2::ResizeAdorner*>(child.get()) ? 1 : 0;
        return n;
    };
    f.view.setChildSelected(10, true);
    EXPECT_EQ(adorners(), 1);
    f.view.setChildSelected(10, true); // a second notice adds no second adorner
    EXPECT_EQ(adorners(), 1);
    f.view.setChildSelected(10, false);
    EXPECT_EQ(adorners(), 0);
    // The flag changes after the build, so the view has to ask the presenter at each selection
    // instead of relying on an earlier answer.
    f.view.recorder->editable = false;
    f.view.setChildSelected(10, true);
    EXPECT_EQ(adorners(), 0);
}

TEST(ViewRebuild, RemovingAChildClearsThePointersThatNameIt)
{
    PanelFixture f;
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Module","pl":0,"pt":0,"pr":40,"pb":30,"selected":true}]})");
    // Hover the adorner, then remove the module with it.
    WB2::IViewChild* adorner = nullptr;
    for (const auto& child : f.view.children)
    {
        if (dynamic_cast<WB2::ResizeAdorner*>(child.get()))
            adorner = child.get();
    }
    ASSERT_NE(adorner, nullptr);
    // Capture is given to the adorner, not the module, to show that pointers to a child removed
    // along with its module are cleared as well.
    f.view.setCapture(adorner);
    // The adorner goes together with module 10, so the local pointer must not be used after this
    // line.
    f.view.removeChild(10);
    EXPECT_EQ(f.view.captureOwner(), nullptr);
    EXPECT_EQ(f.view.hoverChild(), nullptr);
    // Adorners share the handle of their module, so this finds a left-over adorner as well as the
    // module.
    for (const auto& child : f.view.children)
        EXPECT_NE(child->getModuleHandle(), 10);
}

TEST(ViewRebuild, PatchCablesTakeTheRotationAndSkipMissingModules)
{
    PanelFixture f;
    f.refresh(R"({"modules":[{"handle":10,"type":"WBT View Module","pr":40,"pb":30},
        {"handle":11,"type":"WBT View Module","pl":100,"pr":140,"pb":30}]})");
    // The second cable names module 99, which is not in the view, and has to be dropped without
    // stopping the third.
    const std::string list = R"(<?xml version="1.0" encoding="utf-8" ?>
<Cables>
  <Cable fm="10" tm="11" fp="0" tp="1" c="7" />
  <Cable fm="10" tm="99" fp="0" tp="1" c="1" />
  <Cable fm="11" tm="10" fp="1" tp="0" c="-2" />
</Cables>)";
    // TestView records the list; the base view builds the cables.
    f.view.ViewBase::onPatchCablesChanged(list.data(), static_cast<int32_t>(list.size()));
    std::vector<WB2::PatchCableView*> cables;
    for (const auto& child : f.view.children)
    {
        if (auto* cable = dynamic_cast<WB2::PatchCableView*>(child.get()))
            cables.push_back(cable);
    }
    // The cables keep the order of the list: index 0 is the one with colour 7, index 1 the one
    // with -2.
    ASSERT_EQ(cables.size(), 2u);
    EXPECT_EQ(cables[0]->colourIndex(), 2); // 7 taken modulo 5
    // In C++ -2 % 5 is -2, so a plain remainder would fall outside the five colours. Only the
    // range is fixed here, not which colour a negative number gets.
    EXPECT_GE(cables[1]->colourIndex(), 0);
    EXPECT_LT(cables[1]->colourIndex(), 5);
    // A new list replaces the cables.
    f.view.ViewBase::onPatchCablesChanged("", 0);
    // An empty list of size 0 is valid input and leaves the view without cables.
    for (const auto& child : f.view.children)
        EXPECT_EQ(dynamic_cast<WB2::PatchCableView*>(child.get()), nullptr);
}
