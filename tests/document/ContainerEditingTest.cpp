// What a container does to its own children: inserting modules and prefabs
// on the grid, deleting, reordering, its menu commands and its plug-in id.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/IPlug.h"
#include "document/IUndoHistory.h"
#include "moduledb/Module_Info.h"
#include "platform/Random.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace doctest;

namespace
{
// Keeps the description of each checkpoint in order, so a test can tell from the last entry
// whether an edit was recorded. A reset adds an entry too and does not empty the list.
struct RecordingHistory : IUndoHistory
{
    void ResetHistory() override { steps.push_back(L"Loaded Document"); }
    void PushFullCheckpoint(const std::wstring& description) override { steps.push_back(description); }
    std::vector<std::wstring> steps;
};

// The tests wire plug 1 of one such module to plug 0 of another.
Module_Info* plainType()
{
    return floatType();
}

struct ContainerEditing : ::testing::Test
{
    // The history is attached only after the fixture has been built, so steps holds nothing from
    // before that point.
    ContainerEditing() { fx.application.undoHistory = &history; }
    // Copies the pointers in list order. Comparing a copy taken before an edit with one taken
    // after shows both membership and order unchanged.
    std::vector<CDocOb*> children() const
    {
        return {fx.master()->GetChildren().begin(), fx.master()->GetChildren().end()};
    }
    // Needs at least one message to have been reported, since back() on an empty list is
    // undefined.
    const std::wstring& lastMessage() const { return fx.application.messages.back(); }

    // Declared before fx, so it is destroyed after it: the application's pointer to the history
    // stays valid while the document is torn down.
    RecordingHistory history;
    DocumentFixture fx;
};

// Rounds to the nearest grid multiple by adding half a step and dividing. With a grid of 12, 100
// becomes 106 / 12 = 8, giving 96. The division truncates toward zero, so -7 becomes -1 / 12 = 0,
// not -12.
int32_t snapped(int64_t c, int grid)
{
    return static_cast<int32_t>((c + grid / 2) / grid * grid);
}
} // namespace

TEST_F(ContainerEditing, PositionsSnapWithTruncatingDivision)
{
    struct Case
    {
        int view;
        DocPoint point;
        DocPoint expected;
    };
    // The expected points follow from a step of 8 on the panel and 12 in the structure view. On
    // the panel, 13 gives 17 / 8 = 2, so 16; -9 gives -5 / 8 = 0, so 0; and -20 gives -16 / 8 =
    // -2, so -16. Rounding down would put -9 at -8.
    for (const Case& c : {Case{viewtype::panel, {13, 13}, {16, 16}}, Case{viewtype::panel, {0, -9}, {0, 0}},
                          Case{viewtype::panel, {3, -20}, {0, -16}}, Case{viewtype::structure, {100, 200}, {96, 204}},
                          Case{viewtype::structure, {800, -7}, {804, 0}}})
    {
        CUG* module = fx.master()->AddModule(c.view, L"Container", -1, c.point);
        ASSERT_NE(module, nullptr);
        const DocRect r = module->GetRect(c.view);
        EXPECT_EQ((DocPoint{r.left, r.top}), c.expected) << c.view << ": " << c.point.x << "," << c.point.y;
    }
}

TEST_F(ContainerEditing, ANegativeXPlacesTheModuleNearTheViewCentre)
{
    const DocPointF centre = fx.master()->GetViewCenter(viewtype::structure);
    // The seed is set twice: once to predict the two offsets, then again so that AddModule draws
    // the same numbers. The prediction must draw x before y, as the insertion does.
    wbSrand(7);
    // The mask leaves 0 to 63, so each offset lies between -31 and 32.
    const int dx = (wbRand() & 63) - 31;
    const int dy = (wbRand() & 63) - 31;
    wbSrand(7);
    CUG* module = fx.master()->AddModule(viewtype::structure, floatType()->getId(), -1, {-1, 5});
    ASSERT_NE(module, nullptr);
    const DocRect r = module->GetRect(viewtype::structure);
    // The cast drops any fraction of the centre before the offset is added, and the sum is then
    // snapped to the structure grid of 12. The y of 5 passed in plays no part in the result.
    EXPECT_EQ(r.left, snapped(static_cast<int64_t>(centre.x) + dx, 12));
    EXPECT_EQ(r.top, snapped(static_cast<int64_t>(centre.y) + dy, 12));
}

TEST_F(ContainerEditing, AnInsertedModuleTakesTheHandleItIsGivenUnlessTaken)
{
    const int32_t free = fx.document->GetHandles().NewHandle();
    CUG* module = fx.master()->AddModule(viewtype::structure, plainType()->getId(), free, {0, 0});
    EXPECT_EQ(module->GetHandle(), free);
    // The handle now belongs to the first module, so the second insertion succeeds under another
    // one and the look-up below still finds the first.
    CUG* second = fx.master()->AddModule(viewtype::structure, plainType()->getId(), free, {0, 0});
    EXPECT_NE(second->GetHandle(), free);
    EXPECT_EQ(fx.document->GetHandles().Find(free), module);
}

TEST_F(ContainerEditing, RefusedInsertionsLeaveTheContainerAsItWas)
{
    const auto before = children();
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"Nothing Of That Name", -1, {0, 0}), nullptr);
    EXPECT_EQ(lastMessage(), L"Module not found in factory: Nothing Of That Name");
    // The id itself is known: the refusal comes from the outermost container, and the same id is
    // accepted by inner at the end of the test.
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"IO Mod", -1, {0, 0}), nullptr);
    EXPECT_EQ(lastMessage(), L"IO Modules only go inside a Container");
    EXPECT_EQ(children(), before);

    CContainer* inner = fx.addContainer();
    EXPECT_NE(inner->AddModule(viewtype::structure, L"IO Mod", -1, {0, 0}), nullptr);
}

TEST_F(ContainerEditing, PrefabNamesStayInsideThePrefabFolders)
{
    wbtest::TempFolder folder;
    fx.application.resolveBase = folder.path().wstring() + L"/";
    const auto before = children();
    // The names try a parent folder, a leading double slash, a climb out through a sub-folder, a
    // drive letter and no name at all.
    for (const wchar_t* id : {L"*P=../outside.wirebenchprefab", L"*P=//etc/x.wirebenchprefab",
                              L"*P=sub/../../x.wirebenchprefab", L"*P=C:\\x.wirebenchprefab", L"*P="})
    {
        // Emptied for each id, so the count of one below belongs to this insertion alone.
        fx.application.messages.clear();
        EXPECT_EQ(fx.master()->AddModule(viewtype::structure, id, -1, {0, 0}), nullptr);
        EXPECT_EQ(fx.application.messages.size(), 1u) << std::wstring(id);
    }
    EXPECT_EQ(children(), before);
}

TEST_F(ContainerEditing, AnUnsupportedOrMissingPrefabFailsWithItsMessage)
{
    wbtest::TempFolder folder;
    fx.application.resolveBase = folder.path().wstring() + L"/";
    // No notes.txt exists in the folder, yet the message is about the format, so the extension is
    // judged before the file is looked for.
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"*P=notes.txt", -1, {0, 0}), nullptr);
    EXPECT_EQ(lastMessage(), L"Unsupported prefab file format: .txt");
    // The leading backslash is dropped, as the file name in the message shows.
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"*P=\\absent.wirebenchprefab", -1, {0, 0}), nullptr);
    EXPECT_EQ(lastMessage(), L"Can't open file absent.wirebenchprefab, error = XML_ERROR_FILE_NOT_FOUND\n");
}

// A prefab is read as a document is: one larger than a document may be is refused by its size,
// before a byte of it is read, naming the size and the bound.
TEST_F(ContainerEditing, APrefabLargerThanADocumentMayBeIsRefusedByItsSize)
{
    wbtest::TempFolder folder;
    fx.application.resolveBase = folder.path().wstring() + L"/";
    const int file = ::open((folder / "huge.wirebenchprefab").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    // Sets the size to 2^40 = 1099511627776 bytes without writing any data. The shift is done in
    // off_t because 1 << 40 would not fit an int.
    ASSERT_EQ(::ftruncate(file, off_t{1} << 40), 0);
    ::close(file);
    const auto before = children();
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"*P=huge.wirebenchprefab", -1, {0, 0}), nullptr);
    EXPECT_EQ(lastMessage(), L"Can't open file huge.wirebenchprefab: it holds 1099511627776 bytes, more than the "
                             L"256 MiB (268435456 bytes) a document may hold.");
    EXPECT_EQ(children(), before);
}

TEST_F(ContainerEditing, AnInsertedPrefabReturnsItsFirstPastedModule)
{
    wbtest::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "dir");
    fx.application.resolveBase = folder.path().wstring() + L"/";
    CUG* source = fx.add(plainType());
    source->SetSelected(true, true);
    // Only the selection is saved, which is why the source is selected first. The sub-folder has
    // to exist by then.
    ASSERT_TRUE(fx.master()->SaveSelectionAsPrefab((folder.path() / "dir" / "x.wirebenchprefab").wstring()));

    // The leading slash is taken as part of the id and not as the root of the file system: the
    // file found is dir/x.wirebenchprefab under the resolve base.
    CUG* inserted = fx.master()->AddModule(viewtype::structure, L"*P=/dir/x.wirebenchprefab", -1, {120, 120});
    ASSERT_NE(inserted, nullptr);
    EXPECT_NE(inserted, source);
    EXPECT_EQ(inserted->GetTypeId(), plainType()->getId());
    EXPECT_TRUE(fx.master()->IsChild(inserted));
    // The selection passes from the source to the pasted module.
    EXPECT_TRUE(inserted->IsSelected());
    EXPECT_FALSE(source->IsSelected());
}

// A prefab is read as a document is: a character reference that stands for no character (which
// tinyxml2 would take as the end of the text) refuses the file, naming the reference.
TEST_F(ContainerEditing, APrefabWithAReferenceToNoCharacterIsRefused)
{
    wbtest::TempFolder folder;
    fx.application.resolveBase = folder.path().wstring() + L"/";
    CUG* source = fx.add(plainType());
    source->SetSelected(true, true);
    ASSERT_TRUE(fx.master()->SaveSelectionAsPrefab((folder.path() / "good.wirebenchprefab").wstring()));
    std::string bytes = folder.read("good.wirebenchprefab");
    const auto root = bytes.find("<Document ");
    ASSERT_NE(root, std::string::npos) << bytes;
    // The searched text is 10 characters long with its trailing space, so the new attribute lands
    // directly before the first existing one and the file stays well formed apart from the
    // reference.
    bytes.insert(root + 10, "note=\"a&#0;b\" ");
    folder.write("bad.wirebenchprefab", bytes);

    const auto before = children();
    fx.application.messages.clear();
    EXPECT_EQ(fx.master()->AddModule(viewtype::structure, L"*P=bad.wirebenchprefab", -1, {0, 0}), nullptr);
    ASSERT_EQ(fx.application.messages.size(), 1u);
    EXPECT_EQ(lastMessage(), L"Can't open file bad.wirebenchprefab: the character reference \"&#0;\" on line 2 "
                             L"stands for no character XML allows.");
    EXPECT_EQ(children(), before);
    // The unaltered file still loads, so the refusal above is due to the inserted reference alone.
    EXPECT_NE(fx.master()->AddModule(viewtype::structure, L"*P=good.wirebenchprefab", -1, {0, 0}), nullptr);
}

TEST_F(ContainerEditing, APrefabIdFindsItsFileWithEitherSeparator)
{
    wbtest::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Synths" / "Pad");
    fx.application.resolveBase = folder.path().wstring() + L"/";
    CUG* source = fx.add(plainType());
    source->SetSelected(true, true);
    ASSERT_TRUE(
        fx.master()->SaveSelectionAsPrefab((folder.path() / "Synths" / "Pad" / "Pad.wirebenchprefab").wstring()));

    // The folder scan lists sub-folders with "\".
    for (const wchar_t* id : {L"*P=Synths\\Pad\\Pad.wirebenchprefab", L"*P=Synths/Pad/Pad.wirebenchprefab"})
    {
        // Both spellings must reach the same file on disk, which was saved through ordinary path
        // parts.
        CUG* inserted = fx.master()->AddModule(viewtype::structure, id, -1, {120, 120});
        ASSERT_NE(inserted, nullptr) << std::wstring(id);
        EXPECT_EQ(inserted->GetTypeId(), plainType()->getId());
    }
}

TEST_F(ContainerEditing, DeleteSelectionSaysWhetherAnythingWentAndRecordsOnlyThen)
{
    CUG* a = fx.add(plainType());
    CUG* b = fx.add(plainType());
    fx.connect(a, 1, b, 0);
    // Clears whatever selection the additions may have left, so that the first DeleteSelection has
    // nothing to remove.
    fx.master()->SetAllSelected(false);
    EXPECT_FALSE(fx.master()->DeleteSelection());
    // Earlier edits may or may not have recorded steps, so the list may be empty. It must only not
    // end with a deletion.
    EXPECT_TRUE(history.steps.empty() || history.steps.back() != L"Delete");

    a->SetSelected(true);
    EXPECT_TRUE(fx.master()->DeleteSelection());
    EXPECT_EQ(history.steps.back(), L"Delete");
    // The wire between the two modules goes together with a, leaving b alone.
    EXPECT_EQ(children(), std::vector<CDocOb*>{b});
}

TEST_F(ContainerEditing, MoveToBackKeepsModulesBeforeWires)
{
    CUG* m2 = fx.add(plainType());
    CUG* m1 = fx.add(plainType());
    CLine2* w1 = fx.connect(m2, 1, m1, 0);
    CLine2* w2 = fx.connect(m1, 1, m2, 0);
    // New modules are put at the front and wires at the back, so m1, added second, comes first.
    ASSERT_EQ(children(), (std::vector<CDocOb*>{m1, m2, w1, w2}));
    // For a module, the back means the last place among the modules: m1 passes m2 but stays ahead
    // of both wires. A wire, moved next, goes to the very end.
    fx.master()->MoveToBack(m1);
    EXPECT_EQ(children(), (std::vector<CDocOb*>{m2, m1, w1, w2}));
    fx.master()->MoveToBack(w1);
    EXPECT_EQ(children(), (std::vector<CDocOb*>{m2, m1, w2, w1}));

    m2->SetSelected(true);
    m1->SetSelected(true);
    // The list starts as m2, m1. Putting m2 in front and then m1 ahead of it gives m1, m2, and the
    // wires keep their places.
    fx.master()->MoveSelectionToFront();
    // The last selected module ends up first.
    EXPECT_EQ(children(), (std::vector<CDocOb*>{m1, m2, w2, w1}));
}

TEST_F(ContainerEditing, LockAndRackMenuCommandsToggle)
{
    RecordingListener listener;
    fx.master()->AddListener(&listener);
    // The same command is sent twice, to lock and then to unlock. The notification is counted
    // between the two, so exactly one must come from the first.
    fx.master()->OnMenuCommand(viewtype::panel, 34924, 0, 0);
    EXPECT_TRUE(fx.master()->IsLocked());
    EXPECT_EQ(listener.count(notify::lockChanged), 1);
    fx.master()->OnMenuCommand(viewtype::panel, 34924, 0, 0);
    EXPECT_FALSE(fx.master()->IsLocked());
    fx.master()->OnMenuCommand(viewtype::panel, 34922, 0, 0);
    EXPECT_TRUE(fx.master()->IsRackModule());
    // The listener is a local that dies before the fixture's document, so it has to be taken off
    // the container first.
    fx.master()->RemoveListener(&listener);
}

TEST_F(ContainerEditing, ThePluginIdComesFromTheProcessorIdOnlyWhenItIsAGuid)
{
    auto& d = *fx.document;
    // Each group lands in the result byte its little-endian position gives it.
    const struct
    {
        const char* id;
        // Each result byte is 0x41 plus the GUID byte that falls on it, kept to eight bits. GUID
        // bytes are taken in memory order, with the first three groups little-endian, and byte n
        // goes to result byte n modulo 4, counted from the lowest. So the final 03 is byte 15,
        // goes to byte 3 and gives 0x44, while FF wraps 0x41 round to 0x40.
        uint32_t expected;
    } cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", 0x41414141u},
        {"{01000000-0000-0000-0000-000000000000}", 0x42414141u}, // highest byte of the first group
        {"{00000001-0000-0000-0000-000000000000}", 0x41414142u},
        {"{00000000-0100-0000-0000-000000000000}", 0x41414241u},
        {"{00000000-0000-0001-0000-000000000000}", 0x41424141u},
        {"{00000000-0000-0000-0100-000000000000}", 0x41414142u},
        {"{00000000-0000-0000-0000-000000000003}", 0x44414141u},
        {"{FFFFFFFF-0000-0000-0000-000000000000}", 0x40404040u},
        {"{ffffffff-0000-0000-0000-000000000000}", 0x40404040u},
    };
    for (const auto& c : cases)
    {
        d.vst_processor_id = c.id;
        EXPECT_EQ(static_cast<uint32_t>(fx.master()->GetPluginUniqueId(true)), c.expected) << c.id;
    }
    // In order: empty, too short, without braces, a letter that is no hex digit, a last group one
    // digit short, and a plus sign where a hyphen belongs. Each gives 0.
    for (const char* bad :
         {"", "{0000}", "00000000-0000-0000-0000-000000000000", "{0000000G-0000-0000-0000-000000000000}",
          "{00000000-0000-0000-0000-00000000000}", "{00000000+0000-0000-0000-000000000000}"})
    {
        d.vst_processor_id = bad;
        EXPECT_EQ(fx.master()->GetPluginUniqueId(true), 0) << bad;
    }
    // With false the id comes from this text instead. The first character takes the highest byte
    // and missing ones are filled with spaces: 0x41, 0x62, 0x20, 0x20.
    d.vst_4char_id = L"Ab";
    EXPECT_EQ(static_cast<uint32_t>(fx.master()->GetPluginUniqueId(false)), 0x41622020u);
}

TEST_F(ContainerEditing, IgnoringProgramChangeIsInheritedFromEnclosingContainers)
{
    CContainer* outer = fx.addContainer();
    CContainer* inner = fx.addContainer(outer);
    EXPECT_FALSE(inner->IgnoresProgramChange());
    // Only the outer container's own plug is set, so inner can learn of it only by asking the
    // containers around it. The master encloses outer and is not affected, since the setting
    // passes inward only.
    outer->GetPlug(3)->SetDefault(L"1");
    EXPECT_TRUE(inner->IgnoresProgramChange());
    EXPECT_FALSE(fx.master()->IgnoresProgramChange());
}

TEST_F(ContainerEditing, OffsetAllObjectsMovesOnlyObjectsShownInThatView)
{
    CUG* shown = fx.add(plainType());
    CUG* hidden = fx.add(plainType());
    // Only this module is given a rectangle in the structure view. The other keeps an empty one,
    // which is what counts as not being shown there.
    shown->SetRect(viewtype::structure, {10, 10, 40, 40});
    fx.master()->OffsetAllObjects(viewtype::structure, {5, -5});
    // The offset is added to both corners, so the size stays 30 by 30.
    EXPECT_EQ(shown->GetRect(viewtype::structure), (DocRect{15, 5, 45, 35}));
    EXPECT_TRUE(hidden->GetRect(viewtype::structure).isEmpty());
}
