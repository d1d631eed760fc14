// A module's context-menu commands, its CPU history and "Delete (keep wires)".

#include "DocumentTestSupport.h"
#include "EditingTestHelpers.h"

#include "core/PinDatatype.h"
#include "document/CLine2.h"
#include "document/CpuHistory.h"
#include "document/DspDescription.h"
#include "document/IPlug.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace doctest;

TEST(CpuHistory, TheFirstReportFollowsTheLoadByTheStepLimit)
{
    CpuHistory history;
    history.Update(0.5f, 0.25f, nullptr, 0);
    // Traced from zero: the average takes about 0.05 of the load 0.5, which is 0.025, and the
    // follower takes 0.04 of that, which is 0.001. The history stores the follower's log10, hence
    // -3 in the entry below.
    EXPECT_EQ(history.average, 0.5f * 0.050000012f);
    EXPECT_EQ(history.follower, history.average * 0.04f);
    // The position moves on before the entry is written, so the first report lands in slot 1 and
    // slot 0 still holds its starting value of -7.
    EXPECT_EQ(history.position, 1);
    EXPECT_EQ(history.loadHistory[1], -3.0f);
    EXPECT_EQ(history.loadHistory[0], -7.0f);
    // The peak is stored as the log10 of the reported value itself, without the smoothing the load
    // goes through.
    EXPECT_FLOAT_EQ(history.peakHistory[1], std::log10(0.25f));
}

TEST(CpuHistory, NoLoadWritesMinusSevenAndTheRingWrapsAfterAHundred)
{
    CpuHistory history;
    // The writes go to slots 1 to 99 and then to slot 0, so a hundred reports touch each slot once
    // and bring the position back to 0.
    for (int i = 0; i < 100; ++i)
        history.Update(0.0f, 0.0f, nullptr, 0);
    EXPECT_EQ(history.follower, 0.0f);
    EXPECT_EQ(history.position, 0);
    // The logarithm of zero is minus infinity, so an idle module is recorded as -7 instead.
    for (float entry : history.loadHistory)
        EXPECT_EQ(entry, -7.0f);

    history.Update(0.5f, 0.5f, nullptr, 0); // the oldest entry is overwritten
    EXPECT_EQ(history.position, 1);
    EXPECT_GT(history.loadHistory[1], -7.0f);
}

TEST(CpuHistory, KeepsAtMost128StateBytesThenItsEndMark)
{
    CpuHistory history;
    // Any byte other than the end mark 0xFF would do here; 200 is more than the history keeps.
    std::vector<uint8_t> states(200, 3);
    history.Update(0.1f, 0.1f, states.data(), 200);
    EXPECT_EQ(history.instanceStates[127], 3);
    // The mark follows the 128 kept bytes, so the array needs room for 129.
    EXPECT_EQ(history.instanceStates[128], 0xFF);
    history.Update(0.1f, 0.1f, states.data(), 2);
    EXPECT_EQ(history.instanceStates[1], 3);
    // After a shorter report the mark moves forward to index 2. Whoever reads the states has to
    // stop at the mark and not rely on the size of the array.
    EXPECT_EQ(history.instanceStates[2], 0xFF);
    history.Update(0.1f, 0.1f, states.data(), -5);
    // A negative count is treated as no states at all: the mark goes to index 0 and the pointer is
    // not used to fill anything.
    EXPECT_EQ(history.instanceStates[0], 0xFF);
}

TEST(ModuleMenu, DontExportTwiceLeavesTheSwitchOffAndTheDocumentUnmodified)
{
    DocumentFixture fixture;
    CUG* module = fixture.add(floatType());
    // Cleared after the module is added, so that the check at the end speaks for the menu commands
    // alone.
    fixture.document->SetModified(false);
    module->OnMenuCommand(viewtype::structure, menucmd::dontExport, -1);
    EXPECT_TRUE(module->excludeFromVst);
    // The second call switches the flag off again. The JUCE switch is separate, so turning it on
    // does not bring the first one back.
    module->OnMenuCommand(viewtype::structure, menucmd::dontExport, -1);
    module->OnMenuCommand(viewtype::structure, menucmd::dontExportJuce, -1);
    EXPECT_FALSE(module->excludeFromVst);
    EXPECT_TRUE(module->excludeFromJUCE);
    EXPECT_FALSE(fixture.document->IsModified());
}

TEST(ModuleMenu, MuteAndCpuMeterRebuildTheEngineAndTellTheirListeners)
{
    DocumentFixture fixture;
    CUG* module = fixture.add(floatType());
    RecordingListener moduleListener;
    RecordingListener containerListener;
    module->AddListener(&moduleListener);
    fixture.master()->AddListener(&containerListener);
    // Adding the module may already have marked the document, so the flag is cleared before the
    // command that has to set it.
    fixture.document->SetModified(false);

    module->OnMenuCommand(viewtype::structure, menucmd::toggleMute, -1);
    EXPECT_TRUE(module->IsMuted());
    EXPECT_EQ(moduleListener.count(notify::muteChanged), 1);
    EXPECT_EQ(containerListener.count(notify::childChanged), 1);
    EXPECT_TRUE(fixture.document->IsModified());
    // The count runs on through the test: one rebuild for the mute, a second for switching the
    // meter on.
    EXPECT_EQ(fixture.application.rebuildRequests, 1);

    module->OnMenuCommand(viewtype::structure, menucmd::toggleCpuMeter, -1);
    // The meter has no flag of its own here: it is on while the module has a history object, and
    // the second toggle drops that object together with its recorded values.
    ASSERT_NE(module->cpuHistory, nullptr);
    EXPECT_EQ(containerListener.count(notify::cpuRecordChanged), 1);
    EXPECT_EQ(fixture.application.rebuildRequests, 2);
    module->OnMenuCommand(viewtype::structure, menucmd::toggleCpuMeter, -1);
    EXPECT_EQ(module->cpuHistory, nullptr);
    // The listeners are locals declared after the fixture, so they are destroyed first. They have
    // to be taken off while module and container still exist, or the notifiers would be left with
    // dangling pointers.
    fixture.master()->RemoveListener(&containerListener);
    module->RemoveListener(&moduleListener);
}

TEST(ModuleMenu, DialogCommandsGoToTheApplicationsListenersWithTheHandle)
{
    DocumentFixture fixture;
    CUG* module = fixture.add(floatType());
    struct HandleListener : Notifiable
    {
        void OnNotify(Notifier*, int code, void* data) override
        {
            // The handle is copied out during the call, so nothing depends on how long the
            // sender's data stays valid.
            received.push_back({code, *static_cast<int32_t*>(data)});
        }
        std::vector<std::pair<int, int32_t>> received;
    } listener;
    fixture.application.AddListener(&listener);
    // Four commands are sent but three notifications are expected: the connect command does not
    // reach the application's listeners. The order of the records is checked too.
    for (int command : {menucmd::replace, menucmd::buildCodeSkeleton, menucmd::parameters, menucmd::connect})
        module->OnMenuCommand(viewtype::structure, command, -1);
    const int32_t handle = module->GetHandle();
    EXPECT_EQ(listener.received, (std::vector<std::pair<int, int32_t>>{{notify::replaceModuleRequested, handle},
                                                                       {notify::codeSkeletonRequested, handle},
                                                                       {notify::parametersDialogRequested, handle}}));
    fixture.application.RemoveListener(&listener);
}

TEST(ModuleMenu, ACpuMeterAsksTheEnginesBuildForReports)
{
    DocumentFixture fixture;
    CUG* module = fixture.add(floatType());
    // Set directly and not through the menu, so the test covers the export alone.
    module->cpuHistory = std::make_unique<CpuHistory>();
    for (int mode : {dspmode::engine, dspmode::exportedPlugin})
    {
        TiXmlElement parent("Modules");
        TiXmlElement* element = module->ExportDspXml(&parent, mode);
        ASSERT_NE(element, nullptr);
        int debugger = 0;
        // When the attribute is missing, the query reports a failure and leaves the variable as it
        // was. That is why it starts at 0 and why the last check expects 0 for the exported
        // plugin.
        const bool written = element->QueryIntAttribute("Debugger", &debugger) == TIXML_SUCCESS;
        EXPECT_EQ(written, mode == dspmode::engine);
        EXPECT_EQ(debugger, written ? 1 : 0);
    }
}

namespace
{
// Every wire of the container as (from module title, to module title).
std::set<std::pair<std::wstring, std::wstring>> wireEnds(const CContainer* container)
{
    // Being a set, it folds several wires between the same two modules into one pair. Tests that
    // care about such wires also compare the number of wires.
    std::set<std::pair<std::wstring, std::wstring>> ends;
    for (CLine2* wire : wiresOf(container))
        ends.insert({wire->GetFrom()->GetModule()->GetTitle(), wire->GetTo()->GetModule()->GetTitle()});
    return ends;
}

// Modules of one type would otherwise share a title, and wireEnds tells them apart by title alone.
// The module is returned so the call can wrap the one that adds it.
CUG* titled(CUG* module, const wchar_t* title)
{
    module->SetTitle(title);
    return module;
}
} // namespace

TEST(DeleteKeepWires, AudioSourcesReachEveryAudioDestination)
{
    DocumentFixture fixture;
    Module_Info* audio = testType(L"Keep Wires Audio", 0, {},
                                  {PinSpec(L"In 1", DR_IN, DT_FSAMPLE), PinSpec(L"In 2", DR_IN, DT_FSAMPLE),
                                   PinSpec(L"Out", DR_OUT, DT_FSAMPLE)});
    CUG* a = titled(fixture.add(audio), L"A");
    CUG* b = titled(fixture.add(audio), L"B");
    CUG* middle = titled(fixture.add(audio), L"M");
    CUG* c = titled(fixture.add(audio), L"C");
    CUG* d = titled(fixture.add(audio), L"D");
    // Pins 0 and 1 are the inputs and pin 2 the output, so the middle module has two sources, A
    // and B, and below two destinations, C and D.
    ASSERT_TRUE(fixture.connect(a, 2, middle, 0) && fixture.connect(b, 2, middle, 1));
    ASSERT_TRUE(fixture.connect(middle, 2, c, 0) && fixture.connect(middle, 2, d, 0));
    ASSERT_TRUE(fixture.connect(a, 2, d, 1)); // one pair is joined already, on another pin

    middle->DeleteKeepWires();
    EXPECT_EQ(modulesOf(fixture.master()).size(), 4u);
    EXPECT_EQ(wireEnds(fixture.master()), (std::set<std::pair<std::wstring, std::wstring>>{
                                              {L"A", L"C"}, {L"A", L"D"}, {L"B", L"C"}, {L"B", L"D"}}));
    // Two sources times two destinations give four new wires. The older wire from A to the second
    // input of D stays as well, which makes five wires but still four pairs.
    EXPECT_EQ(wiresOf(fixture.master()).size(), 5u);
}

TEST(DeleteKeepWires, JoinsOnlyWhatTheConnectionTestAcceptsAndOneWirePerSingleInput)
{
    DocumentFixture fixture;
    Module_Info* mixed = testType(L"Keep Wires Mixed", 0, {},
                                  {PinSpec(L"Float In", DR_IN, DT_FLOAT), PinSpec(L"Text In", DR_IN, DT_TEXT),
                                   PinSpec(L"Float Out", DR_OUT, DT_FLOAT), PinSpec(L"Text Out", DR_OUT, DT_TEXT)});
    CUG* first = titled(fixture.add(mixed), L"F1");
    CUG* text = titled(fixture.add(mixed), L"T");
    CUG* middle = titled(fixture.add(mixed), L"M");
    CUG* target = titled(fixture.add(mixed), L"Target");
    ASSERT_TRUE(fixture.connect(first, 2, middle, 0));
    ASSERT_TRUE(fixture.connect(text, 3, middle, 1));
    // The text output of the middle module is left unwired, so the sole destination is a float
    // input. Both sources are tried against it, and the one on the text pin is turned down.
    ASSERT_TRUE(fixture.connect(middle, 2, target, 0));

    middle->DeleteKeepWires();
    // The float source joins the float input; the text source is not joined to a float input.
    EXPECT_EQ(wireEnds(fixture.master()), (std::set<std::pair<std::wstring, std::wstring>>{{L"F1", L"Target"}}));
}

TEST(DeleteKeepWires, ASingleWireInputGetsOneOfSeveralSources)
{
    DocumentFixture fixture;
    Module_Info* pins = testType(L"Keep Wires Several", 0, {},
                                 {PinSpec(L"In", DR_IN, DT_FSAMPLE), PinSpec(L"Value In", DR_IN, DT_FLOAT),
                                  PinSpec(L"Out", DR_OUT, DT_FLOAT), PinSpec(L"Audio Out", DR_OUT, DT_FSAMPLE)});
    CUG* a = titled(fixture.add(pins), L"A");
    CUG* b = titled(fixture.add(pins), L"B");
    CUG* middle = titled(fixture.add(pins), L"M");
    CUG* target = titled(fixture.add(pins), L"Target");
    // The audio input takes both wires at once, while the float input wired next holds a single
    // one. This is how two sources come to compete for one place.
    ASSERT_TRUE(fixture.connect(a, 2, middle, 0) && fixture.connect(b, 2, middle, 0)); // floats into audio
    ASSERT_TRUE(fixture.connect(middle, 2, target, 1));

    middle->DeleteKeepWires();
    const auto ends = wireEnds(fixture.master());
    // A and B have different titles, so one pair means that one source was joined. The test leaves
    // open which of them it is.
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.begin()->second, L"Target");
}
