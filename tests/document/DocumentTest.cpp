// The document's life: new, open, save, clear; its companions on the
// application side; what a loaded document does with module descriptions that
// differ from the installed ones.

#include "ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/CountdownCallback.h"
#include "document/IPlug.h"
#include "document/IUndoHistory.h"
#include "document/LegacyDocumentUpgrade.h"
#include "document/ModuleInsertTool.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/RetiredModules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace doctest;

namespace
{
// Only the resets are counted, as these tests ask when the undo history starts afresh and not what
// it contains.
struct CountingHistory : IUndoHistory
{
    void ResetHistory() override { ++resets; }
    void PushFullCheckpoint(const std::wstring&) override {}
    int resets = 0;
};

// The codes keep the order in which they arrived, so a comparison checks the sequence as well as
// the set of messages.
std::vector<int> codesOf(const RecordingListener& listener)
{
    std::vector<int> codes;
    for (const auto& entry : listener.received)
        codes.push_back(entry.first);
    return codes;
}
} // namespace

// The cut is made at the first dot of the file name, so song.mix.wirebench becomes song. Dots in
// folder names do not count, which is why a.b survives, and both kinds of slash end a folder.
TEST(Document, BasePathIsTheFileUpToItsFirstDot)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\p\\song.mix.wirebench", L"C:\\p\\song"},
        {L"C:\\p\\song", L"C:\\p\\song"},
        {L"song.wirebench", L"song"},
        {L"/home/me/a.b/tune.wirebench", L"/home/me/a.b/tune"},
        {L"", L""},
    };
    for (const auto& [path, base] : cases)
        EXPECT_EQ(documentBasePath(path), base) << narrow(path);
}

TEST(Document, CombinePathJoinsWithOneSeparator)
{
    // A separator is added only when neither side has one. When both have one, a single one is
    // dropped, so the double slash in the last case is still double afterwards. An empty folder
    // adds nothing.
    EXPECT_EQ(combinePath(L"C:\\a", L"b.wirebench"), L"C:\\a/b.wirebench");
    EXPECT_EQ(combinePath(L"C:\\a\\", L"\\b.wirebench"), L"C:\\a\\b.wirebench");
    EXPECT_EQ(combinePath(L"", L"b.wirebench"), L"b.wirebench");
    EXPECT_EQ(combinePath(L"/a/", L"//b"), L"/a//b");
}

TEST(Document, ANewDocumentHasOneContainerTitledMain)
{
    FakeApplication application;
    CountingHistory history;
    application.undoHistory = &history;
    // It is not passed to the document; creating it is enough for it to receive the document's
    // calls.
    RecordingResources resources;
    RecordingListener listener;
    application.AddListener(&listener);
    WirebenchDoc document;
    document.SetApplication(&application);
    ASSERT_TRUE(document.NewDocument());
    CContainer* master = document.GetMasterContainer();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->GetTitle(), L"Main");
    EXPECT_EQ(document.GetHandles().Find(master->GetHandle()), master);
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(document.IsReady());
    EXPECT_EQ(history.resets, 1);
    EXPECT_EQ(resources.clears, 1);
    // The messages are compared as a whole list, so an extra, missing or reordered one fails the
    // test.
    EXPECT_EQ(codesOf(listener), (std::vector<int>{11, 14}));
    EXPECT_FALSE(document.NewDocument()); // not on a document that has one

    listener.received.clear();
    // The handle is read now because the container no longer exists after Clear.
    const int32_t handle = master->GetHandle();
    document.Clear();
    EXPECT_EQ(codesOf(listener), (std::vector<int>{11, 15, 13}));
    EXPECT_EQ(application.engineStops, 1);
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_EQ(document.GetHandles().Find(handle), nullptr);
    // The listener is removed while the document still exists, so it hears nothing from the
    // document's destruction.
    application.RemoveListener(&listener);
}

// SaveAs makes the file the document's own and leaves the history alone. SaveCopyAs writes
// elsewhere, keeps the path and resets the history, and both clear the modified mark.
TEST(Document, SavingAdoptsThePathAndSavingACopyDoesNot)
{
    DocumentFixture fx;
    CountingHistory history;
    fx.application.undoHistory = &history;
    RecordingResources resources;
    wbtest::TempFolder folder;
    const std::wstring first = (folder / "song.mix.wirebench").wstring();
    fx.document->SetModified(true);
    ASSERT_TRUE(fx.document->SaveAs(first));
    EXPECT_EQ(fx.document->GetPath(), first);
    EXPECT_FALSE(fx.document->IsModified());
    ASSERT_EQ(resources.basePaths.size(), 1u);
    EXPECT_EQ(resources.basePaths[0], (folder / "song").wstring());
    // The resources look for the document's skin in the folder the document holds.
    ASSERT_EQ(resources.folders.size(), 1u);
    struct stat held = {};
    struct stat saved = {};
    ASSERT_TRUE(resources.folders[0].status(held));
    ASSERT_EQ(::stat(folder.path().c_str(), &saved), 0);
    // Device and inode together identify a folder, so this shows that the held folder is the real
    // one and not just one with an equal path text.
    EXPECT_TRUE(held.st_dev == saved.st_dev && held.st_ino == saved.st_ino);
    EXPECT_EQ(resources.folders[0].path(), folder.path());
    EXPECT_EQ(history.resets, 0);

    fx.document->SetModified(true);
    ASSERT_TRUE(fx.document->SaveCopyAs((folder / "copy.wirebench").wstring()));
    EXPECT_EQ(fx.document->GetPath(), first);
    EXPECT_FALSE(fx.document->IsModified());
    EXPECT_EQ(history.resets, 1);
}

// The remembered view and the plugin id travel through the file, so both are set before saving and
// checked after loading.
TEST(Document, OpeningReopensViewsAndTakesThePluginId)
{
    DocumentFixture fx;
    CContainer* inner = fx.addContainer();
    fx.document->SelectedViewHandle = inner->GetHandle();
    fx.document->SelectedViewType = viewtype::panel;
    fx.document->vst_4char_id = L"Ab";
    wbtest::TempFolder folder;
    ASSERT_TRUE(fx.document->SaveAs((folder / "views.wirebench").wstring()));

    // Views opened while the fixture was being set up are dropped, so that the list holds just
    // those from the load.
    fx.application.openedViews.clear();
    // The extension is compared in lower case.
    std::filesystem::rename(folder / "views.wirebench", folder / "views.WIREBENCH");
    auto loaded = openDocument(fx.application, (folder / "views.WIREBENCH").wstring());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(fx.application.openedViews.size(), 2u);
    // The master container's structure view opens first and the remembered view second, here the
    // inner container's panel.
    EXPECT_EQ(fx.application.openedViews[0].first, loaded->GetMasterContainer());
    EXPECT_EQ(fx.application.openedViews[0].second, viewtype::structure);
    // The loaded document has its own objects, so the container is compared by handle instead of
    // by pointer.
    EXPECT_EQ(fx.application.openedViews[1].first->GetHandle(), inner->GetHandle());
    EXPECT_EQ(fx.application.openedViews[1].second, viewtype::panel);
    // The id is packed with its first character in the highest byte and padded with spaces: A is
    // 0x41, b is 0x62, and two spaces are 0x20 each.
    EXPECT_EQ(BundleInfo::instance().pluginId, 0x41622020);

    // A remembered view that names no container opens nothing more.
    loaded->SelectedViewHandle = 12345;
    fx.application.openedViews.clear();
    // A stale view handle is not a load error: the call still succeeds and opens the master view
    // alone.
    EXPECT_TRUE(loaded->AfterLoad());
    EXPECT_EQ(fx.application.openedViews.size(), 1u);
}

// A plain module does not qualify and neither does a muted container, so muting the first hands
// the choice on to the next in the list.
TEST(Document, TheExportContainerIsTheFirstExportableOne)
{
    WirebenchDoc empty;
    EXPECT_EQ(empty.GetExportContainer(), nullptr);

    DocumentFixture fx;
    EXPECT_EQ(fx.document->GetExportContainer(), nullptr);
    fx.add(floatType());
    CContainer* second = fx.addContainer();
    CContainer* first = fx.addContainer(); // modules are added at the front
    EXPECT_EQ(fx.document->GetExportContainer(), first);
    first->SetMuted(true);
    EXPECT_EQ(fx.document->GetExportContainer(), second);
}

// The file describes the type with a third pin, Extra, that the installed type lacks. Loading must
// swap in the installed type and keep the wires that still fit.
TEST(Document, AModuleWhoseDescriptionDiffersIsRebuiltFromTheInstalledType)
{
    Module_Info* installed = floatType();
    std::vector<std::wstring> warnings;
    // Installing a sink returns the previous one, which is kept so that it can be put back.
    auto previous =
        MessageSink::install([&](const std::wstring& text, const std::wstring&, int) { warnings.push_back(text); });
    DocumentFixture fx;
    wbtest::TempFolder folder;
    folder.write("other.wirebench", R"(<Document file_format="150000"><master_container type="Container">
<modules><module type="Test Float" handle="10"/><module type="Test Float" handle="11"/></modules>
<lines><line handle="20" fMod="10" fPlg="1" tMod="11" tPlg="2"/><line handle="21" fMod="10" fPlg="1" tMod="11"/></lines>
</master_container><PluginList><Plugin id="Test Float" class="1" name="Test Float"><Audio>
<Pin name="In" datatype="float" default="1"/><Pin name="Out" datatype="float" direction="out"/><Pin name="Extra" datatype="float"/>
</Audio></Plugin></PluginList></Document>)");
    auto loaded = openDocument(fx.application, (folder / "other.wirebench").wstring());
    // The old sink is restored before the first assertion, since a failing one leaves the test
    // early and the lambda would then refer to a list that no longer exists.
    MessageSink::install(previous);
    ASSERT_TRUE(loaded);
    // Two modules of the type are loaded, yet the user is told once: the warning is given per
    // type.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], L"WARNING This project was created with a different version of 'Test Float'.  This module "
                           L"will be replaced with your local version.");
    auto* module = dynamic_cast<CUG*>(loaded->GetHandles().Find(11));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetType(), installed);
    EXPECT_EQ(module->GetPlugCount(), 2);
    EXPECT_EQ(module->GetPlug(0)->GetConnectionCount(), 1);
    // The wire to the pin the installed type lacks is gone; the other one stays.
    EXPECT_EQ(loaded->GetHandles().Find(20), nullptr);
    auto* source = dynamic_cast<CUG*>(loaded->GetHandles().Find(10));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetPlug(1)->GetConnectionCount(), 1);
    // Once the modules are replaced, no retired record remains and none is still waiting for
    // replacement.
    EXPECT_TRUE(retiredModules().empty());
    EXPECT_TRUE(loaded->ModulesToReplace().empty());
}

TEST(CountdownCallback, TrueAfterAPeriodWithoutMessagesFalseOnTheNextMessage)
{
    CountdownCallback countdown;
    std::vector<bool> heard;
    countdown.SetCallback([&](bool quiet) { heard.push_back(quiet); });
    // Setting the callback reports the current state at once, and the state is quiet before the
    // first message.
    EXPECT_EQ(heard, std::vector<bool>{true});
    countdown.OnEngineMessage();
    countdown.OnEngineMessage();
    // Two messages give one report, because the callback runs only when the state changes.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // Forty ticks are not yet enough to be quiet again. The two that follow add exactly one
    // report, so the quiet state is also announced only once.
    for (int i = 0; i < 40; ++i)
        countdown.OnTimerTick();
    EXPECT_EQ(heard.size(), 2u);
    countdown.OnTimerTick();
    countdown.OnTimerTick();
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
    countdown.OnEngineMessage();
    EXPECT_EQ(heard.back(), false);
}

TEST(ModuleInsertTool, PickClearAndAlternative)
{
    FakeApplication application;
    RecordingListener listener;
    application.AddListener(&listener);
    ModuleInsertTool tool(&application);
    std::vector<bool> heard;
    tool.SetListener([&](bool picked) { heard.push_back(picked); });

    tool.SetPendingModule("Oscillator");
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0].first, 7);
    // The message carries a pointer to the name rather than a copy, so it is read here before the
    // tool is given another one.
    EXPECT_EQ(*static_cast<std::string*>(listener.received[0].second), "Oscillator");
    tool.SetPendingModule("");
    EXPECT_EQ(listener.received.back().first, 7);
    // An empty name withdraws the choice, and listeners are told so by a null pointer under the
    // same code.
    EXPECT_EQ(listener.received.back().second, nullptr);
    tool.Clear();
    // Nothing is pending any more, so Clear has nothing to withdraw and sends no further message.
    EXPECT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    tool.SetAltModule("Filter");
    EXPECT_EQ(listener.received.back().first, 75);
    EXPECT_EQ(tool.GetAltModule(), "Filter");
    tool.SetAltModule("");
    // Clearing the alternative is silent, unlike clearing the pending module: the count stays at
    // three, made up of the two messages for the pick and one for the alternative.
    EXPECT_EQ(listener.received.size(), 3u);
    application.RemoveListener(&listener);
}
