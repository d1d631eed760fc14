// The route of a patch automator's MIDI to a module in a nested container: through an "IO Mod"
// pass-through of each container in between, ending at the top container.

#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A module with nothing but MIDI plugs. The plug at index 3 is the output, so four plugs make a
// usable automator and one plug makes a pure receiver.
class MidiModule : public ug_base
{
public:
    explicit MidiModule(int32_t plugCount)
    {
        for (int32_t i = 0; i < plugCount; ++i)
        {
            auto* plug = new UPlug(this, i == 3 ? DR_OUT : DR_IN, DT_MIDI);
            AddPlug(plug);
            plug->CreateBuffer();
        }
    }
    // A copy gets as many plugs as this module has now, which also puts its output at the same
    // index.
    ug_base* Create() override { return new MidiModule(static_cast<int32_t>(plugs.size())); }
};
} // namespace

TEST(PatchAutomatorMidiRoute, CrossesNestedContainersThroughIoMods)
{
    FakeAudioMaster master;
    ug_container top;
    top.audioMaster = &master;
    auto* automator = new MidiModule(4);
    top.AddUG(automator);
    top.patchAutomator = automator;
    auto* inner = new ug_container;
    top.AddUG(inner);
    inner->audioMaster = &master;
    auto* receiver = new MidiModule(1);
    inner->AddUG(receiver);

    // Starts from the receiver's input and works outwards. The checks below follow the finished
    // route backwards: receiver, pass-through output, container input, automator output 3.
    inner->ConnectToPatchAutomatorMidi(receiver->plugs[0]);

    ug_base* ioMod = inner->front()->FindIoMod();
    ASSERT_NE(ioMod, nullptr);
    // The pass-through output is the newest plug of the IO Mod, hence the last one.
    UPlug* passOut = ioMod->plugs.back();
    ASSERT_EQ(passOut->connections.size(), 1u);
    EXPECT_EQ(passOut->connections[0], receiver->plugs[0]);
    ASSERT_EQ(inner->plugs.size(), 1u);
    UPlug* containerIn = inner->plugs[0];
    EXPECT_EQ(containerIn->datatype, DT_MIDI);
    // The tie must hold in both directions, since each side is checked as the way to the other.
    EXPECT_EQ(containerIn->tiedPlug, passOut);
    EXPECT_EQ(passOut->tiedPlug, containerIn);
    ASSERT_EQ(automator->plugs[3]->connections.size(), 1u);
    EXPECT_EQ(automator->plugs[3]->connections[0], containerIn);
}

TEST(PatchAutomatorMidiRoute, EndsAtTheTopContainerWithoutAnAutomator)
{
    FakeAudioMaster master;
    ug_container top;
    top.audioMaster = &master;
    auto* receiver = new MidiModule(1);
    top.AddUG(receiver);

    // The receiver already sits in the top container and no automator is set, so there is nothing
    // to join: no plug, IO Mod or connection may be left behind.
    top.ConnectToPatchAutomatorMidi(receiver->plugs[0]);
    EXPECT_TRUE(top.plugs.empty());
    EXPECT_EQ(top.front()->FindIoMod(), nullptr);
    EXPECT_TRUE(receiver->plugs[0]->connections.empty());
    EXPECT_EQ(top.front()->modules.size(), 1u);
}
