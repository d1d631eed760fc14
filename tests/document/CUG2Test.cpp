// The module object of module-SDK types: made for every SDK record, its own panel rectangle (kept
// only for types shown on the panel, always saved, read until the first missing number).

#include "DocumentTestSupport.h"

#include "core/PinDatatype.h"
#include "document/CUG2.h"
#include "document/DocObFactory.h"
#include "moduledb/ModuleFlags.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

using namespace doctest;

namespace
{
// Checks that type records made as SDK types turn into CUG2 objects, and how such an object keeps,
// saves and reads its panel rectangle. The two type helpers differ in the showOnPanel flag, which
// decides whether a rectangle set for the panel view is kept. The helpers stored and load run the
// same Serialise call in both directions: the first with an element to write into, the second with
// a source element and a handle map.
Module_Info* panelSdkType()
{
    return testType(L"Test SDK On Panel", moduleflag::showOnPanel | moduleflag::showOnStructure, {},
                    {PinSpec(L"In", DR_IN, DT_FLOAT)}, true);
}

Module_Info* structureSdkType()
{
    return testType(L"Test SDK Off Panel", moduleflag::showOnStructure, {}, {PinSpec(L"In", DR_IN, DT_FLOAT)}, true);
}

// The module's project-file element.
tinyxml2::XMLElement* stored(CUG* module, tinyxml2::XMLDocument& xml)
{
    DocArchive archive;
    archive.storing = true;
    archive.element = xml.NewElement("module");
    // The element belongs to the caller's XML document, so the returned pointer is good only as
    // long as that document lives.
    xml.InsertEndChild(archive.element);
    module->Serialise(archive);
    return archive.element;
}

void load(CUG* module, const char* text)
{
    tinyxml2::XMLDocument xml;
    xml.Parse(text);
    DocHandleMap handles;
    // The storing flag is left at its default, which makes Serialise read from the source element.
    DocArchive archive;
    archive.source = xml.RootElement();
    archive.handles = &handles;
    module->Serialise(archive);
}
} // namespace

TEST(CUG2, EverySdkRecordMakesOneWhateverItsId)
{
    std::unique_ptr<CDocOb> made(createDocOb(panelSdkType()));
    EXPECT_NE(dynamic_cast<CUG2*>(made.get()), nullptr);
    std::unique_ptr<CDocOb> plain(createDocOb(floatType()));
    // A record that is not an SDK type gives some other class.
    EXPECT_EQ(dynamic_cast<CUG2*>(plain.get()), nullptr);
    // The kind of record decides before the id.
    std::unique_ptr<CDocOb> slider(
        createDocOb(testType(L"Slider SDK twin", 0, {}, {PinSpec(L"Out", DR_OUT, DT_FLOAT)}, true)));
    EXPECT_NE(dynamic_cast<CUG2*>(slider.get()), nullptr);
}

TEST(CUG2, APanelRectangleIsKeptOnlyForTypesOnThePanel)
{
    DocumentFixture fixture;
    auto* onPanel = dynamic_cast<CUG2*>(fixture.add(panelSdkType()));
    auto* offPanel = dynamic_cast<CUG2*>(fixture.add(structureSdkType()));
    ASSERT_TRUE(onPanel && offPanel);
    RecordingListener listener;
    fixture.master()->AddListener(&listener);
    // Adding the modules may have marked the document as modified, so the flag is cleared to make
    // the checks below mean something.
    fixture.document->SetModified(false);

    offPanel->SetRect(viewtype::panel, {1, 2, 30, 40});
    // The call is dropped without a trace: no rectangle and no modified document.
    EXPECT_EQ(offPanel->GetRect(viewtype::panel), DocRect{});
    EXPECT_FALSE(fixture.document->IsModified());

    onPanel->SetRect(viewtype::panel, {1, 2, 30, 40});
    EXPECT_EQ(onPanel->GetRect(viewtype::panel), (DocRect{1, 2, 30, 40}));
    EXPECT_TRUE(fixture.document->IsModified());
    EXPECT_EQ(listener.count(notify::panelRectChanged), 1);
    onPanel->SetRect(viewtype::panel, {1, 2, 30, 40}); // the same: nothing
    EXPECT_EQ(listener.count(notify::panelRectChanged), 1);
    // The structure view keeps the module's own rectangle.
    onPanel->SetRect(viewtype::structure, {5, 5, 9, 9});
    EXPECT_EQ(onPanel->GetRect(viewtype::structure), (DocRect{5, 5, 9, 9}));
    fixture.master()->RemoveListener(&listener);

    // Saved either way, after the module's other children.
    tinyxml2::XMLDocument xml;
    const tinyxml2::XMLElement* element = stored(offPanel, xml);
    const tinyxml2::XMLElement* last = element->LastChildElement();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->Name(), "panelRect");
    // The default of -1 tells a missing attribute from a written 0, so this proves that the empty
    // rectangle was really saved.
    EXPECT_EQ(last->IntAttribute("r", -1), 0);
}

TEST(CUG2, APanelRectangleIsReadUntilTheFirstMissingNumber)
{
    DocumentFixture fixture;
    CUG* module = fixture.add(panelSdkType());
    load(module, R"(<module type="Test SDK On Panel"><panelRect l="7" t="9"/></module>)");
    // The numbers are read in the order l, r, t, b: r is missing, so reading stops there and the t
    // of 9 is never used.
    EXPECT_EQ(module->GetRect(viewtype::panel), (DocRect{7, 0, 0, 0}));
    load(module, R"(<module type="Test SDK On Panel"><panelRect l="7" r="20" t="9" b="x"/></module>)");
    // Here l, r and t are read and the unreadable b ends it, which leaves 0; DocRect lists them as
    // left, top, right, bottom.
    EXPECT_EQ(module->GetRect(viewtype::panel), (DocRect{7, 9, 20, 0}));
    load(module, R"(<module type="Test SDK On Panel"/>)");
    // Without the element the rectangle goes back to empty instead of keeping the values of the
    // load before.
    EXPECT_EQ(module->GetRect(viewtype::panel), DocRect{});
}
