// "WB VoiceParameterWatcher": polyphony settings reach the container's voices; a mono allocation
// mode releases every voice.

#include "modules/voice/VoiceParameterWatcher.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleRegistry.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A polyphonic container with a polyphony of 2 and the watcher placed in its front voice. If the
// registry doesn't know the module, watcher stays null and the constructor returns early, so each
// test asserts on it before calling Set. The master is declared before the container that points
// to it and so outlives it.
struct WatcherRig
{
    WatcherRig()
    {
        container.audioMaster = &master;
        container.polyphonic = true;
        container.clonedVoices = true;
        container.SetPolyphony(2);
        container.SetReserveVoices(0);
        container.CreateVoices();
        Module_Info* type = ModuleRegistry::instance().findModule(L"WB VoiceParameterWatcher");
        watcher = type ? type->createDspModule() : nullptr;
        if (!watcher)
            return;
        container.AddUGToVoice(container.front(), watcher);
        watcher->SetupDynamic();
        watcher->Open();
    }
    void Set(int32_t pin, int32_t value)
    {
        // The event is stamped with the current clock and a one-sample block follows at once, so
        // the new value has been handled when Set returns.
        watcher->AddPinEvent(master.GetSampleClock(), pin, DT_INT, &value, sizeof(value));
        watcher->ProcessBlock(0, 1);
    }
    FakeAudioMaster master;
    ug_container container;
    ug_base* watcher = nullptr;
};
} // namespace

TEST(VoiceParameterWatcher, PassesPolyphonyAndReserveToTheVoices)
{
    WatcherRig rig;
    // A dynamic_cast of a null pointer gives null, so this also catches a module that was not
    // created.
    auto* host = dynamic_cast<ug_plugin3Base*>(rig.watcher);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(dynamic_cast<VoiceParameterWatcher*>(host->GetPlugin()), nullptr);
    ASSERT_EQ(rig.watcher->plugs.size(), 3u);
    rig.Set(VoiceParameterWatcher::pinPolyphony, 12);
    // Polyphony 12 arrives unchanged, while a reserve of 40 is held to 32.
    rig.Set(VoiceParameterWatcher::pinReserveVoices, 40);
    EXPECT_EQ(rig.container.polyphony, 12);
    EXPECT_EQ(rig.container.voiceReserve, 32);
}

TEST(VoiceParameterWatcher, AMonoModeReleasesEveryVoice)
{
    WatcherRig rig;
    ASSERT_NE(rig.watcher, nullptr);
    rig.container.allocationMode = 0;
    // The two held notes sound on voices 1 and 2; an offTime of Voice::never means not released.
    rig.container.NoteOn(0, 60);
    rig.container.NoteOn(0, 62);
    rig.Set(VoiceParameterWatcher::pinVoiceAllocationMode, 0x800); // polyphonic: nothing
    EXPECT_EQ(rig.container[1]->offTime, Voice::never);
    rig.Set(VoiceParameterWatcher::pinVoiceAllocationMode, 0x1000);
    EXPECT_NE(rig.container[1]->offTime, Voice::never);
    EXPECT_NE(rig.container[2]->offTime, Voice::never);
    EXPECT_EQ(rig.container[1]->activeLevel, 0.0f);
}
