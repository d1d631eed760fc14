// The parameter watcher: one input per watched output, reporting new values to their parameters,
// per voice for polyphonic sources; a voice's copy keeps only those.

#include "engine/ug_patch_param_watcher.h"
#include "ParameterServicesFake.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wbtest;

namespace
{
using Fake = ParameterServicesFake;

// A watcher with a monophonic and a polyphonic source, each with a parameter of its own. Nothing
// is watched or connected yet: each test does that itself, since the order of the watch calls
// decides the order of the inputs.
struct WatcherRig
{
    WatcherRig() : rig(32)
    {
        watcher = dynamic_cast<ug_patch_param_watcher*>(rig.Add(L"WB Patch Parameter Watcher"));
        polySource = new SignalSource();
        rig.Adopt(polySource);
        // The polyphonic mark sits on the source module, not on its output, and is set before a
        // test hands `poly` to the watcher.
        polySource->flags |= UGF_POLYPHONIC;
        mono = rig.source->AddOutput(DT_FLOAT);
        poly = polySource->AddOutput(DT_FLOAT);
        voiceId = rig.source->AddOutput(DT_INT);
        monoParameter = services.Add(10, 1);
        polyParameter = services.Add(11, 1);
    }

    Fake services;
    SignalRig rig;
    ug_patch_param_watcher* watcher = nullptr;
    SignalSource* polySource = nullptr;
    UPlug* mono = nullptr;
    UPlug* poly = nullptr;
    UPlug* voiceId = nullptr;
    FakeParameter* monoParameter = nullptr;
    FakeParameter* polyParameter = nullptr;
};

TEST(ParameterWatcher, ReportsWatchedValuesToTheirParametersPerVoiceWherePolyphonic)
{
    WatcherRig f;
    ASSERT_NE(f.watcher, nullptr);
    // Three fixed plugs come first, so the input for `watched[i]` is `plugs[3 + i]`.
    ASSERT_EQ(f.watcher->plugs.size(), 3u);
    f.watcher->WatchParameter(10, 1, f.mono);
    f.watcher->WatchParameter(11, 1, f.poly);
    f.rig.Connect(f.voiceId, f.watcher->GetPlug(ug_patch_param_watcher::voiceIdPlug));
    // This drops nothing here, although one of the sources is monophonic; the same call on a
    // voice's copy removes that input.
    f.watcher->RemoveUnusedPlugs();

    ASSERT_EQ(f.watcher->plugs.size(), 5u) << "the container's own watcher keeps every source";
    UPlug* monoIn = f.watcher->plugs[3];
    UPlug* polyIn = f.watcher->plugs[4];
    EXPECT_EQ(monoIn->connections, (std::vector<UPlug*>{f.mono}));
    EXPECT_TRUE(monoIn->flags & PF_NONLINEAR);
    EXPECT_FALSE(monoIn->flags & 0x400);
    EXPECT_TRUE(polyIn->flags & 0x400);
    EXPECT_EQ(f.watcher->watched,
              (std::vector<dsp_patch_parameter_base*>{Fake::Handle(f.monoParameter), Fake::Handle(f.polyParameter)}));

    f.rig.Start();
    // The voice id arrives at sample 0, ahead of the value at 5, so the value is reported for
    // voice 6. The monophonic value is reported as voice 0 whatever id is current.
    f.rig.source->SendInt(f.voiceId, 6, 0);
    f.rig.source->SendFloat(f.mono, 0.25f, 4);
    f.polySource->SendFloat(f.poly, 0.75f, 5);
    f.rig.Run(32);
    ASSERT_EQ(f.monoParameter->reports.size(), 1u);
    EXPECT_EQ(f.monoParameter->reports[0].voice, 0);
    EXPECT_EQ(f.monoParameter->reports[0].value, 0.25f);
    // Only the last report is checked, because the arrival of a voice id can cause a report by
    // itself, as the second half of the test shows.
    ASSERT_FALSE(f.polyParameter->reports.empty());
    EXPECT_EQ(f.polyParameter->reports.back().voice, 6);
    EXPECT_EQ(f.polyParameter->reports.back().value, 0.75f);

    // A new voice id: each polyphonic source tells its parameter its value for that voice.
    f.monoParameter->reports.clear();
    f.polyParameter->reports.clear();
    // Event times are absolute, hence the clock: after one block of 32 samples this is sample 34.
    // No new value is sent, so the 0.75 reported for voice 9 is the one the input still holds.
    f.rig.source->SendInt(f.voiceId, 9, f.rig.master.sampleClock + 2);
    f.rig.Run(32);
    EXPECT_TRUE(f.monoParameter->reports.empty());
    ASSERT_EQ(f.polyParameter->reports.size(), 1u);
    EXPECT_EQ(f.polyParameter->reports[0].voice, 9);
    EXPECT_EQ(f.polyParameter->reports[0].value, 0.75f);
    EXPECT_TRUE(f.watcher->sleeping);
}

TEST(ParameterWatcher, AVoicesCopyKeepsOnlyThePolyphonicSources)
{
    WatcherRig f;
    f.watcher->WatchParameter(10, 1, f.mono);
    f.watcher->WatchParameter(11, 1, f.poly);
    // Cloning copies the inputs and the `watched` list but the sources are connected by hand
    // below, before unused inputs are dropped.
    std::unique_ptr<ug_base> copy(f.watcher->Clone());
    auto* voiceWatcher = dynamic_cast<ug_patch_param_watcher*>(copy.get());
    ASSERT_NE(voiceWatcher, nullptr);
    ASSERT_EQ(voiceWatcher->plugs.size(), 5u);
    EXPECT_EQ(voiceWatcher->watched, f.watcher->watched);
    // Wired as the engine wires a voice's copy.
    f.rig.Connect(f.mono, voiceWatcher->plugs[3]);
    f.rig.Connect(f.poly, voiceWatcher->plugs[4]);

    // The monophonic input goes, and the polyphonic one moves from index 4 to 3. `watched` has to
    // lose its first entry too, or the remaining input would report to the wrong parameter.
    voiceWatcher->RemoveUnusedPlugs();
    ASSERT_EQ(voiceWatcher->plugs.size(), 4u);
    EXPECT_EQ(voiceWatcher->plugs[3]->index, 3);
    EXPECT_EQ(voiceWatcher->plugs[3]->connections, (std::vector<UPlug*>{f.poly}));
    EXPECT_EQ(voiceWatcher->watched, (std::vector<dsp_patch_parameter_base*>{Fake::Handle(f.polyParameter)}));
    // The one connection left is the original watcher's input. If the removed input were not
    // disconnected, the source would still list a plug that its watcher has given up.
    EXPECT_EQ(f.mono->connections.size(), 1u) << "the removed input is no longer wired";
    EXPECT_EQ(f.mono->connections[0]->owner, f.watcher);
}

TEST(ParameterWatcher, HostControlsFindTheirParameterByPlugOrByHandle)
{
    WatcherRig f;
    FakeParameter byPlug;
    FakeParameter byHandle;
    // The two parameters sit in different tables under different numbers, so a lookup in the wrong
    // table cannot find either of them by chance.
    f.services.hostControlParameters[21] = &byPlug;
    f.services.byHandle[33] = &byHandle;
    UPlug* named = f.rig.source->AddOutput(DT_FLOAT);
    // With this flag on the watched output, the number passed to `WatchHostControl` is taken as a
    // parameter handle: 33 is found in `byHandle`. Without it, 21 is looked up as a host control.
    named->flags |= 0x8000;
    f.watcher->WatchHostControl(21, f.mono);
    f.watcher->WatchHostControl(33, named);
    EXPECT_EQ(f.watcher->watched,
              (std::vector<dsp_patch_parameter_base*>{Fake::Handle(&byPlug), Fake::Handle(&byHandle)}));
}

TEST(ParameterWatcher, ItsMidiOutputFeedsTheAutomatorOutputOfTheContainer)
{
    WatcherRig f;
    ug_base* automatorOut = f.rig.Add(L"MIDI Automator Output");
    ASSERT_NE(automatorOut, nullptr);
    f.watcher->WatchParameter(10, 1, f.mono);
    f.watcher->WatchParameter(11, 1, f.poly);
    UPlug* hiddenInput = automatorOut->GetPlugByName(L"Hidden Input");
    ASSERT_NE(hiddenInput, nullptr);
    // Two watch calls leave a single connection, so watching more parameters does not wire the
    // MIDI output again.
    EXPECT_EQ(f.watcher->GetPlug(1)->connections, (std::vector<UPlug*>{hiddenInput}));
}
} // namespace
