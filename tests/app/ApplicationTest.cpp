// The application object: message service, settings keys, document life,
// notifications, help and shell requests.

#include "AppTestSupport.h"

#include "app/FakeUi.h"
#include "app/UserFolders.h"
#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "document/WirebenchDoc.h"
#include "moduledb/MessageSink.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace
{
// Returns what the action writes to standard output. GoogleTest allows one capture at a time, so
// the action must not capture output itself, nor may calls of this be nested.
std::string printedBy(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
} // namespace

// The expected output is the text in UTF-8 plus one line end, whatever the text ends with: the
// third case therefore prints two. The caption is never printed and the type changes nothing.
TEST(MessageService, LoggedDialogsAreLinesOnStandardOutputAnsweredZero)
{
    WirebenchApp application;
    application.dialogsToConsole = true;
    struct Case
    {
        std::wstring text;
        int type;
        std::string printed;
    };
    const Case cases[] = {
        {L"Plain", 0, "Plain\n"},
        {L"", 0, "\n"},
        {L"Ends with a line end\n", 0x30, "Ends with a line end\n\n"},
        {L"Save changes?", 4, "Save changes?\n"}, // a yes/no question: 0 is no button at all
        {L"\u00C4rger \U0001F3B9", 0x10, "\xC3\x84rger \xF0\x9F\x8E\xB9\n"},
    };
    for (const auto& c : cases)
    {
        // Starts at a value the call must not return, so the 0 below is known to come from
        // ShowMessageBox().
        int answer = -1;
        EXPECT_EQ(printedBy([&] { answer = application.ShowMessageBox(c.text, L"Caption", c.type); }), c.printed);
        EXPECT_EQ(answer, 0);
    }
}

// Four routes to the same output: two members of the application, the message sink and the free
// function. The last two name no application and must find the live one themselves.
TEST(MessageService, MessagesFromEverywhereKeepTheirOrder)
{
    WirebenchApp application;
    application.dialogsToConsole = true;
    const std::string printed = printedBy(
        [&]
        {
            application.ShowMessageBox(L"one", L"", 0);
            MessageSink::show(L"two", 0x10);
            AppMessageBox(nullptr, L"three", L"ignored caption", 0);
            application.ShowMessage(L"four", 0);
        });
    EXPECT_EQ(printed, "one\ntwo\nthree\nfour\n");
}

// Needs every earlier test in the process to have destroyed its application, since the first line
// expects none to be registered.
TEST(MessageService, NothingIsShownWithoutAnApplication)
{
    EXPECT_EQ(processApplication(), nullptr);
    EXPECT_EQ(printedBy([] { AppMessageBox(nullptr, L"lost", L"", 0); }), "");
    {
        // Construction alone registers the application, and the end of this block takes it away
        // again.
        WirebenchApp application;
        EXPECT_EQ(processApplication(), &application);
    }
    // The process-wide pointer went with the application; so did the sink.
    EXPECT_EQ(processApplication(), nullptr);
    EXPECT_EQ(printedBy(
                  []
                  {
                      AppMessageBox(nullptr, L"lost", L"", 0);
                      MessageSink::show(L"lost too", 0);
                  }),
              "");
}

// Keys are compared with case: "audiopath" is not "AudioPath". An unknown or empty key gets the
// documents folder, not an empty string.
TEST(Application, SettingKeysAreExact)
{
    apptest::AppFolders folders;
    CWirebenchAppBase application;
    application.settings.audioPath = L"/audio/";
    application.settings.midiPath = L"/midi/";
    application.settings.modulePath = L"/modules/";
    // The fixture's path has no separator at its end, while documentsFolder() answers with one.
    const std::wstring documents = apptest::wide(folders.documents()) + L"/";
    EXPECT_EQ(documentsFolder(), documents);
    EXPECT_EQ(application.GetSetting(L"AudioPath"), L"/audio/");
    EXPECT_EQ(application.GetSetting(L"MidiPath"), L"/midi/");
    EXPECT_EQ(application.GetSetting(L"ModulePath"), L"/modules/");
    EXPECT_EQ(application.GetSetting(L"audiopath"), documents);
    EXPECT_EQ(application.GetSetting(L""), documents);
    EXPECT_EQ(application.GetSetting(L"Manufacturer_4char"), documents);
}

// The base class has a grid of 1, which means no snapping; the full application starts with 8 and
// falls back to 1 once snapping is switched off.
TEST(Application, SnapGridFollowsTheEdition)
{
    CWirebenchAppBase base;
    EXPECT_EQ(base.GetSnapGridSize(), 1);
    WirebenchApp application;
    EXPECT_EQ(application.GetSnapGridSize(), 8);
    application.settings.snapEnabled = false;
    EXPECT_EQ(application.GetSnapGridSize(), 1);
}

// The two codes come as a pair, 11 before and 13 after, even when there is nothing to close. The
// false result means that closing was not refused.
TEST(Application, ClosingWithoutADocumentStillTellsBeforeAndAfter)
{
    WirebenchApp application;
    apptest::RecordingListener listener;
    application.AddListener(&listener);
    EXPECT_FALSE(application.CloseDocument());
    EXPECT_EQ(listener.codes, (std::vector<int>{11, 13}));
    EXPECT_EQ(application.GetDocument(), nullptr);
    EXPECT_EQ(application.GetCountdown().remaining(), 0); // re-armed, with no callback
}

TEST(Application, ANewDocumentReplacesTheCurrentOne)
{
    WirebenchApp application;
    application.dialogsToConsole = true;
    application.NewDocument();
    WirebenchDoc* first = application.GetDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetApplication(), &application);
    // Marks the document as changed, so that the next NewDocument() has unsaved work to replace
    // and must do so without being stopped.
    first->SetModified(true);
    application.NewDocument();
    EXPECT_NE(application.GetDocument(), nullptr);
    EXPECT_EQ(application.GetDocument()->GetApplication(), &application);

    // Added only now, so the codes hold the closing of the last document and nothing from the two
    // NewDocument() calls above.
    apptest::RecordingListener listener;
    application.AddListener(&listener);
    application.GetDocument()->SetModified(true);
    EXPECT_FALSE(application.CloseDocument()); // never refused, nobody asked
    EXPECT_EQ(application.GetDocument(), nullptr);
    EXPECT_EQ(listener.codes, (std::vector<int>{11, 13}));
}

// A request to open something ends as one printed line holding its target. A help topic is
// appended to the help file's path as "::/" and the topic's name.
TEST(Application, NothingIsEverOpenedWithTheShell)
{
    WirebenchApp application;
    EXPECT_EQ(printedBy([&] { application.OpenWithShell(L"https://example.org/help"); }), "https://example.org/help\n");
    const std::string folder = wideToUtf8(GetApplicationFolder());
    EXPECT_EQ(printedBy([&] { application.ShowHelp(L"Oscillator.htm", 1); }),
              folder + "/wirebench.chm::/Oscillator.htm\n");
    // The member function ends the folder with a separator, the free function of the same name
    // does not.
    EXPECT_EQ(application.GetApplicationFolder(), GetApplicationFolder() + L"/");
    // The folder of the running program itself.
    EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(Application, FileNamesResolveAgainstTheirKind)
{
    apptest::AppFolders folders;
    CWirebenchAppBase application;
    // Given without a separator at the end, unlike the module path; the resolved names must have
    // exactly one either way.
    application.settings.audioPath = L"/audio";
    application.settings.modulePath = L"/modules/";
    application.BuildFileKinds();
    struct Case
    {
        std::wstring name;
        std::wstring kind;
        std::wstring resolved;
    };
    const Case cases[] = {
        {L"res://knob.png", L"", L"res://knob.png"},        {L"kick", L"wav", L"/audio/kick.wav"},
        {L"loops/kick.wav", L"", L"/audio/loops/kick.wav"}, {L"help/x.htm", L"wbm", L"/modules/help/x.htm"},
        {L"/abs/kick.wav", L"", L"/abs/kick.wav"},          {L"noextension", L"", L"noextension"},
        {L"1http://x.wav", L"", L"/audio/1http://x.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(application.ResolveFilename(c.name, c.kind), c.resolved);
}

TEST(Application, UserInterfaceCallsToleratesAMissingInterface)
{
    CWirebenchAppBase application;
    EXPECT_EQ(application.GetParentWindow(), nullptr);
    EXPECT_EQ(application.GetDialogHost(), nullptr);
    // These two calls have no result to check: the test passes them by coming back without an
    // interface to call.
    application.ForwardToUserInterface(1, 2, nullptr);
    application.UpdateViews();
    FakeUi ui;
    application.SetUserInterface(&ui);
    // The window is null with and without an interface here, so only the next line shows that the
    // interface was stored.
    EXPECT_EQ(application.GetParentWindow(), nullptr);
    EXPECT_EQ(application.GetUserInterface(), &ui);
}

TEST(Application, ModuleListChangesAreAnnounced)
{
    WirebenchApp application;
    apptest::RecordingListener listener;
    application.AddListener(&listener);
    application.OnModuleListChanged();
    EXPECT_EQ(listener.codes, (std::vector<int>{66}));
    application.GetModuleInsertTool()->SetPendingModule("Oscillator");
    // Counted rather than compared as a list, because the 66 from above is still recorded.
    EXPECT_EQ(listener.count(7), 1);
}

TEST(Application, ARebuildRequestIsDroppedWhileNoEngineRuns)
{
    WirebenchApp application;
    application.NewDocument();
    // Making a document leaves a rebuild request behind, and the countdown already stands at 0, so
    // the very next tick deals with it.
    EXPECT_TRUE(application.IsDspRebuildRequested());
    EXPECT_EQ(application.GetCountdown().remaining(), 0);
    EXPECT_TRUE(application.OnTimer());
    // Without an engine a rebuild request is dropped at the next tick.
    EXPECT_FALSE(application.IsDspRebuildRequested());
    // The same again for an explicit request, to show that the drop is not peculiar to a new
    // document.
    application.RequestDspRebuild();
    EXPECT_TRUE(application.IsDspRebuildRequested());
    application.OnTimer();
    EXPECT_FALSE(application.IsDspRebuildRequested());
}

// Without a document only 66 is sent; with one open, 58 comes before it. The cache file must exist
// after the first scan, although no document was there.
TEST(Application, ARescanTellsAnOpenDocumentAndAlwaysRenewsTheList)
{
    apptest::AppFolders folders;
    WirebenchApp application;
    application.dialogsToConsole = true;
    application.BuildFileKinds();
    apptest::RecordingListener listener;
    application.AddListener(&listener);

    std::string printed = printedBy([&] { application.Rescan(false, false, true); });
    EXPECT_EQ(printed, "RESCAN: start...\nRESCAN: end.\n");
    EXPECT_EQ(listener.codes, (std::vector<int>{66}));
    EXPECT_TRUE(std::filesystem::exists(toFileSystemPath(pluginCachePath())));

    application.NewDocument();
    // The application's NewDocument() makes the document object; the document's own function of
    // that name fills it, and the test cannot go on if that fails.
    ASSERT_TRUE(application.GetDocument()->NewDocument());
    // Drops the codes sent while the document was made, so the list below is that of the rescan
    // alone.
    listener.codes.clear();
    printedBy([&] { application.Rescan(false, false, true); });
    EXPECT_EQ(listener.codes, (std::vector<int>{58, 66}));
}
