// The module picker over the program's own catalogue: what typing lists, and a
// click that inserts into a document the program wrote.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "editing/CommandMgr.h"
#include "editing/MfcDocPresenter.h"
#include "editing/ModulePickerModel.h"
#include "moduledb/ModuleCatalogue.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts closes and deletes the picker then, as the editor's views do.
struct CountingView : WB2::IPresentedView
{
    // The same 256 is passed to MfcDocPresenter and to GetRect in the click test, so the view, the
    // presenter and the rectangle read back all use one view type.
    int viewType() const override { return 256; }
    void refresh(const Json::Value&, std::map<int32_t, WB2::IPresentedChild*>&) override {}
    void setChildBounds(int32_t, const WB2::RectF&) override {}
    void setLineNodes(int32_t, const std::vector<DocPointF>&) override {}
    void setChildSelected(int32_t, bool) override {}
    void removeChild(int32_t) override {}
    void setLineHighlight(int32_t, int) override {}
    void sendToModuleGui(void*) override {}
    void closeNativeDialog() override {}
    void unload() override {}
    void updateConnectors() override {}
    void closeModulePicker() override
    {
        // The count goes up before the delete. Once this returns, every pointer to the picker is
        // dead, so a picker method that asks for the close must not touch its own members
        // afterwards.
        ++closes;
        delete picker;
        picker = nullptr;
    }
    void invalidateViewRect(const WB2::RectF&) override { ++invalidations; }
    WB2::IPresenter* viewPresenter() override { return presenter; }

    int closes = 0;
    int invalidations = 0;
    WB2::IPresenter* presenter = nullptr;
    ModulePickerModel* picker = nullptr;
};

std::vector<std::string> listedNames(const ModulePickerModel& picker)
{
    std::vector<std::string> names;
    for (const auto& match : picker.matches())
        names.push_back(match.name);
    return names;
}
} // namespace

TEST(ModulePickerCatalogue, TypingListsTheMatchingBuiltInTypesInKeyOrder)
{
    // Here view.picker stays null and the picker lives on the stack, so nothing in this test may
    // close it.
    CountingView view;
    ModulePickerModel picker(&view);
    picker.arrange({0, 0, 200, 400});

    const ModuleCatalogue catalogue = buildModuleCatalogue();
    std::vector<std::wstring> everything;
    // The catalogue iterates in key order, and before any key is typed the picker must list each
    // entry in that same order.
    for (const auto& [key, entry] : catalogue)
        everything.push_back(entry.id);
    std::vector<std::wstring> listed;
    for (const auto& match : picker.matches())
        listed.push_back(match.typeId);
    EXPECT_EQ(listed, everything);

    for (const wchar_t* text : {L"osc", L"OSC"})
    {
        // Key 8 is backspace, and three of them remove the three letters of the previous pass. On
        // the first pass the text is already empty, so they must do nothing.
        for (int i = 0; i < 3; ++i)
            picker.onTextKey(8, 0);
        for (const wchar_t* c = text; *c; ++c)
            picker.onTextKey(*c, 0);
        // Both spellings give one result, so matching ignores case. "Phase Dist Osc" shows that
        // the text may stand anywhere in the name, not just at its start.
        EXPECT_EQ(listedNames(picker), (std::vector<std::string>{"Oscillator", "Phase Dist Osc"})) << wideToUtf8(text);
    }
}

TEST(ModulePickerCatalogue, AClickInsertsTheHoveredTypeWhereItWasClicked)
{
    apptest::AppFolders folders;
    wbtest::CliRunner cli;
    const std::string path = (cli.folder() / "doc.wirebench").string();
    // The command line program writes a new document first, so the application below opens a real
    // file and not one built in memory.
    const auto run = cli.run({"--new", "--save-as", path});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    WirebenchApp application;
    application.dialogsToConsole = true;
    ASSERT_NE(application.OpenDocument(utf8ToWide(path)), nullptr);

    MfcDocPresenter presenter(application.RootContainer(), 256);
    CountingView view;
    view.presenter = &presenter;
    // This one is on the heap because closeModulePicker deletes it when the click succeeds.
    view.picker = new ModulePickerModel(&view);
    view.picker->arrange({0, 0, 200, 400});
    for (char c : std::string("osc"))
        view.picker->onTextKey(c, 0);
    // The text line takes y 0 to 12 and each row after it 12 more, so y 20 falls in the first row,
    // "Oscillator". The move comes first because the click inserts the hovered row.
    view.picker->pointerMove({100, 20});
    view.picker->pointerDown({100, 20});

    // The picker has been deleted by now, so the checks look at the view and the document.
    EXPECT_EQ(view.closes, 1);
    std::vector<CUG*> oscillators;
    for (CDocOb* child : application.RootContainer()->GetChildren())
        if (auto* module = dynamic_cast<CUG*>(child); module && module->GetTypeId() == L"Oscillator")
            oscillators.push_back(module);
    ASSERT_EQ(oscillators.size(), 1u);
    const DocRect rect = oscillators[0]->GetRect(256);
    // 96 and 24 are the multiples of 12 nearest to the clicked 100 and 20.
    EXPECT_EQ(rect.left, 96);
    EXPECT_EQ(rect.top, 24);
    EXPECT_EQ(application.GetCommandMgr().GetUndoLabel(), L"Undo Insert Module");
}
