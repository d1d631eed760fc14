// The undo history: labels, fast and full steps, the replay of fast steps after
// a restored snapshot, trimming, and what it tells its listeners.

#include "EditingTestSupport.h"
#include "ParameterTestSupport.h"

#include "core/HandleRegistry.h"
#include "document/CLine2.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenter.h"
#include "editing/PatchParameter_base.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tinyxml2.h>
#include <tuple>

using namespace edittest;

namespace
{
// Each test gets its own document and undo history, because the framework builds a new fixture for
// each one. The helpers list the recorded steps and add fast steps that log when they run, so a
// test can see which steps were undone or replayed, and in what order.
struct History : ::testing::Test
{
    CommandMgr& history() { return fx.application.history; }
    // Lists the steps newest first, as GetStep(0) is the latest one. Undone steps stay in the list
    // until a new step is recorded, so the redo part shows up here too.
    std::vector<std::wstring> descriptions()
    {
        std::vector<std::wstring> list;
        for (std::size_t i = 0; i < history().GetStepCount(); ++i)
            list.push_back(history().GetStep(i)->GetDescription());
        return list;
    }
    // Records a fast step whose actions leave the document alone and write only to the log. The
    // lambdas hold the log's address, so the log must outlive any later undo or redo of the step,
    // while the description is copied into each. Without a log the step still counts in the
    // history but runs silently.
    void pushFast(const std::wstring& description, std::vector<std::wstring>* log = nullptr)
    {
        history().PushFastCheckpoint(
            description,
            [log, description](CWirebenchDocBase*)
            {
                if (log)
                    log->push_back(L"undo " + description);
            },
            [log, description](CWirebenchDocBase*)
            {
                if (log)
                    log->push_back(L"redo " + description);
            });
    }

    EditingFixture fx;
};
} // namespace

TEST_F(History, ANewDocumentHoldsOnlyTheLoadedDocumentStep)
{
    // The history starts with a snapshot as its base. There is nothing to undo or redo yet, so
    // both labels are the bare words.
    EXPECT_EQ(descriptions(), std::vector<std::wstring>{L"Loaded Document"});
    EXPECT_EQ(history().GetUndoLabel(), L"Undo");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo");
    // The base is never undone.
    history().Undo();
    // The index counts the undone steps in front of the current one, so 0 after an Undo means that
    // nothing moved.
    EXPECT_EQ(history().GetCurrentIndex(), 0u);
}

TEST_F(History, LabelsFollowInsertAndConnectAndRedoRestoresTheWireUnderItsHandle)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* first = fx.add(oscillatorType());
    const int32_t added = presenter.AddModule(L"Test Filter", {100.0f, 100.0f});
    ASSERT_GE(added, 0);
    ASSERT_TRUE(presenter.AddConnector(first->GetHandle(), 1, added, 0, false));
    const auto wires = wiresOf(fx.master());
    ASSERT_EQ(wires.size(), 1u);
    // The undo below deletes the wire, so its pointer is no use afterwards. Only the handle can
    // show that the redo brings back the same wire.
    const int32_t wireHandle = wires.front()->GetHandle();

    EXPECT_EQ(history().GetUndoLabel(), L"Undo Connect");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo");

    // The connect step moves to the redo side, and the undo label falls back to the step under it,
    // the insert.
    presenter.EditCommand(editcmd::undo, -1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Insert Module");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo Connect");
    EXPECT_TRUE(wiresOf(fx.master()).empty());
    EXPECT_EQ(fx.find(wireHandle), nullptr);

    presenter.EditCommand(editcmd::redo, -1);
    auto* wire = dynamic_cast<CLine2*>(fx.find(wireHandle));
    ASSERT_NE(wire, nullptr);
    // A fast step is undone and redone inside the living document, so the oscillator's pointer
    // from before is still the one to compare with.
    EXPECT_EQ(wire->GetFrom()->GetModule(), first);
    EXPECT_EQ(wire->GetTo()->GetModule()->GetHandle(), added);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Connect");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo");
}

TEST_F(History, UndoOfInsertModuleDeletesExactlyThatModuleAndRedoMakesItAgainUnderItsHandle)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // A module that was there before the insert shows that the undo takes away the new one alone.
    CUG* other = fx.add(filterType());
    const int32_t added = presenter.AddModule(L"Test Oscillator", {48.0f, 60.0f});
    ASSERT_GE(added, 0);

    history().Undo();
    EXPECT_EQ(fx.find(added), nullptr);
    EXPECT_EQ(modulesOf(fx.master()), std::vector<CUG*>{other});

    history().Redo();
    auto* again = dynamic_cast<CUG*>(fx.find(added));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetTypeId(), L"Test Oscillator");
    // The 48 given to AddModule returns as the left edge, so the redo repeats the place as well as
    // the type.
    EXPECT_EQ(again->GetRect(viewtype::structure).left, 48);
}

TEST_F(History, UndoingAFullStepRestoresTheOlderSnapshotAndReplaysTheFastStepsInOrder)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // Two inserts and a connect make three fast steps on top of the base. No snapshot is taken
    // between them, so undoing the later delete has only the base to start from and needs all
    // three replayed.
    const int32_t osc = presenter.AddModule(L"Test Oscillator", {0.0f, 0.0f});
    const int32_t filter = presenter.AddModule(L"Test Filter", {200.0f, 0.0f});
    ASSERT_TRUE(presenter.AddConnector(osc, 1, filter, 0, false));
    const int32_t wireHandle = wiresOf(fx.master()).front()->GetHandle();
    const std::string beforeDelete = fx.serialised();

    fx.find(osc)->SetSelected(true, true);
    // The delete is recorded as a full step. Its snapshot holds the document after the deletion
    // and cannot bring the modules back, which is why its undo has to go to an older snapshot.
    ASSERT_TRUE(fx.master()->DeleteSelection());
    EXPECT_EQ(descriptions().front(), L"Delete");
    EXPECT_EQ(fx.find(osc), nullptr);

    presenter.EditCommand(editcmd::undo, -1);
    // The "Loaded Document" snapshot came back and the three fast steps ran again.
    ASSERT_NE(fx.master(), nullptr);
    // The objects are looked up again by handle, since the replayed steps make them anew and must
    // give them their former handles.
    EXPECT_NE(fx.find(osc), nullptr);
    EXPECT_NE(fx.find(filter), nullptr);
    EXPECT_NE(dynamic_cast<CLine2*>(fx.find(wireHandle)), nullptr);
    EXPECT_EQ(fx.serialised(), beforeDelete);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Connect");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo Delete");
}

TEST_F(History, EveryStepUndoesAndRedoesToTheSameBytes)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // The first entry is the document before any edit and entry i the document after edit i, so
    // seven edits give eight states.
    std::vector<std::string> states{fx.serialised()};
    // The edits share these three handles by reference. The first three edits fill them in and
    // later ones use them, so the order of the list matters.
    int32_t osc = -1;
    int32_t filter = -1;
    int32_t wire = -1;
    // Each edit records one step: fast ones, then a full "Delete", then a fast one after it.
    const std::vector<std::function<void()>> edits{
        [&] {
            osc = presenter.AddModule(oscillatorType()->getId(), {0.0f, 0.0f});
        },
        [&] {
            filter = presenter.AddModule(filterType()->getId(), {240.0f, 36.0f});
        },
        [&]
        {
            // An ASSERT here leaves only the lambda, not the test. The loop that runs the edits
            // therefore makes its own check after each one.
            ASSERT_TRUE(presenter.AddConnector(osc, 1, filter, 0, false));
            wire = wiresOf(fx.master()).front()->GetHandle();
        },
        [&] {
            presenter.InsertNode(wire, 1, {120.0f, 60.0f});
        },
        [&]
        {
            // Click, drag and release together must count as one step, not one for each call.
            presenter.OnObjectClicked(filter, 0);
            presenter.DragSelection({24.0f, 12.0f});
            presenter.NotDragging();
        },
        [&]
        {
            // This is the sixth edit. Its undo must give the state after the fifth, made from the
            // base snapshot and five replayed fast steps.
            presenter.OnObjectClicked(osc, 0);
            presenter.EditCommand(editcmd::deleteObjects, -1);
        },
        [&] {
            presenter.AddModule(filterType()->getId(), {480.0f, 480.0f});
        },
    };
    for (const auto& edit : edits)
    {
        const std::size_t steps = history().GetStepCount();
        edit();
        // Exactly one step for each edit keeps steps and states in line. With a step more or less,
        // an Undo would no longer land on the neighbouring state.
        ASSERT_EQ(history().GetStepCount(), steps + 1);
        states.push_back(fx.serialised());
    }
    ASSERT_EQ(history().GetStepCount(), states.size());
    // With eight states, i runs from 7 down to 1 and the results are compared with states 6 down
    // to 0.
    for (std::size_t i = states.size() - 1; i > 0; --i)
    {
        history().Undo();
        EXPECT_EQ(fx.serialised(), states[i - 1]) << "undo to state " << i - 1;
    }
    // On the way forward the fast steps run their redo actions, while the delete comes back from
    // its own snapshot. The last fast insert then has to work on that restored document.
    for (std::size_t i = 1; i < states.size(); ++i)
    {
        history().Redo();
        EXPECT_EQ(fx.serialised(), states[i]) << "redo to state " << i;
    }
}

TEST_F(History, FastStepsAfterTheSnapshotReplayInRecordingOrder)
{
    std::vector<std::wstring> log;
    pushFast(L"A", &log);
    pushFast(L"B", &log);
    history().PushFullCheckpoint(L"Full");
    // The undo restores the base and replays A, then B. Their undo actions stay out of the log,
    // because the restored snapshot is older than both.
    history().Undo();
    EXPECT_EQ(log, (std::vector<std::wstring>{L"redo A", L"redo B"}));
    // B is now the current step and a fast one, so its own undo action runs and no snapshot is
    // needed.
    history().Undo();
    EXPECT_EQ(log.back(), L"undo B");
}

TEST_F(History, AFullRestoreReopensTheStampedView)
{
    CContainer* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    ASSERT_NE(inner, nullptr);
    // The handle identifies the container after the undo, when the restored document is searched
    // for it again.
    const int32_t innerHandle = inner->GetHandle();
    {
        // The latest presenter names the view that every step is stamped with.
        MfcDocPresenter presenter(inner, viewtype::panel);
        history().PushFullCheckpoint(L"Base");
    }
    pushFast(L"Fast");
    history().PushFullCheckpoint(L"Later");
    // Emptied so that the list holds only the views opened by the undo.
    fx.application.openedViews.clear();
    // Newest first, the steps are Later, Fast, Base and the loaded document. Undoing Later
    // restores Base, the nearest older snapshot, and replays Fast. The panel of the inner
    // container must then be the last view opened.
    history().Undo();
    const auto& opened = fx.application.openedViews;
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().first, nullptr);
    EXPECT_EQ(opened.back().first, fx.find(innerHandle));
    EXPECT_EQ(opened.back().second, viewtype::panel);
}

TEST_F(History, FortyFiveFullStepsKeepFortyOne)
{
    // With the base this makes 46 steps. Index 40 is the first one beyond the forty newest, and
    // being a snapshot it stays as the new base. The five behind it go: Full 3 down to Full 0 and
    // the loaded document.
    for (int i = 0; i < 45; ++i)
        history().PushFullCheckpoint(L"Full " + std::to_wstring(i));
    EXPECT_EQ(history().GetStepCount(), 41u);
    EXPECT_EQ(history().GetStep(0)->GetDescription(), L"Full 44");
    EXPECT_EQ(history().GetStep(40)->GetDescription(), L"Full 4");
}

TEST_F(History, FastStepsAreNotTrimmedWhileNoOlderSnapshotLiesBeyondTheLimit)
{
    // The base ends up at index 41 under 41 fast steps. It is the only snapshot, so it must stay:
    // without it a later full step could not be undone, as there would be nothing to replay from.
    for (int i = 0; i < 41; ++i)
        pushFast(L"Fast");
    EXPECT_EQ(history().GetStepCount(), 42u);
    EXPECT_EQ(history().GetStep(41)->GetDescription(), L"Loaded Document");
    for (int i = 0; i < 41; ++i)
        pushFast(L"Fast");
    EXPECT_EQ(history().GetStepCount(), 83u);

    // A snapshot among the newest forty bounds the history again.
    history().PushFullCheckpoint(L"Full");
    // Forty fast steps push the full one from index 0 to index 40, where it is the first snapshot
    // beyond the newest forty. The 83 steps behind it are then dropped.
    for (int i = 0; i < 40; ++i)
        pushFast(L"Fast");
    EXPECT_EQ(history().GetStepCount(), 41u);
    EXPECT_EQ(history().GetStep(40)->GetDescription(), L"Full");
}

TEST_F(History, RecordingAfterTwoUndosDropsTheRedoPart)
{
    pushFast(L"A");
    pushFast(L"B");
    pushFast(L"C");
    // Two undos leave A current, with B and C waiting for redo. Recording D drops both and puts D
    // directly on A.
    history().Undo();
    history().Undo();
    pushFast(L"D");
    EXPECT_EQ(descriptions(), (std::vector<std::wstring>{L"D", L"A", L"Loaded Document"}));
    EXPECT_EQ(history().GetRedoLabel(), L"Redo");
}

TEST_F(History, DisabledHistoryRecordsNothingAndEditsStillHappen)
{
    // Disabling removes the base step as well: the count checked below is 0, not 1.
    history().SetEnabled(false);
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const int32_t added = presenter.AddModule(L"Test Oscillator", {0.0f, 0.0f});
    EXPECT_NE(fx.find(added), nullptr);
    history().PushFullCheckpoint(L"Full");
    EXPECT_EQ(history().GetStepCount(), 0u);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo");
    EXPECT_EQ(history().GetRedoLabel(), L"Redo");
    // With no steps at all, Undo must leave the document alone, so the module has to survive it.
    history().Undo();
    EXPECT_NE(fx.find(added), nullptr);
}

TEST_F(History, ListenersHearBothEnabledNotesAlwaysAndDescriptionsWhenTheyChange)
{
    UndoNoteListener listener;
    fx.application.AddListener(&listener);
    pushFast(L"A");
    // Recording A turns the undo label from "Undo" into "Undo A". The redo label stays "Redo", so
    // no note is sent for it.
    EXPECT_EQ(listener.notes, (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription"}));
    listener.notes.clear();
    history().Undo();
    EXPECT_EQ(listener.notes,
              (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription", L"RedoDescription"}));
    listener.notes.clear();
    // Labels unchanged: only the two enabled notes.
    history().Undo();
    EXPECT_EQ(listener.notes, (std::vector<std::wstring>{}));
    // The listener is a local and dies before the fixture's application, so it has to be taken off
    // the list first.
    fx.application.RemoveListener(&listener);
}

TEST_F(History, ResetHistoryLeavesOneSnapshotOfTheDocumentAsItIs)
{
    pushFast(L"A");
    history().PushFullCheckpoint(L"B");
    // The old base goes too. The new base is a snapshot of the present document and gets the same
    // name, although nothing was loaded.
    history().ResetHistory();
    EXPECT_EQ(descriptions(), std::vector<std::wstring>{L"Loaded Document"});
}

// Long mixed runs of fast and full steps, undos and redos: the history keeps exactly the steps
// the rules say (the forty newest, then back to the newest snapshot among the older ones; a new
// step drops the redo part) and an undo of a full step replays from the right snapshot.
TEST_F(History, MixedRunsKeepTheStepsTheRulesKeep)
{
    // Holds just what the rules depend on: a name to compare, and whether the step is replayed by
    // an action or restored as a snapshot.
    struct Step
    {
        std::wstring description;
        bool fast;
    };
    // The rules, on a plain list, newest first.
    std::vector<Step> model{{L"Loaded Document", false}};
    // Index of the current step; the steps before it are undone. It stays below the size of the
    // list, so dropping the redo part leaves at least the oldest step.
    std::size_t current = 0;
    std::vector<std::wstring> log;
    std::vector<std::wstring> expectedLog;

    // Recording drops the undone steps, puts the new one in front and then trims. In a list of
    // more than forty it searches from index 40 for the first snapshot and cuts what lies behind
    // it. A snapshot found at index 43, for example, leaves 44 steps.
    auto record = [&](const Step& step)
    {
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(current));
        model.insert(model.begin(), step);
        current = 0;
        if (model.size() <= CommandMgr::keptSteps)
            return;
        for (std::size_t i = CommandMgr::keptSteps; i < model.size(); ++i)
            if (!model[i].fast)
            {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i + 1), model.end());
                return;
            }
    };
    // A fast step is undone by its own action. For a full step, base walks to the nearest older
    // snapshot, and the fast steps in between are replayed oldest first. With Full, B, A and
    // Loaded Document and current at 0, base becomes 3, the log gets "redo A" and "redo B", and
    // current moves to 1.
    auto undo = [&]
    {
        if (current + 1 >= model.size())
            return;
        if (model[current].fast)
        {
            expectedLog.push_back(L"undo " + model[current].description);
        }
        else
        {
            std::size_t base = current + 1;
            while (base < model.size() && model[base].fast)
                ++base;
            // The oldest step is a snapshot from the start, and trimming cuts only behind a
            // snapshot, so the walk finds a base before it runs off the list.
            if (base == model.size())
                return;
            for (std::size_t i = base; i > current; --i)
                if (model[i].fast)
                    expectedLog.push_back(L"redo " + model[i].description);
        }
        ++current;
    };

    // The fixed seed repeats the same run each time, so an operation number in a failure message
    // leads back to the same place.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range)
    {
        // The multiplication is meant to wrap at 32 bits. The result is taken from the upper half,
        // because the low bits of such a generator repeat in short cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int i = 0; i < 3000; ++i)
    {
        // Of the twenty outcomes, 0 to 9 record a fast step, 10 and 11 a full one, 12 to 16 undo
        // and 17 to 19 redo. Recording outweighs undoing, which lets the list grow past forty and
        // brings trimming into play.
        const uint32_t what = next(20);
        const std::wstring description = L"S" + std::to_wstring(i);
        if (what < 10)
        {
            pushFast(description, &log);
            record({description, true});
        }
        else if (what < 12)
        {
            history().PushFullCheckpoint(description);
            record({description, false});
        }
        else if (what < 17)
        {
            history().Undo();
            undo();
        }
        else
        {
            history().Redo();
            // Redo moves to the next newer step. A fast one runs its redo action; a full one
            // returns from its snapshot and logs nothing.
            if (current > 0)
            {
                --current;
                if (model[current].fast)
                    expectedLog.push_back(L"redo " + model[current].description);
            }
        }
        std::vector<std::wstring> expected;
        for (const Step& step : model)
            expected.push_back(step.description);
        // Comparing after each operation makes the first difference stop the run, before later
        // steps can hide where it began.
        ASSERT_EQ(descriptions(), expected) << "after operation " << i;
        ASSERT_EQ(history().GetCurrentIndex(), current) << "after operation " << i;
        ASSERT_EQ(log, expectedLog) << "after operation " << i;
    }
}

namespace
{
// Handle, module handle and module parameter id of every parameter of the master's manager.
std::set<std::tuple<int32_t, int32_t, int32_t>> parameterHandles(const paramtest::ParameterFixture& fx)
{
    // Being a set, the result does not depend on the order in which the manager lists its
    // parameters. A parameter without a module gets -1 as its module handle.
    std::set<std::tuple<int32_t, int32_t, int32_t>> found;
    for (PatchParameter_base* parameter : fx.manager().GetParameters())
        found.insert({parameter->GetHandle(), parameter->module ? parameter->module->GetHandle() : -1,
                      parameter->moduleParamId});
    return found;
}

std::string serialisedDocument(const paramtest::ParameterFixture& fx)
{
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    fx.document->SerialiseToXml(xml);
    tinyxml2::XMLPrinter printer(nullptr, false);
    xml.Print(&printer);
    // The text belongs to the printer, so it is copied into the returned string before the printer
    // goes.
    return printer.CStr();
}
} // namespace

// Undo gives back the document as it was, parameter handles included: wires to parameters, host
// controls and presets name them. Modules inserted by fast steps are made again when a snapshot
// is restored under them, and when their insert is redone.
TEST(HistoryWithParameters, UndoAndRedoKeepEveryParameterHandle)
{
    paramtest::ParameterFixture fx;
    CommandMgr& history = fx.application.history;
    Module_Info* type =
        paramtest::parameterType(L"Test Undo Parameters", {{0, L"Gain", 6, L"0.5", paramflag::persistent, L""},
                                                           {1, L"Steps", 8, L"3", paramflag::persistent, L"0, 10"}});
    // One module from the "Loaded Document" snapshot, two from fast "Insert Module" steps.
    fx.add(type);
    // The reset takes the module just added into the base snapshot. The undo of the delete then
    // has to restore one module and replay the inserts of two others.
    history.ResetHistory();
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const int32_t first = presenter.AddModule(type->getId(), {0.0f, 120.0f});
    const int32_t second = presenter.AddModule(type->getId(), {240.0f, 120.0f});
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);

    const std::string before = serialisedDocument(fx);
    const auto handlesBefore = parameterHandles(fx);
    // Three modules with two parameters each.
    ASSERT_EQ(handlesBefore.size(), 6u);

    dynamic_cast<CDocOb*>(fx.document->GetHandles().Find(first))->SetSelected(true, true);
    ASSERT_TRUE(fx.master()->DeleteSelection());
    ASSERT_EQ(history.GetStep(0)->GetDescription(), L"Delete");
    const std::string afterDelete = serialisedDocument(fx);

    // The snapshot comes back and both inserts are replayed.
    history.Undo();
    EXPECT_EQ(parameterHandles(fx), handlesBefore);
    EXPECT_EQ(serialisedDocument(fx), before);
    HandleRegistry& handles = fx.document->GetHandles();
    for (const auto& [handle, module, id] : handlesBefore)
    {
        // Equal numbers alone are not enough. Each handle must lead to the very object that the
        // manager holds for that module and id, or whatever refers to the parameter by handle
        // would reach a different one.
        auto* owner = dynamic_cast<CUG*>(handles.Find(module));
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(handles.Find(handle), fx.manager().GetModuleParameter(owner, id)) << handle;
    }

    history.Redo();
    EXPECT_EQ(serialisedDocument(fx), afterDelete);
    // Undoing a second time shows that the first restore left the snapshot and the fast steps fit
    // for use again.
    history.Undo();
    EXPECT_EQ(serialisedDocument(fx), before);

    // The second insert undone and redone on its own.
    history.Undo();
    // The delete is already undone, so this step back is the fast undo of the second insert. The
    // redo then has to give its parameters their old handles without any snapshot.
    EXPECT_EQ(fx.document->GetHandles().Find(second), nullptr);
    history.Redo();
    EXPECT_EQ(parameterHandles(fx), handlesBefore);
    EXPECT_EQ(serialisedDocument(fx), before);
}
