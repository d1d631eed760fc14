// The container's project-file element with its view state, the reading of
// its children, and its JSON forms.

#include "ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/DocObFactory.h"
#include "document/IPlug.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

using namespace doctest;

namespace
{
// A null child name means the element itself. A missing child and a missing attribute both come
// back as "(none)", so a table row can expect absence with the same comparison as a value, but it
// cannot tell which of the two was missing.
std::string attribute(const tinyxml2::XMLElement* element, const char* child, const char* name)
{
    const auto* e = child ? element->FirstChildElement(child) : element;
    const char* value = e ? e->Attribute(name) : nullptr;
    return value ? value : "(none)";
}

// The caller owns the result, which has no parent yet. A test that needs a parent sets it, and
// takes it off again before the pointer lets go.
std::unique_ptr<CContainer> freshContainer()
{
    return std::unique_ptr<CContainer>(dynamic_cast<CContainer*>(createDocObById(L"Container")));
}
} // namespace

TEST(ContainerForms, AFreshContainerWritesItsDefaultViewState)
{
    auto container = freshContainer();
    tinyxml2::XMLDocument xml;
    auto* e = xml.NewElement("module");
    xml.InsertEndChild(e);
    container->ExportXml(e, 8);

    // Each row pairs a place with a value. The first name is the child element, or null for the
    // module element itself, and the second is the attribute. The "(none)" rows hold the rule that
    // these settings are not written while they have their defaults.
    const std::pair<std::pair<const char*, const char*>, std::string> expected[] = {
        {{nullptr, "PanelLocationZoom"}, "1"},  {{nullptr, "StructLocationZoom"}, "1"},
        {{"PanelLocationCenter", "x"}, "3984"}, {{"StructLocationCenter", "y"}, "3984"},
        {{"PanelLocation", "l"}, "30"},         {{"PanelLocation", "r"}, "530"},
        {{"PanelLocation", "b"}, "330"},        {{"StructLocation", "b"}, "400"},
        {{"PanelWndOffset", "cx"}, "-99999"},   {{"panel_rect", "l"}, "3732"},
        {{"panel_rect", "b"}, "4212"},          {{nullptr, "skin"}, "default3"},
        {{nullptr, "ViewOpenFlags"}, "(none)"}, {{nullptr, "m_locked"}, "(none)"},
        {{nullptr, "rack_module"}, "(none)"},   {{nullptr, "show_controls_on_panel_legacy"}, "(none)"},
    };
    for (const auto& [where, value] : expected)
        EXPECT_EQ(attribute(e, where.first, where.second), value) << where.second;

    std::vector<std::string> children;
    for (const auto* child = e->FirstChildElement(); child; child = child->NextSiblingElement())
        children.emplace_back(child->Name());
    // The whole list is compared, so an added, missing or moved child element fails the test, not
    // just a wrong one.
    const std::vector<std::string> order = {"plugs",
                                            "structRect",
                                            "modules",
                                            "lines",
                                            "PanelLocationCenter",
                                            "StructLocationCenter",
                                            "PanelWndPosition",
                                            "PanelLocation",
                                            "StructLocation",
                                            "PanelScroll",
                                            "StructScroll",
                                            "PanelWndOffset",
                                            "panel_rect"};
    EXPECT_EQ(children, order);
}

TEST(ContainerForms, ViewStateReadsZerosWhereTheFileSaysNothing)
{
    DocumentFixture fx;
    tinyxml2::XMLDocument xml;
    xml.Parse(R"(<module type="Container"><PanelWndPosition l="4" t="9"/></module>)");
    auto container = freshContainer();
    DocHandleMap handles;
    container->ImportXml(handles, xml.RootElement(), 8);
    // Zoom is the exception to the zeros: an absent zoom reads as 1.
    EXPECT_EQ(container->GetViewZoom(viewtype::panel), 1.0f);
    EXPECT_EQ(container->GetViewZoom(viewtype::structure), 1.0f);
    EXPECT_EQ(container->GetViewCenter(viewtype::panel), (DocPointF{0.0f, 0.0f}));
    EXPECT_EQ(container->GetPanelOffset(), (DocPoint{0, 0}));
    EXPECT_EQ(container->GetPanelRect(), DocRect{});
    EXPECT_EQ(container->GetViewLocation(viewtype::panel), DocRect{});
    EXPECT_EQ(container->GetSkin(), L"default3");
    // The left edge comes from l="4". The t="9" of the file does not arrive as the top, and the
    // edges that are absent read as 0.
    EXPECT_EQ(container->GetRect(viewtype::panel), (DocRect{4, 0, 0, 0}));
    // It ends with one free I/O pin.
    EXPECT_TRUE(container->GetPlugs().back()->IsSpare());

    xml.Parse(R"(<module PanelLocationZoom="0" skin="dark"><PanelLocation l="0" r="600" t="0" b="400"/>
        <PanelScroll x="10" y="20"/></module>)");
    auto other = freshContainer();
    other->ImportXml(handles, xml.RootElement(), 8);
    // A stored zoom of 0 is replaced by 1, just like an absent one.
    EXPECT_EQ(other->GetViewZoom(viewtype::panel), 1.0f);
    // Without a stored centre, the centre is worked out from the location and the scroll position:
    // (0 + 600) / 2 + 10 = 310 across and (0 + 400) / 2 + 20 = 220 down.
    EXPECT_EQ(other->GetViewCenter(viewtype::panel), (DocPointF{310.0f, 220.0f}));
    EXPECT_EQ(other->GetSkin(), L"dark");
}

TEST(ContainerForms, ChildrenKeepTheirOrderThroughSaveAndLoad)
{
    DocumentFixture fx;
    CContainer* container = fx.addContainer();
    CUG* a = fx.add(floatType(), container);
    CUG* b = fx.add(floatType(), container);
    fx.connect(a, 1, b, 0);
    tinyxml2::XMLDocument xml;
    auto* e = xml.NewElement("module");
    xml.InsertEndChild(e);
    container->ExportXml(e, 8);

    std::vector<int> written;
    for (const auto* m = e->FirstChildElement("modules")->FirstChildElement(); m; m = m->NextSiblingElement())
        written.push_back(m->IntAttribute("handle"));
    std::vector<int> inList;
    for (auto* child : container->GetChildren())
    {
        // Wires are written under "lines" and not under "modules", so they are left out of the
        // list that the written handles are compared with.
        if (!dynamic_cast<CLine2*>(child))
            inList.push_back(child->GetHandle());
    }
    EXPECT_EQ(written, inList);
    EXPECT_EQ(e->FirstChildElement("lines")->FirstChildElement("line")->IntAttribute("fMod"), a->GetHandle());

    auto copy = freshContainer();
    // The copy is only given a parent here. It is not adopted, so the unique_ptr remains its
    // owner.
    copy->SetParent(fx.master());
    DocHandleMap handles;
    copy->ImportXml(handles, e, 8);
    std::vector<int> read;
    for (auto* child : copy->GetChildren())
        read.push_back(child->GetHandle());
    // The extra entry is the wire: two I/O modules, a and b make four, and the copy must hold
    // five.
    ASSERT_EQ(read.size(), inList.size() + 1);
    EXPECT_TRUE(std::equal(inList.begin(), inList.end(), read.begin()));
    // The wire comes last, behind the modules whose pins it joins.
    EXPECT_TRUE(dynamic_cast<CLine2*>(copy->GetChildren().back())->IsValid());
    // The link is taken off before the unique_ptr destroys the copy, because the master never had
    // it in its child list.
    copy->SetParent(nullptr);
}

TEST(ContainerForms, JsonOfASubContainerDependsOnWhereItsControlsShow)
{
    DocumentFixture fx;
    CContainer* inner = fx.addContainer();
    // A module with a GUI section of the newer SDK shows on the panel.
    Module_Info* panelType = testType(L"Test Panel Module", 0x180, {}, {PinSpec(L"In", 0, 6)}, true);
    // The flag is set before the module is made from this type.
    panelType->hasGuiSection = true;
    fx.add(panelType, inner);

    Json::Value closed;
    inner->ExportJson(closed, 2);
    EXPECT_EQ(closed["type"].asString(), "Container");
    // While the controls do not show on the module, both lists are absent altogether rather than
    // empty.
    EXPECT_FALSE(closed.isMember("modules"));
    EXPECT_FALSE(closed.isMember("connections"));

    // Only this pin's default changes between the two exports, so it alone decides whether the
    // contents are written.
    inner->GetPlug(1)->SetDefault(L"1"); // "Controls on Module"
    Json::Value open;
    inner->ExportJson(open, 2);
    // This has to stop the test on failure, since indexing a missing member of a non-const
    // Json::Value would create it.
    ASSERT_TRUE(open.isMember("modules"));
    EXPECT_TRUE(open.isMember("connections"));
    // Its contents as a panel: the module.
    ASSERT_EQ(open["modules"].size(), 1u);
    EXPECT_EQ(open["modules"][0]["type"].asString(), "Test Panel Module");

    // Invisible on the panel: nothing at all.
    Json::Value panel;
    inner->ExportJson(panel, 3);
    // The export leaves the value untouched, which is why the same variable can serve for the
    // visible case below.
    EXPECT_TRUE(panel.isNull());
    inner->GetPlug(2)->SetDefault(L"1"); // "Visible"
    inner->ExportJson(panel, 3);
    EXPECT_EQ(panel["type"].asString(), "Container");
    EXPECT_EQ(panel["pl"].asInt(), 0);
}

TEST(ContainerForms, ViewModelAddsTheBackgroundAndGuiConnections)
{
    DocumentFixture fx;
    // Collects the resource lookups of all three exports, so it has to live as long as the test.
    RecordingResources resources;
    CUG* from = fx.add(guiDspType(false));
    CUG* to = fx.add(guiDspType(false));
    fx.connect(from, 1, to, 0); // G1 (GUI output, id 1) -> G0 (GUI input, id 0)

    Json::Value structure;
    fx.master()->ExportViewJson(structure, 2);
    EXPECT_EQ(structure["handle"].asInt(), fx.master()->GetHandle());
    EXPECT_EQ(structure["skin"].asString(), "default3");
    ASSERT_EQ(structure["connections"].size(), 1u);
    EXPECT_EQ(structure["connections"][0]["fMod"].asInt(), from->GetHandle());
    EXPECT_EQ(structure["connections"][0]["tMod"].asInt(), to->GetHandle());
    EXPECT_EQ(structure["connections"][0]["fPin"].asInt(), 1);
    // The wire ends at pin 0 and the member is left out, while pin 1 at the other end is written
    // as fPin.
    EXPECT_FALSE(structure["connections"][0].isMember("tPin"));
    EXPECT_EQ(structure["modules"].size(), 3u); // two modules and the wire

    Json::Value panel;
    fx.master()->ExportViewJson(panel, 3);
    // The background is the last entry of the module list.
    const Json::Value& background = panel["modules"][panel["modules"].size() - 1];
    EXPECT_EQ(background["type"].asString(), "WB Background Image");
    EXPECT_EQ(background["ignoremouse"].asString(), "true");
    EXPECT_EQ(background["pl"].asInt(), 3732);
    EXPECT_EQ(background["pb"].asInt(), 4212);
    EXPECT_EQ(background["Pins"][0]["default"].asString(), "background");
    // The background carries a handle number, but no object in the document is registered under
    // it.
    EXPECT_EQ(fx.document->GetHandles().Find(background["handle"].asInt()), nullptr);

    fx.document->vst_about_text = L"About";
    Json::Value exported;
    fx.master()->ExportViewJson(exported, 4);
    const Json::Value& exportedBackground = exported["modules"][exported["modules"].size() - 1];
    // The exported panel is moved to the origin: the edges 3732 and 4212 of the panel view become
    // 0 and 4212 - 3732 = 480.
    EXPECT_EQ(exportedBackground["pl"].asInt(), 0);
    EXPECT_EQ(exportedBackground["pr"].asInt(), 480);
    EXPECT_EQ(exportedBackground["pb"].asInt(), 480);
    EXPECT_EQ(exported["vst_about_text"].asString(), "About");
    // One lookup in total, although three views were written and two of them have a background.
    ASSERT_EQ(resources.resolved.size(), 1u);
    EXPECT_EQ(resources.resolved[0].name, "background");
    EXPECT_EQ(resources.resolved[0].type, "Image");
}
