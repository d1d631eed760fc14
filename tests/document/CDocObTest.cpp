// What every document object shares: selection, highlight, the common form
// attributes, help and about, deletion.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/DocObFactory.h"
#include "moduledb/ModuleRegistry.h"
#include "support/TempFolder.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

using namespace doctest;

// Checks the behaviour that document objects have in common, mostly on plain modules added to a
// DocumentFixture. Changes to an object are watched by a RecordingListener on the master
// container, while messages, help pages, opened addresses and rebuild requests are read from the
// fixture's application. Listeners are registered by pointer and live on the stack, so each test
// that adds one removes it before returning. The import and export tests need no document: they
// work on an object straight from createDocOb and pick the form by number.
TEST(CDocOb, HighlightFlagsNotifyOnlyWhenTheyChange)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    RecordingListener listener;
    fx.master()->AddListener(&listener);

    module->SetHighlightFlags(4);
    module->SetHighlightFlags(4);
    EXPECT_EQ(listener.count(notify::highlightChanged), 1);
    module->SetHighlightFlags(1);
    EXPECT_EQ(module->GetHighlightFlags(), 5);
    // A negative value is a mask that clears bits, a positive one sets them: 5 & -5 leaves 1,
    // since -5 has every bit but 4.
    module->SetHighlightFlags(-5);
    EXPECT_EQ(module->GetHighlightFlags(), 1);
    // Three real changes, 0 to 4, 4 to 5 and 5 to 1; the repeated 4 sent nothing.
    EXPECT_EQ(listener.count(notify::highlightChanged), 3);
    fx.master()->RemoveListener(&listener);
}

TEST(CDocOb, SelectingAnAlreadySelectedObjectSendsNothing)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    RecordingListener listener;
    fx.master()->AddListener(&listener);
    module->SetSelected(true, false);
    module->SetSelected(true, false);
    EXPECT_EQ(listener.count(notify::selectionChanged), 1);
    fx.master()->RemoveListener(&listener);
}

TEST(CDocOb, ClicksSelectAddAndToggle)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());

    a->SelectByClick(0);
    EXPECT_TRUE(a->IsSelected());
    b->SelectByClick(0x10000); // adds
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    b->SelectByClick(0); // plain click on a selected module keeps the selection
    EXPECT_TRUE(a->IsSelected());

    const auto currentBefore = fx.application.messages.size();
    (void)currentBefore;
    // The current object is announced by the application, not by the master container, so this
    // listener is attached there.
    RecordingListener appListener;
    fx.application.AddListener(&appListener);
    b->SelectByClick(0x20000); // toggles off, not the current object
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(appListener.count(notify::currentObject), 0);
    b->SelectByClick(0x20000);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(appListener.count(notify::currentObject), 1);

    b->SelectByClick(0x10000);
    // Both are cleared first, because a plain click on a module that is still selected would keep
    // the old selection and prove nothing.
    a->SetSelected(false);
    b->SetSelected(false);
    a->SelectByClick(0); // a plain click on an unselected module makes it the only one
    b->SelectByClick(0);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    fx.application.RemoveListener(&appListener);
}

TEST(CDocOb, CommonProjectFileAttributes)
{
    std::unique_ptr<CDocOb> object(createDocOb(floatType()));
    tinyxml2::XMLDocument xml;
    // NewElement leaves the element outside the tree, but the XML document still owns it and frees
    // it.
    auto* element = xml.NewElement("module");
    object->SetHandle(0);
    object->SetSelected(true);
    // Form 8 leaves out a zero handle, and leaves out the selection although the object is
    // selected.
    object->ExportXml(element, 8);
    EXPECT_STREQ(element->Attribute("type"), "Test Float");
    EXPECT_EQ(element->Attribute("handle"), nullptr);
    EXPECT_EQ(element->Attribute("selected"), nullptr);

    auto* viewElement = xml.NewElement("module");
    object->SetHandle(42);
    // Form 2 writes the selection as well, so a view can show it.
    object->ExportXml(viewElement, 2);
    EXPECT_STREQ(viewElement->Attribute("handle"), "42");
    EXPECT_STREQ(viewElement->Attribute("selected"), "true");

    Json::Value json;
    object->SetHandle(0);
    object->ExportJson(json, 8);
    EXPECT_EQ(json["handle"].asInt(), 0);
    EXPECT_FALSE(json.isMember("selected"));
    // Exporting again into the same value adds the member that form 8 left out.
    object->ExportJson(json, 2);
    EXPECT_TRUE(json["selected"].asBool());
}

TEST(CDocOb, ImportReadsTheHandleAndKeepsATypeTheObjectHas)
{
    std::unique_ptr<CDocOb> object(createDocOb(floatType()));
    tinyxml2::XMLDocument xml;
    xml.Parse(R"(<module type="Container" handle="17" selected="true"/>)");
    DocHandleMap handles;
    // Only the handle is taken over: the object was made with a type, so "Container" is ignored,
    // and form 8 does not read the selection.
    object->ImportXml(handles, xml.RootElement(), 8);
    EXPECT_EQ(object->GetHandle(), 17);
    EXPECT_EQ(object->GetTypeId(), L"Test Float");
    EXPECT_FALSE(object->IsSelected());

    CLine2 wire; // a wire is a "Line", whatever its element says
    // A handle that is not a number reads as 0.
    xml.Parse(R"(<line type="Container" handle="x"/>)");
    wire.ImportXml(handles, xml.RootElement(), 8);
    EXPECT_EQ(wire.GetHandle(), 0);
    EXPECT_EQ(wire.GetType(), ModuleRegistry::instance().findModule(L"Line"));
}

TEST(CDocOb, AboutNamesTypeHandleAndKind)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    // The menu command and a direct ShowAbout call both end in an application message, so either
    // way can be checked there.
    module->OnMenuCommand(256, menucmd::about, 0);
    ASSERT_EQ(fx.application.messages.size(), 1u);
    EXPECT_EQ(fx.application.messages[0],
              L"Type: Test Float\nHandle: " + std::to_wstring(module->GetHandle()) + L"\nInternal SDK");
    EXPECT_EQ(fx.application.messageTypes[0], 0x30);

    // This type is another kind of record, which changes the last line of the text.
    CUG* sdk = fx.add(autoDuplicateType());
    sdk->ShowAbout();
    EXPECT_NE(fx.application.messages.back().find(L"SDK V3 (internal)"), std::wstring::npos);
}

TEST(CDocOb, HelpPagesAndUrls)
{
    DocumentFixture fx;
    Module_Info* feedback = testType(L"Test Feedback", 0x100, {}, {});
    // This name has a page of its own: "delayed" occurs nowhere in it, so replacing characters
    // could not give that page.
    feedback->setName(L"Feedback - Volts");
    fx.add(feedback)->ShowHelp();
    Module_Info* odd = testType(L"Test Odd Name", 0x100, {}, {});
    // In the page name " (", ") " and ">" each end up as a single underscore, giving A_b_c_d.
    odd->setName(L"A (b) c>d");
    fx.add(odd)->ShowHelp();
    EXPECT_EQ(fx.application.helpPages, (std::vector<std::wstring>{L"mdl_Feedback_delayed.htm", L"mdl_A_b_c_d.htm"}));

    Module_Info* web = testType(L"Test Web Help", 0x100, {}, {}, true);
    // The scheme is recognised in capitals too, and the address is opened exactly as written.
    web->setHelpUrl(L"HTTP://example.invalid/page");
    fx.add(web)->ShowHelp();
    EXPECT_EQ(fx.application.shellOpened, (std::vector<std::wstring>{L"HTTP://example.invalid/page"}));

    Module_Info* missing = testType(L"Test Missing Help", 0x100, {}, {}, true);
    // Without a scheme the text names a help file; none exists for this fixture, so the user gets
    // a message.
    missing->setHelpUrl(L"guide.htm::/page.htm");
    fx.add(missing)->ShowHelp();
    EXPECT_EQ(fx.application.messages, (std::vector<std::wstring>{L"No Help Available."}));

    Module_Info* none = testType(L"Test No Help", 0x100, {}, {}, true);
    // A type with no help address does nothing at all: both counts stay at 1 from the calls
    // before.
    fx.add(none)->ShowHelp();
    EXPECT_EQ(fx.application.messages.size(), 1u);
    EXPECT_EQ(fx.application.shellOpened.size(), 1u);
}

TEST(CDocOb, DeleteMenuCommandRemovesTheObjectAndItsHandle)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    // The handle is saved before the deletion, so the later lookup does not have to go through the
    // module pointer.
    const int handle = module->GetHandle();
    ASSERT_EQ(fx.document->GetHandles().Find(handle), module);
    // Adding the module may already have asked for rebuilds, so only the growth from here on
    // counts.
    const int rebuilds = fx.application.rebuildRequests;
    module->OnMenuCommand(256, menucmd::deleteObject, 0);
    EXPECT_EQ(fx.document->GetHandles().Find(handle), nullptr);
    EXPECT_TRUE(fx.master()->GetChildren().empty());
    EXPECT_GT(fx.application.rebuildRequests, rebuilds);
    EXPECT_TRUE(fx.document->IsModified());
}

TEST(CDocOb, HelpFileFromThePluginsHelpFolderKeepsItsAnchor)
{
    wbtest::TempFolder folder;
    std::filesystem::create_directories(folder / "help");
    folder.write("help/guide.htm", "<html></html>");
    DocumentFixture fx;
    fx.application.pluginsFolder = folder.path().wstring();
    Module_Info* type = testType(L"Test File Help", 0x100, {}, {}, true);
    type->setHelpUrl(L"guide.htm::/page.htm");
    fx.add(type)->ShowHelp();
    ASSERT_EQ(fx.application.shellOpened.size(), 1u);
    // Only the part before "::" is looked up on disk; the rest is put back behind the full path.
    EXPECT_EQ(fx.application.shellOpened[0], (folder / "help/guide.htm").wstring() + L"::/page.htm");
    EXPECT_TRUE(fx.application.messages.empty());
}
