// Copy, paste and prefabs: the selection document, where pasted objects land,
// which handles they keep, and prefab files.

#include "DocumentTestSupport.h"
#include "EditingTestHelpers.h"

#include "document/CLine2.h"
#include "document/IPlug.h"
#include "moduledb/Module_Info.h"
#include "platform/Random.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace doctest;

namespace
{
// Names come back in document order, with repeats kept. The element must not be null, unlike in
// countChildren.
std::vector<std::string> childNames(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> names;
    for (const auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        names.emplace_back(child->Name());
    return names;
}

// A null element counts as zero children, so a caller can pass the result of a failed lookup
// directly. A missing list and an empty one therefore give the same number.
int countChildren(const tinyxml2::XMLElement* element)
{
    int n = 0;
    for (const auto* child = element ? element->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement())
        ++n;
    return n;
}

// An application whose save dialog answers with a chosen path.
struct DialogApplication : FakeApplication
{
    CWirebenchDocBase* GetCurrentDocument() const override { return document; }
    // The question is recorded first and the completion then runs before this returns, so a test
    // can check the outcome on the line after the command.
    void FileDialogForExtension(bool open, const std::wstring& extension, const std::wstring& initialPath,
                                FileDialogCompletion completion) override
    {
        asked.push_back({open, extension, initialPath});
        completion(answer, chosen);
    }
    void Rescan(bool modules, bool shellPlugins, bool prefabs) override
    {
        // An entry is true only when the prefabs alone were rescanned; any other combination is
        // recorded as false.
        rescans.push_back(!modules && !shellPlugins && prefabs);
    }
    struct Ask
    {
        bool open;
        std::wstring extension;
        std::wstring initialPath;
    };
    // The pointer is borrowed. The test that sets it must clear it before the document is
    // destroyed.
    CWirebenchDocBase* document = nullptr;
    // With 1 the save goes ahead; a test sets 2 to act as a cancelled dialog.
    int answer = 1;
    std::wstring chosen;
    std::vector<Ask> asked;
    std::vector<bool> rescans;
};

struct CopyPaste : ::testing::Test
{
    DocumentFixture fx;
};
} // namespace

// An empty selection is not an error for either side: the copy succeeds with no modules, lines or
// descriptions, and the paste returns null.
TEST_F(CopyPaste, CopyingNothingWritesEmptyListsAndPastingItOnlyDeselects)
{
    CUG* a = fx.add(floatType());
    fx.master()->SetAllSelected(false);
    ASSERT_TRUE(fx.master()->CopySelection());
    const tinyxml2::XMLElement* root = clipboardDocument().FirstChildElement("Document");
    ASSERT_NE(root, nullptr);
    // A missing attribute would read as 0, so this also proves that the format number was written.
    EXPECT_EQ(root->IntAttribute("file_format"), 150000);
    EXPECT_EQ(countChildren(root->FirstChildElement("modules")), 0);
    EXPECT_EQ(countChildren(root->FirstChildElement("lines")), 0);
    EXPECT_EQ(root->FirstChildElement("PluginList"), nullptr);

    a->SetSelected(true);
    const std::size_t before = fx.master()->GetChildren().size();
    // A null document means the clipboard is pasted, and a position of -1, -1 leaves the placement
    // to the paste itself.
    EXPECT_EQ(fx.master()->PasteXml({-1, -1}, viewtype::structure, nullptr), nullptr);
    EXPECT_EQ(fx.master()->GetChildren().size(), before);
    // The old selection is cleared even though no pasted object takes its place.
    EXPECT_FALSE(a->IsSelected());
}

// A wire is copied only if the modules at both its ends are. With a and b selected, the wire from
// a to b goes along and the one from b to c stays out.
TEST_F(CopyPaste, AWireToAnUnselectedModuleIsNotCopied)
{
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CUG* c = fx.add(floatType());
    fx.connect(a, 1, b, 0);
    fx.connect(b, 1, c, 0);
    fx.master()->SetAllSelected(false);
    a->SetSelected(true);
    b->SetSelected(true);
    ASSERT_TRUE(fx.master()->CopySelection());
    const auto* root = clipboardDocument().FirstChildElement("Document");
    EXPECT_EQ(countChildren(root->FirstChildElement("modules")), 2);
    EXPECT_EQ(countChildren(root->FirstChildElement("lines")), 1);

    fx.master()->PasteXml({-1, -1}, viewtype::structure, nullptr);
    // Three modules and two wires were there, and the paste adds two modules and one wire, giving
    // five and three.
    EXPECT_EQ(modulesOf(fx.master()).size(), 5u);
    EXPECT_EQ(wiresOf(fx.master()).size(), 3u);
    // The pasted objects are the selection now.
    EXPECT_FALSE(a->IsSelected());
    int selected = 0;
    for (auto* child : fx.master()->GetChildren())
        selected += child->IsSelected() ? 1 : 0;
    // Two modules and one wire were pasted. Wires take part in the selection too, so the count is
    // three.
    EXPECT_EQ(selected, 3);
}

TEST_F(CopyPaste, PastedObjectsKeepFreeHandlesAndClashingOnesGetNewOnes)
{
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CLine2* wire = fx.connect(a, 1, b, 0);
    fx.master()->SelectAll();
    ASSERT_TRUE(fx.master()->CopySelection());
    // The wire's handle is included, because wires share the handle map with the modules and can
    // clash in the same way.
    const std::set<int32_t> original{a->GetHandle(), b->GetHandle(), wire->GetHandle()};

    // Into another document every handle is free.
    DocumentFixture other;
    ASSERT_NE(other.master()->PasteXml({-1, -1}, viewtype::structure, nullptr), nullptr);
    std::set<int32_t> kept;
    for (auto* child : other.master()->GetChildren())
        kept.insert(child->GetHandle());
    EXPECT_EQ(kept, original);

    // Into the same document each object clashes.
    fx.master()->PasteXml({-1, -1}, viewtype::structure, nullptr);
    for (auto* child : fx.master()->GetChildren())
    {
        // After a paste the selection is exactly the pasted objects, which is how they are told
        // apart from the originals here.
        if (child->IsSelected())
        {
            EXPECT_EQ(original.count(child->GetHandle()), 0u);
            // A new handle is of use only if the map leads back to the same object, so the lookup
            // is checked as well as the number.
            EXPECT_EQ(fx.document->GetHandles().Find(child->GetHandle()), child);
        }
    }
    // The pasted wire is the last in the list; the check that it is selected confirms that the
    // right one was taken.
    auto* pastedWire = wiresOf(fx.master()).back();
    EXPECT_TRUE(pastedWire->IsSelected());
    // The file names the wire's ends by their old handles. When those clash, the wire must follow
    // the modules to their new handles, or it would end up on the original a.
    EXPECT_NE(pastedWire->GetFrom()->GetModule(), a);
}

// The landing point is partly random, so the test seeds the generator, draws the same numbers
// itself, and then seeds it again for the paste.
TEST_F(CopyPaste, AnAutomaticPasteLandsBelowRightOfTheCopyOnTheGrid)
{
    CUG* a = fx.add(floatType());
    const DocPointF centre = fx.master()->GetViewCenter(viewtype::structure);
    const DocRect r{static_cast<int32_t>(centre.x) - 100, static_cast<int32_t>(centre.y) - 100,
                    static_cast<int32_t>(centre.x) - 40, static_cast<int32_t>(centre.y) - 40};
    a->SetRect(viewtype::structure, r);
    a->SetSelected(true, true);
    ASSERT_TRUE(fx.master()->CopySelection());

    wbSrand(3);
    // Each draw gives a multiple of 8 from 0 to 56. The first two are not used here but must be
    // drawn, because the paste takes four numbers and the structure view uses the last two.
    // Changing their order or number in the paste breaks this test.
    const int px = (wbRand() & 7) * 8;
    const int py = (wbRand() & 7) * 8;
    const int sx = (wbRand() & 7) * 8;
    const int sy = (wbRand() & 7) * 8;
    (void)px;
    (void)py;
    wbSrand(3);
    auto* pasted = dynamic_cast<CUG*>(fx.master()->PasteXml({-1, -1}, viewtype::structure, nullptr));
    ASSERT_NE(pasted, nullptr);
    // This rounds to the nearest multiple of 12. A draw of 8 gives 36 + 8 = 44, then (44 + 6) / 12
    // = 4 in whole numbers, so the copy moves by 48.
    auto snap12 = [](int c) { return (c + 6) / 12 * 12; };
    // The distance is snapped, not the final position, so a copy keeps the original's alignment to
    // the grid. Its range is 36 to 96.
    EXPECT_EQ(pasted->GetRect(viewtype::structure).left, r.left + snap12(36 + sx));
    EXPECT_EQ(pasted->GetRect(viewtype::structure).top, r.top + snap12(36 + sy));
}

TEST_F(CopyPaste, AGivenPositionPlacesTheCopiedAnchorThere)
{
    CUG* a = fx.add(floatType());
    a->SetRect(viewtype::structure, {100, 100, 160, 160});
    a->SetSelected(true, true);
    ASSERT_TRUE(fx.master()->CopySelection());
    auto* pasted = dynamic_cast<CUG*>(fx.master()->PasteXml({400, 244}, viewtype::structure, nullptr));
    ASSERT_NE(pasted, nullptr);
    // The top left corner moves from 100, 100 to the given 400, 244 and the size of 60 by 60 is
    // kept, so the far corner is 460, 304.
    EXPECT_EQ(pasted->GetRect(viewtype::structure), (DocRect{400, 244, 460, 304}));
}

// Wiring to the spare pin uses it up and adds a new spare behind it. A pasted copy must not carry
// over the pins that grew this way.
TEST_F(CopyPaste, APastedModuleKeepsOnlyItsLastSparePin)
{
    CUG* sink = fx.add(autoDuplicateType());
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    const int pinsBefore = sink->GetPlugCount();
    const int spareIndex = pinsBefore - 1;
    ASSERT_TRUE(sink->GetPlug(spareIndex)->IsSpare());
    ASSERT_NE(fx.master()->AddLine(a->GetPlug(1), sink->GetPlug(spareIndex), -1), nullptr);
    // The pin at spareIndex + 1 exists only once the first wire has been made, so these two calls
    // cannot be swapped.
    ASSERT_NE(fx.master()->AddLine(b->GetPlug(1), sink->GetPlug(spareIndex + 1), -1), nullptr);
    ASSERT_EQ(sink->GetPlugCount(), pinsBefore + 2);

    sink->SetSelected(true, true);
    ASSERT_TRUE(fx.master()->CopySelection());
    auto* pasted = dynamic_cast<CUG*>(fx.master()->PasteXml({-1, -1}, viewtype::structure, nullptr));
    ASSERT_NE(pasted, nullptr);
    // The original has grown by two pins, while the copy is back at the starting count with its
    // last pin spare, ready to grow again.
    EXPECT_EQ(pasted->GetPlugCount(), pinsBefore);
    EXPECT_TRUE(pasted->GetPlug(pasted->GetPlugCount() - 1)->IsSpare());
}

TEST_F(CopyPaste, TheTopContainerNeverReceivesAnIoModule)
{
    CContainer* inner = fx.addContainer();
    // The children of a new container are its two I/O modules, which makes a selection that
    // consists of nothing else.
    for (auto* child : inner->GetChildren())
        child->SetSelected(true);
    tinyxml2::XMLDocument selection;
    // Writing to a separate document leaves the clipboard out of it, and the same selection can be
    // pasted twice below.
    inner->SelectionToXml(selection, false);

    const std::size_t before = fx.master()->GetChildren().size();
    // With nothing else to paste, the refusal shows as a null result, an unchanged child count and
    // a message.
    EXPECT_EQ(fx.master()->PasteXml({-1, -1}, viewtype::structure, &selection), nullptr);
    EXPECT_EQ(fx.master()->GetChildren().size(), before);
    EXPECT_EQ(fx.application.messages.back(), L"IO Modules only go inside a Container");

    CContainer* other = fx.addContainer();
    const std::size_t inside = other->GetChildren().size();
    EXPECT_NE(other->PasteXml({-1, -1}, viewtype::structure, &selection), nullptr);
    // An ordinary container accepts the same selection and holds the two pasted I/O modules beside
    // its own pair.
    EXPECT_EQ(other->GetChildren().size(), inside + 2);
}

// The root element's name is checked before its content, so even a modules list under another root
// is ignored.
TEST_F(CopyPaste, ADocumentWithoutADocumentRootPastesNothing)
{
    tinyxml2::XMLDocument document;
    document.Parse("<Other><modules/></Other>");
    fx.add(floatType());
    const std::size_t before = fx.master()->GetChildren().size();
    EXPECT_EQ(fx.master()->PasteXml({-1, -1}, viewtype::structure, &document), nullptr);
    EXPECT_EQ(fx.master()->GetChildren().size(), before);
}

TEST_F(CopyPaste, ThePrefabNameComesFromTheFirstNamedChildContainer)
{
    EXPECT_EQ(fx.master()->DefaultPrefabName(), L"myprefab.wirebenchprefab");
    fx.addContainer();
    // A container that still has its default title does not count as named, so the fallback name
    // stays.
    EXPECT_EQ(fx.master()->DefaultPrefabName(), L"myprefab.wirebenchprefab");
    CContainer* named = fx.addContainer();
    named->SetTitle(L"My:Filter?");
    // Added last, so first in the list.
    EXPECT_EQ(fx.master()->DefaultPrefabName(), L"MyFilter.wirebenchprefab");
    // Besides the nine characters that Windows forbids in file names, the caret is removed too.
    EXPECT_EQ(stripFileNameChars("a<b>c:d\"e/f\\g|h?i*j^k"), "abcdefghijk");
}

// The test first checks the written file, then inserts it into a document where one of the two
// module handles has been freed and the other is still in use.
TEST_F(CopyPaste, APrefabHoldsModulesLinesAndTheirDescriptions)
{
    wbtest::TempFolder folder;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    fx.connect(a, 1, b, 0);
    fx.master()->SelectAll();
    const std::wstring path = (folder.path() / "p.wirebenchprefab").wstring();
    ASSERT_TRUE(fx.master()->SaveSelectionAsPrefab(path));

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile((folder.path() / "p.wirebenchprefab").c_str()), tinyxml2::XML_SUCCESS);
    const auto* root = xml.FirstChildElement("Document");
    ASSERT_NE(root, nullptr);
    const auto names = childNames(root);
    EXPECT_NE(std::find(names.begin(), names.end(), "modules"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "lines"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "PluginList"), names.end());
    // The modules and lines stand directly under the root instead of inside a master container,
    // which sets a prefab apart from a saved project.
    EXPECT_EQ(std::find(names.begin(), names.end(), "master_container"), names.end());
    EXPECT_EQ(countChildren(root->FirstChildElement("modules")), 2);
    EXPECT_EQ(countChildren(root->FirstChildElement("lines")), 1);

    // Inserted again: only objects whose handle is taken get a new one.
    const int32_t kept = a->GetHandle();
    const int32_t taken = b->GetHandle();
    // Deleting a frees its handle and removes its wire, while b stays and keeps its own handle
    // taken.
    a->Delete();
    fx.application.resolveBase.clear();
    CDocOb* first = fx.master()->InsertPrefab(viewtype::structure, path, {0, 0});
    ASSERT_NE(first, nullptr);
    std::vector<int32_t> pasted;
    for (auto* child : fx.master()->GetChildren())
    {
        // The pasted wire is selected as well, so the cast keeps only the modules.
        if (child->IsSelected() && dynamic_cast<CUG*>(child))
            pasted.push_back(child->GetHandle());
    }
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(std::count(pasted.begin(), pasted.end(), kept), 1);
    EXPECT_EQ(std::count(pasted.begin(), pasted.end(), taken), 0);
    EXPECT_EQ(fx.document->GetHandles().Find(taken), b);
    // The wire went with the deleted module; the pasted one joins the two pasted modules.
    const auto wires = wiresOf(fx.master());
    // The original wire is gone, so the one wire left must be the pasted one. It starts at the
    // module that got a's old handle and ends at the new copy of b.
    ASSERT_EQ(wires.size(), 1u);
    EXPECT_EQ(wires.front()->GetFrom()->GetModule()->GetHandle(), kept);
    EXPECT_NE(wires.front()->GetTo()->GetModule(), b);
    EXPECT_TRUE(wires.front()->GetTo()->GetModule()->IsSelected());
}

TEST_F(CopyPaste, SavingAPrefabAsksForANameAndRescansThePrefabs)
{
    wbtest::TempFolder folder;
    DialogApplication application;
    // The document is set up by hand here because it needs the application with the answering
    // dialog in place of the fixture's own.
    auto document = std::make_unique<WirebenchDoc>();
    application.document = document.get();
    document->SetApplication(&application);
    ASSERT_TRUE(document->NewDocument());
    CContainer* master = document->GetMasterContainer();
    CUG* a = dynamic_cast<CUG*>(master->AddModule(viewtype::structure, floatType()->getId(), -1, {0, 0}));
    ASSERT_NE(a, nullptr);
    application.resolveBase.clear();
    // The chosen name has a different extension on purpose; the save must replace it, turning
    // chosen.txt into chosen.wirebenchprefab.
    application.chosen = (folder.path() / "chosen.txt").wstring();

    master->OnEditToPrefab();
    ASSERT_EQ(application.asked.size(), 1u);
    EXPECT_FALSE(application.asked[0].open);
    EXPECT_EQ(application.asked[0].extension, L"wirebenchprefab");
    EXPECT_EQ(application.asked[0].initialPath, L"myprefab.wirebenchprefab");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "chosen.wirebenchprefab"));
    // One save triggers exactly one rescan, limited to the prefabs.
    EXPECT_EQ(application.rescans, std::vector<bool>{true});

    // A cancelled dialog writes nothing.
    application.answer = 2;
    application.chosen = (folder.path() / "other.wirebenchprefab").wstring();
    master->OnEditToPrefab();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "other.wirebenchprefab"));
    // The application's pointer is cleared before the document is destroyed, so GetCurrentDocument
    // cannot hand out a document that is going away.
    application.document = nullptr;
    document.reset();
}
