// "Midi to CV" inside a polyphonic container, played through the MIDI-CV redirect the engine puts
// in front of it: the container's voice handling sets the voice's inputs, the voice's copy turns
// them into gate and pitch.

#include "BuiltPatch.h"
#include "engine/ug_container.h"
#include "moduledb/Module_Info.h"
#include "modules/midi/ug_midi_to_cv_redirect.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
constexpr int32_t containerId = 3;
constexpr int32_t midiToCvId = 6;

std::string polyPatch(const std::string& midiToCvPlugs)
{
    return R"(<Module Type="Container" Id="3" ExpandInline="0" Polyphonic="1">
                <Plugs><Plug Direction="0" Datatype="2"/></Plugs>
                <Modules>
                  <Module Type="IO Mod" Id="4"><Plugs>
                    <Plug Direction="1" Datatype="2" TiedTo="3" TiedToPinIdx="3"/></Plugs></Module>
                  <Module Type="Midi to CV" Id="6"><Plugs>)" +
           midiToCvPlugs + R"(</Plugs></Module>
                </Modules>
                <Lines><Line From="4" FromPin="0" To="6" ToPin="0"/></Lines>
              </Module>)";
}

ug_base* moduleOfType(Voice* voice, const wchar_t* id)
{
    for (ug_base* m : voice->modules)
        if (m->moduleType && m->moduleType->getId() == id)
            return m;
    return nullptr;
}

struct PolyRig
{
    explicit PolyRig(const std::string& midiToCvPlugs = "") : patch(polyPatch(midiToCvPlugs))
    {
        EXPECT_TRUE(patch.ok);
        container = dynamic_cast<ug_container*>(patch.Module(containerId));
        if (container)
            redirect = dynamic_cast<ug_midi_to_cv_redirect*>(moduleOfType((*container)[0], L"WB MIDICVRedirect"));
    }
    // MIDI as the redirect hands it over, at a sample time of the coming block.
    void Send(std::vector<uint8_t> bytes, int64_t time)
    {
        container->ReceiveMidi(&redirect->voiceControlState, time, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The gate and pitch of the voice playing the key over the next samples.
    std::pair<std::vector<float>, std::vector<float>> Render(int32_t samples, int32_t key)
    {
        std::vector<float> gate, pitch;
        for (int32_t done = 0; done < samples; done += patch.blockSize)
        {
            patch.Render(patch.blockSize, {});
            Voice* voice = container->FindVoiceForKey(key);
            ug_base* m = voice ? moduleOfType(voice, L"Midi to CV") : nullptr;
            if (!m)
            {
                ADD_FAILURE() << "no voice plays key " << key;
                break;
            }
            const float* g = m->GetPlug(3)->GetSamplePtr();
            const float* p = m->GetPlug(4)->GetSamplePtr();
            gate.insert(gate.end(), g, g + patch.blockSize);
            pitch.insert(pitch.end(), p, p + patch.blockSize);
        }
        return {gate, pitch};
    }

    BuiltPatch patch;
    ug_container* container = nullptr;
    ug_midi_to_cv_redirect* redirect = nullptr;
};
} // namespace

TEST(MidiToCvInContainer, ANoteThroughTheRedirectPlaysAVoice)
{
    PolyRig rig;
    ASSERT_NE(rig.container, nullptr);
    ASSERT_NE(rig.redirect, nullptr);
    EXPECT_TRUE(rig.container->polyphonic);
    rig.patch.Render(64, {});
    rig.Send({0x90, 81, 100}, 64 + 10);
    const auto [gate, pitch] = rig.Render(128, 81);
    EXPECT_EQ(gate[12], 0.0f);
    EXPECT_EQ(gate[13], 1.0f);  // three samples after the note
    EXPECT_EQ(pitch[10], 0.6f); // 6 V
    EXPECT_EQ(pitch[127], 0.6f);
}

TEST(MidiToCvInContainer, TheContainersBenderReachesThePitch)
{
    PolyRig rig;
    rig.patch.Render(64, {});
    rig.Send({0x90, 69, 100}, 64);
    rig.Render(64, 69);
    rig.Send({0xE0, 0x7F, 0x7F}, 128);
    const auto pitch = rig.Render(1024, 69).second;
    // "Bend Range" 2 by default: up two semitones over a sixtieth of a second.
    EXPECT_NEAR(pitch[1000], 0.5f + 2.0f / 120.0f, 1e-6f);
    EXPECT_LT(pitch[300], 0.5f + 2.0f / 120.0f);
    EXPECT_GT(pitch[300], 0.5f);
}

TEST(MidiToCvInContainer, TheRedirectPassesOnlyItsChannel)
{
    PolyRig rig(R"(<Plug Idx="1" Default="1"/>)"); // "Channel" "2"
    rig.patch.Render(64, {});
    rig.redirect->SetClock(64);
    const uint8_t other[] = {0x90, 60, 100};
    const uint8_t own[] = {0x91, 62, 100};
    const uint8_t cutShort[] = {0x91, 64};
    rig.redirect->OnMidiData(3, other);
    rig.redirect->OnMidiData(2, cutShort);
    EXPECT_EQ(rig.container->FindVoiceForKey(60), nullptr);
    EXPECT_EQ(rig.container->FindVoiceForKey(64), nullptr);
    rig.redirect->OnMidiData(3, own);
    EXPECT_NE(rig.container->FindVoiceForKey(62), nullptr);
}
