// The application owns the undo history: it serves the current document, is
// switched by the settings at start-up, and never replays one document's
// steps on another.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "document/WirebenchDoc.h"
#include "editing/CommandMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A fast step whose two functions log which document they were run on.
struct LoggedStep
{
    // The documents are kept as addresses to compare and are not followed, so an entry may outlive
    // its document.
    std::vector<std::pair<std::string, CWirebenchDocBase*>> calls;

    // Both functions hold `this`, so the LoggedStep must stay where it is for as long as the
    // history may run them.
    void push(CommandMgr& history, const std::wstring& label)
    {
        history.PushFastCheckpoint(
            label, [this](CWirebenchDocBase* document) { calls.emplace_back("undo", document); },
            [this](CWirebenchDocBase* document) { calls.emplace_back("redo", document); });
    }
};
} // namespace

TEST(ApplicationUndoHistory, TheHistoryIsTheApplicationsAndServesItsCurrentDocument)
{
    WirebenchApp application;
    application.dialogsToConsole = true;
    // Taken before any document exists and used to the end: the history object stays the same
    // while documents come and go.
    CommandMgr& history = application.GetCommandMgr();
    EXPECT_EQ(CommandMgr::Of(&application), &history);
    EXPECT_EQ(application.GetUndoHistory(), &history);

    application.NewDocument();
    WirebenchDoc* document = application.GetDocument();
    EXPECT_EQ(application.GetCurrentDocument(), document);
    ASSERT_TRUE(document->NewDocument()); // the document resets the history: "Loaded Document"
    ASSERT_EQ(history.GetStepCount(), 1u);

    // Added after the document is loaded, so a count above 0 can only come from the step pushed
    // below.
    apptest::RecordingListener listener;
    application.AddListener(&listener);
    LoggedStep step;
    step.push(history, L"Nudge");
    EXPECT_GT(listener.count(CommandMgr::undoStateChanged), 0); // told through the application
    EXPECT_EQ(history.GetUndoLabel(), L"Undo Nudge");

    history.Undo();
    history.Redo();
    using Calls = std::vector<std::pair<std::string, CWirebenchDocBase*>>;
    // Each function is handed the current document when it runs; the step itself stores none.
    EXPECT_EQ(step.calls, (Calls{{"undo", document}, {"redo", document}}));
}

// Each way of losing the document must empty the history at once, and a later document must not
// bring the old step back.
TEST(ApplicationUndoHistory, StepsOfADocumentThatWentAreNeverReplayed)
{
    struct Case
    {
        const char* how;
        void (*replace)(WirebenchApp&);
    };
    const Case cases[] = {
        {"closed", [](WirebenchApp& a) { a.CloseDocument(); }},
        {"replaced by a new document", [](WirebenchApp& a) { a.NewDocument(); }},
        {"shut down", [](WirebenchApp& a) { a.Shutdown(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        apptest::AppFolders folders;
        WirebenchApp application;
        application.dialogsToConsole = true;
        application.NewDocument();
        ASSERT_TRUE(application.GetDocument()->NewDocument());
        LoggedStep step;
        step.push(application.GetCommandMgr(), L"Nudge");

        testing::internal::CaptureStdout();
        c.replace(application);
        testing::internal::GetCapturedStdout();
        // Checked before the next document is made, whose loading resets the history anyway and
        // would hide a step left over.
        EXPECT_EQ(application.GetCommandMgr().GetStepCount(), 0u);

        application.NewDocument();
        ASSERT_TRUE(application.GetDocument()->NewDocument());
        // Loading leaves one step of its own, so the first Undo() uses that up and the second
        // would reach an old "Nudge" beneath it.
        application.GetCommandMgr().Undo();
        application.GetCommandMgr().Undo();
        EXPECT_TRUE(step.calls.empty());
    }
}

// No settings file means the history is on, but a file that lacks UndoEnabled switches it off: the
// third case sets only SnapEnabled and expects false.
TEST(ApplicationUndoHistory, StartUpSwitchesItFromTheSettings)
{
    struct Case
    {
        const char* xml; // none: no settings file
        bool enabled;
    };
    const Case cases[] = {
        {nullptr, true},
        {R"(<ApplicationSettings UndoEnabled="true"/>)", true},
        {R"(<ApplicationSettings SnapEnabled="true"/>)", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml ? c.xml : "(no settings file)");
        apptest::AppFolders folders;
        // The file has to be in place before Initialise(), which is where the switch is read.
        if (c.xml)
            folders.writeSettings(c.xml);
        WirebenchApp application;
        application.dialogsToConsole = true;
        testing::internal::CaptureStdout();
        application.Initialise();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(application.GetCommandMgr().IsEnabled(), c.enabled);

        application.NewDocument();
        ASSERT_TRUE(application.GetDocument()->NewDocument());
        LoggedStep step;
        // Pushing is allowed with the history off, but the step is not kept: the Undo() below then
        // runs nothing and the log stays empty. With it on, "Nudge" is the newest step, so one
        // Undo() gives exactly one call.
        step.push(application.GetCommandMgr(), L"Nudge");
        application.GetCommandMgr().Undo();
        EXPECT_EQ(step.calls.size(), c.enabled ? 1u : 0u);

        testing::internal::CaptureStdout();
        application.Shutdown();
        testing::internal::GetCapturedStdout();
    }
}
