// Slider, list entry, text entry and keyboard: their panel rectangle, their
// JSON as the GUI modules that draw them, and what they tell their container.
// The document picks their classes and forms by type id, so they are tested on
// the built-in modules' own types, pins and all.

#include "document/ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/Ctl_Combo.h"
#include "document/Ctl_Keyboard2.h"
#include "document/Ctl_Slider.h"
#include "document/Ctl_Text.h"
#include "document/DocObFactory.h"
#include "document/IPlug.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include <stdexcept>

using namespace doctest;

namespace
{
// The type the built-in modules register under the id.
Module_Info* productType(const wchar_t* id)
{
    // A missing type throws, since a helper that returns a value cannot use ASSERT. The test then
    // fails with the id in the message and never passes a null type to the factory.
    Module_Info* type = ModuleRegistry::instance().findModule(id);
    if (!type)
        throw std::runtime_error("no built-in type " + narrow(id));
    return type;
}

// The test types a test registers leave the registry with it: other tests here compare the
// registry with what the program lists.
struct TestTypes
{
    ~TestTypes()
    {
        // Runs after every test of the fixture, including those that registered neither id, so
        // removeModule also gets ids that are not in the registry.
        for (const wchar_t* id : {L"Test Bare Text Entry", L"Test Text Sink"})
            ModuleRegistry::instance().removeModule(id);
    }
};

struct PanelControls : ::testing::Test
{
    PanelControls() { fx.master()->AddListener(&listener); }
    // The listener is a member, so it is taken off the container here, before the members are
    // destroyed.
    ~PanelControls() override { fx.master()->RemoveListener(&listener); }

    static void setPin(CUG* module, const wchar_t* name, const wchar_t* value)
    {
        IPlug* pin = module->GetPlugByName(name);
        // ASSERT leaves just this helper when the pin is missing; the test records the failure and
        // goes on.
        ASSERT_NE(pin, nullptr) << narrow(name);
        pin->SetDefault(value);
    }

    // The {"default", "Id"} pairs appended after the module's own pins.
    static std::vector<std::pair<std::string, int>> appended(const Json::Value& value, std::size_t ownPins)
    {
        std::vector<std::pair<std::string, int>> list;
        // The control adds its pins at the end, so everything from index ownPins onwards is its
        // own addition, in the order it was written.
        for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(ownPins); i < value["Pins"].size(); ++i)
            list.emplace_back(value["Pins"][i]["default"].asString(), value["Pins"][i]["Id"].asInt());
        return list;
    }

    static std::size_t ownPinCount(CUG* module, int saveMode)
    {
        Json::Value plain;
        // The qualified call skips the control's override and exports what a plain module would.
        // The save mode must be the one used for the export being compared, or the counts may not
        // match.
        module->CUG::ExportJson(plain, saveMode);
        return plain["Pins"].size();
    }

    // Declared first and so destroyed last: the types leave the registry after the document, whose
    // modules use them, is gone.
    TestTypes types;
    DocumentFixture fx;
    RecordingListener listener;
    RecordingResources resources;
};
} // namespace

TEST_F(PanelControls, TheFactoryMakesAControlClassPerTypeName)
{
    // The factory hands over ownership. These objects never join a container, so the test deletes
    // them itself.
    std::unique_ptr<CDocOb> slider(createDocOb(productType(L"Slider")));
    std::unique_ptr<CDocOb> list(createDocOb(productType(L"List Entry")));
    std::unique_ptr<CDocOb> text(createDocOb(productType(L"Text Entry")));
    std::unique_ptr<CDocOb> keyboard(createDocOb(productType(L"KeyBoard")));
    EXPECT_NE(dynamic_cast<Ctl_Slider*>(slider.get()), nullptr);
    EXPECT_NE(dynamic_cast<Ctl_Combo*>(list.get()), nullptr);
    EXPECT_NE(dynamic_cast<Ctl_Text*>(text.get()), nullptr);
    EXPECT_NE(dynamic_cast<Ctl_Keyboard2*>(keyboard.get()), nullptr);
}

TEST_F(PanelControls, AListEntryPresentsItselfAsTheListEntryGuiModule)
{
    CUG* list = fx.add(productType(L"List Entry"));
    list->SetTitle(L"Wave");
    setPin(list, L"Appearance", L"2");
    setPin(list, L"Hint", L"pick one");
    // The order is left, top, right, bottom, so "pl" is 8 and "pb" is 40 in the export.
    list->SetRect(viewtype::panel, {8, 16, 88, 40});
    // Gives the index where the appended pins begin. They are then the appearance, the title and
    // the hint, in that order.
    const std::size_t own = ownPinCount(list, 3);

    Json::Value value;
    list->ExportJson(value, 3);
    EXPECT_EQ(value["type"].asString(), "WB List Entry");
    EXPECT_EQ(value["pl"].asInt(), 8);
    EXPECT_EQ(value["pb"].asInt(), 40);
    EXPECT_EQ(appended(value, own),
              (std::vector<std::pair<std::string, int>>{{"2", 13}, {"Wave", 14}, {"pick one", 11}}));
    // Mode 3 asks for no images; the export in mode 4 below does.
    EXPECT_TRUE(resources.resolved.empty());

    Json::Value exported;
    list->ExportJson(exported, 4);
    std::vector<std::string> requests;
    for (const auto& r : resources.resolved)
    {
        EXPECT_EQ(r.handle, list->GetHandle());
        EXPECT_EQ(r.skin, "");
        requests.push_back(r.name + "/" + r.type);
    }
    // Two images, each asked for as the picture and then as its metadata.
    EXPECT_EQ(requests,
              (std::vector<std::string>{"button_sm/Image", "button_sm/ImageMeta", "led/Image", "led/ImageMeta"}));
}

TEST_F(PanelControls, ASliderAppendsItsAppearanceHintReadoutAndTitle)
{
    CUG* slider = fx.add(productType(L"Slider"));
    setPin(slider, L"Show Readout", L"0");
    setPin(slider, L"Show Title On Panel", L"0");
    setPin(slider, L"Hint", L"cutoff");
    const std::size_t own = ownPinCount(slider, 3);
    Json::Value value;
    slider->ExportJson(value, 3);
    EXPECT_EQ(value["type"].asString(), "WB Slider");
    // With the title switched off there is no fourth entry for it, while a switched-off readout is
    // still written, as "0". The appearance was not set, so "1" is the type's default.
    EXPECT_EQ(appended(value, own), (std::vector<std::pair<std::string, int>>{{"1", 15}, {"cutoff", 14}, {"0", 23}}));

    // The images of the appearance, for the exported panel only.
    const std::pair<const wchar_t*, std::vector<std::string>> images[] = {
        {L"-1", {}},
        {L"8", {"button_sm", "button_sm"}},
        {L"3", {"knob_med", "knob_med"}},
        {L"12", {}},
    };
    for (const auto& [appearance, expected] : images)
    {
        setPin(slider, L"Appearance", appearance);
        // The recorder adds to its list, so requests from the previous appearance have to go
        // first.
        resources.resolved.clear();
        Json::Value exported;
        slider->ExportJson(exported, 4);
        std::vector<std::string> names;
        for (const auto& r : resources.resolved)
            names.push_back(r.name);
        EXPECT_EQ(names, expected) << narrow(appearance);
    }
}

TEST_F(PanelControls, AControlWithoutATitlePinShowsItsTitle)
{
    // This type has a single output and no pin that could switch the title off, so the control has
    // to fall back to showing it.
    Module_Info* bare = testType(L"Test Bare Text Entry", 0x180, {}, {{L"Text Out", 1, 1}});
    Ctl_Text text(bare);
    EXPECT_TRUE(text.GetShowTitleOnPanel());
    text.SetTitle(L"Name");
    Json::Value value;
    text.ExportJson(value, 2);
    EXPECT_EQ(value["type"].asString(), "WB Text Entry");
    // The title is the last pin appended here, so its place does not depend on how many come
    // before it.
    const Json::Value& last = value["Pins"][value["Pins"].size() - 1];
    EXPECT_EQ(last["default"].asString(), "Name");
    EXPECT_EQ(last["Id"].asInt(), 12);
}

TEST_F(PanelControls, ThePanelRectangleIsSavedAndReadUntilTheFirstMissingNumber)
{
    CUG* slider = fx.add(productType(L"Slider"));
    slider->SetRect(viewtype::panel, {10, 20, 50, 60});
    tinyxml2::XMLDocument xml;
    DocArchive store;
    // The same Serialise call writes or reads depending on this flag; the second archive below
    // leaves it unset and reads.
    store.storing = true;
    store.element = xml.NewElement("module");
    xml.InsertEndChild(store.element);
    slider->Serialise(store);
    const auto* rect = store.element->FirstChildElement("panelRect");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->IntAttribute("l"), 10);
    EXPECT_EQ(rect->IntAttribute("b"), 60);

    tinyxml2::XMLDocument partial;
    // The "t" is missing. The left and right edges are taken as 10 and 50, reading stops at "t",
    // and the 7 in "b" is never used. The slider's old 20 and 60 do not survive either: both
    // become 0.
    partial.Parse(R"(<module type="Slider"><panelRect l="10" r="50" b="7"/></module>)");
    DocHandleMap handles;
    DocArchive load;
    load.source = partial.RootElement();
    load.handles = &handles;
    slider->Serialise(load);
    EXPECT_EQ(slider->GetRect(viewtype::panel), (DocRect{10, 0, 50, 0}));
}

TEST_F(PanelControls, TheKeyboardSavesItsRectangleAndOlderFilesStillLoad)
{
    CUG* keyboard = fx.add(productType(L"KeyBoard"));
    keyboard->SetRect(viewtype::panel, {5, 6, 7, 8});
    wbtest::TempFolder folder;
    ASSERT_TRUE(fx.document->SaveAs((folder / "k.wirebench").wstring()));
    auto loaded = openDocument(fx.application, (folder / "k.wirebench").wstring());
    ASSERT_TRUE(loaded);
    // The handle is saved with the module, so it finds the same keyboard in the reloaded document.
    auto* read = dynamic_cast<CUG*>(loaded->GetHandles().Find(keyboard->GetHandle()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetRect(viewtype::panel), (DocRect{5, 6, 7, 8}));
    EXPECT_TRUE(read->GetShowTitleOnPanel());

    // This module has no panelRect at all; it must still load, with an empty rectangle.
    folder.write("older.wirebench", R"(<Document file_format="150000"><master_container type="Container">
        <modules><module type="KeyBoard" handle="9"/></modules></master_container></Document>)");
    auto older = openDocument(fx.application, (folder / "older.wirebench").wstring());
    ASSERT_TRUE(older);
    EXPECT_EQ(dynamic_cast<CUG*>(older->GetHandles().Find(9))->GetRect(viewtype::panel), DocRect{});
}

TEST_F(PanelControls, ContainersHearOfChangesThePanelShows)
{
    CUG* slider = fx.add(productType(L"Slider"));
    // Adding a module can notify as well, so the list is emptied before each step that is counted.
    listener.received.clear();
    slider->SetRect(viewtype::panel, {1, 1, 9, 9});
    // Setting the same rectangle again must stay silent, hence one notification for two calls.
    slider->SetRect(viewtype::panel, {1, 1, 9, 9});
    EXPECT_EQ(listener.count(notify::panelRectChanged), 1);

    listener.received.clear();
    slider->SetTitle(L"Renamed");
    EXPECT_EQ(listener.count(notify::objectChanged), 1);
    // A changed value reaches the module twice once pins are initialised (the
    // value's observer and the change itself): what counts is that it arrives.
    listener.received.clear();
    setPin(slider, L"Hint", L"new hint");
    EXPECT_GE(listener.count(notify::objectChanged), 1);
    listener.received.clear();
    setPin(slider, L"Show Title On Panel", L"0");
    EXPECT_GE(listener.count(notify::objectChanged), 1);
    listener.received.clear();
    // The panel does not show this pin's value, so a change to it needs no redraw.
    setPin(slider, L"Signal Out", L"3");
    EXPECT_EQ(listener.count(notify::objectChanged), 0);

    // A new wire from the text entry's output redraws it; a combo box redraws on a new list
    // unless it is one.
    CUG* text = fx.add(productType(L"Text Entry"));
    CUG* sink = fx.add(testType(L"Test Text Sink", 0x100, {}, {{L"In", 0, 1}}));
    listener.received.clear();
    // The wire goes by pin index, so the output is looked up by name first and the test does not
    // depend on the pin order.
    fx.connect(text, text->GetPlugIndex(text->GetPlugByName(L"Text Out")), sink, 0);
    EXPECT_GE(listener.count(notify::objectChanged), 1);

    CUG* list = fx.add(productType(L"List Entry"));
    IPlug* choice = list->GetPlugByName(L"Choice");
    listener.received.clear();
    // Calls the handler directly, with the pin as both arguments. In its default appearance the
    // list entry ignores a new list; with appearance 4 the same message brings a redraw.
    list->OnPlugMessage(choice, choice, plugmsg::enumListChanged);
    EXPECT_EQ(listener.count(notify::objectChanged), 0);
    setPin(list, L"Appearance", L"4");
    // Setting the appearance notifies too, so the list is cleared after it. The two messages that
    // follow bring one notification between them.
    listener.received.clear();
    list->OnPlugMessage(choice, choice, plugmsg::enumListChanged);
    list->OnPlugMessage(choice, choice, 47);
    EXPECT_EQ(listener.count(notify::objectChanged), 1);
}
