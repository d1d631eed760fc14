/*
 * Feeds raw MIDI bytes to a patch manager and checks which automation ids and normalised values
 * come out, and which parameters they reach. The first half uses a manager subclass that notes
 * each automation call and passes it on, so decoding can be checked without any parameters. The
 * second half loads parameters from XML and looks at their values instead, covering learning,
 * per-key values, pedals and host access. The manager remembers state between messages, such as
 * the selected parameter number, its accumulated value and the learn target, so the order of
 * messages within a test matters.
 */
#include "PatchManagerFixture.h"

#include "engine/VoiceControlState.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wbtest;

namespace
{
struct Automation
{
    int32_t id;
    float value;
    // Floats are compared exactly, so expected values are written as the same divisions the
    // decoder has to make, not as rounded decimals.
    bool operator==(const Automation&) const = default;
};

// Lets a failed comparison print ids in hex, the form used in the tests. Decimal is restored for
// the value that follows.
std::ostream& operator<<(std::ostream& os, const Automation& a)
{
    return os << std::hex << a.id << std::dec << "=" << a.value;
}

// Records every automation before it is applied.
class RecordingManager : public DspPatchManager
{
public:
    using DspPatchManager::DspPatchManager;
    // Notes the call and then runs the real one. Since this is a virtual override, calls the
    // manager makes on itself, as when resetting controllers, are noted too.
    void SetAutomationValue(ug_container* c, int64_t time, int32_t id, float x, bool hostControls, bool others) override
    {
        sent.push_back({id, x});
        DspPatchManager::SetAutomationValue(c, time, id, x, hostControls, others);
    }
    void Midi(std::vector<uint8_t> bytes, bool noAutomation = false)
    {
        OnMidi(nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), noAutomation);
    }
    std::vector<Automation> sent;
};

struct MidiFixture
{
    // The manager is built from the engine's container, so the engine has to be declared first:
    // members are constructed in order of declaration and destroyed in reverse.
    MidiFixture() : manager(engine.container.get()) {}
    EngineFixture engine;
    RecordingManager manager;
};
} // namespace

TEST(DspPatchManagerMidi, RegisteredParameterNumbersFromDataEntry)
{
    MidiFixture f;
    // Controllers 101 and 100 select parameter 0/0 and send nothing themselves. Then 6 sets the
    // upper seven bits, 2 << 7 = 256, and 38 the lower seven. Each of those two sends the combined
    // value, so 256 appears twice.
    for (auto cc : {std::vector<uint8_t>{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2}, {0xB0, 38, 0}})
        f.manager.Midi(cc);
    EXPECT_EQ(f.manager.sent,
              (std::vector<Automation>{{0x03000000, 256.0f / 16383.0f}, {0x03000000, 256.0f / 16383.0f}}));
}

TEST(DspPatchManagerMidi, NonRegisteredParameterNumbers)
{
    MidiFixture f;
    // The number is (1 << 7) + 5 = 133 = 0x85, which lands in the low part of the id. The value is
    // 127 << 7 = 16256 out of 16383.
    for (auto cc : {std::vector<uint8_t>{0xB3, 99, 1}, {0xB3, 98, 5}, {0xB3, 6, 127}})
        f.manager.Midi(cc);
    EXPECT_EQ(f.manager.sent, (std::vector<Automation>{{0x04000085, (127 << 7) / 16383.0f}}));

    // Each parameter number keeps its own accumulated value.
    f.manager.sent.clear();
    // Selecting 6 changes only the lower half of the number, giving 0x86 with a value of just 3.
    // Going back to 5 finds 16256 still stored, so the fine step makes 16257; one shared value
    // would mix the two.
    for (auto cc : {std::vector<uint8_t>{0xB3, 98, 6}, {0xB3, 38, 3}, {0xB3, 98, 5}, {0xB3, 38, 1}})
        f.manager.Midi(cc);
    EXPECT_EQ(f.manager.sent,
              (std::vector<Automation>{{0x04000086, 3 / 16383.0f}, {0x04000085, ((127 << 7) + 1) / 16383.0f}}));
}

TEST(DspPatchManagerMidi, ControllersAreScaledToOne)
{
    MidiFixture f;
    f.manager.Midi({0xB0, 7, 127});
    // Plain controllers are divided by 16256, which is 127 * 128, so that 127 gives exactly 1.
    // Here 64 gives about 0.504.
    f.manager.Midi({0xB0, 7, 64});
    // Data entry falls back to an ordinary controller 6 but keeps the 14-bit scale, so 10 becomes
    // 1280 / 16383.
    f.manager.Midi({0xB0, 6, 10}); // data entry with nothing selected
    EXPECT_EQ(f.manager.sent,
              (std::vector<Automation>{
                  {0x02000007, 1.0f}, {0x02000007, 64.0f * 128.0f / 16256.0f}, {0x02000006, (10 << 7) / 16383.0f}}));
    f.manager.sent.clear();
    // The flag keeps the message from becoming automation at all.
    f.manager.Midi({0xB0, 7, 127}, true);
    EXPECT_TRUE(f.manager.sent.empty());
}

TEST(DspPatchManagerMidi, ResetAllControllers)
{
    MidiFixture f;
    // The reset controller is sent first under its own id, followed by a zero for each of
    // controllers 0 to 119 in rising order.
    f.manager.Midi({0xB0, 121, 0});
    ASSERT_EQ(f.manager.sent.size(), 1u + 120u);
    EXPECT_EQ(f.manager.sent[0].id, 0x02000079);
    for (int32_t c = 0; c <= 119; ++c)
        EXPECT_EQ(f.manager.sent[1 + c], (Automation{0x02000000 | c, 0.0f}));

    f.manager.sent.clear();
    f.manager.Midi({0x40, 0xB0, 121, 0, 0, 0, 0, 0}); // MIDI 2.0 control change 121
    ASSERT_FALSE(f.manager.sent.empty());
    EXPECT_EQ(f.manager.sent[0].id, 0x02000079);
    std::vector<int32_t> reset;
    // Starts at 1 to leave out the reset message itself; the mask then strips the id down to the
    // controller number.
    for (size_t i = 1; i < f.manager.sent.size(); ++i)
        reset.push_back(f.manager.sent[i].id & 0x7F);
    for (int32_t kept : {0, 7, 10, 32, 70, 75, 79, 91, 95})
        EXPECT_EQ(std::count(reset.begin(), reset.end(), kept), 0) << kept;
    for (int32_t cleared : {1, 6, 31, 33, 69, 80, 90, 96, 119})
        EXPECT_EQ(std::count(reset.begin(), reset.end(), cleared), 1) << cleared;
    // The kept ones are 4 single controllers plus 10 plus 5, so 101 of the 120 are cleared. The
    // count catches a wrong entry that neither list above names.
    EXPECT_EQ(reset.size(), 120u - 19u); // 0, 7, 10, 32, 70-79 and 91-95 are kept
}

TEST(DspPatchManagerMidi, Midi2ControllersAndPitchBendSensitivity)
{
    MidiFixture f;
    // Controller 74 on channel 2 of the packet. The 32-bit value counts as full scale although its
    // last byte is 0.
    f.manager.Midi({0x40, 0xB2, 74, 0, 0xFF, 0xFF, 0xFF, 0x00});
    // Comes out under the same id as parameter 0/0 selected through controllers 101 and 100. The
    // value is reduced to 14 bits: 0x80 << 6 = 8192, about half of 16383.
    f.manager.Midi({0x40, 0x20, 0, 0, 0x80, 0x00, 0, 0});  // registered controller 0/0
    f.manager.Midi({0x40, 0x20, 0, 1, 0x80, 0x00, 0, 0});  // another index: ignored
    f.manager.Midi({0x40, 0xB2, 74, 0, 0xFF, 0xFF, 0xFF}); // 7 bytes: not a channel-voice packet
    f.manager.Midi({0x20, 0xB2, 74, 0x7F});                // MIDI 1.0 in a packet: not handled
    EXPECT_EQ(f.manager.sent,
              (std::vector<Automation>{{0x0200004A, 1.0f}, {0x03000000, static_cast<float>(0x80 << 6) / 16383.0f}}));
}

TEST(DspPatchManagerMidi, SysexForms)
{
    MidiFixture f;
    // Roland form: the last data byte before the checksum.
    f.manager.Midi({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x40, 0x41, 0xF7});
    // The 20-byte controller form: controller 5, value 0x800.
    std::vector<uint8_t> form(20, 0);
    form[0] = 0xF0;
    form[1] = 0x7F;
    form[3] = 0x70;
    form[8] = 0xB0;
    form[10] = 0xFF;
    // Controller number and value share one 32-bit word, the number from bit 20 up and the value
    // below it. 0x800 is 2048 on a 12-bit scale, hence the division by 4095.
    const uint32_t w = (5u << 20) | 0x800u;
    // Copies the word in the machine's own byte order, into bytes 12 to 15 of the form.
    std::memcpy(&form[12], &w, 4);
    form[19] = 0xF7;
    f.manager.Midi(form);
    f.manager.Midi({0xF0, 0x43, 0x10, 0x20, 0xF7}); // another manufacturer
    EXPECT_EQ(f.manager.sent, (std::vector<Automation>{{0x05000000, 0x40 / 127.0f}, {0x02000005, 0x800 / 4095.0f}}));
}

TEST(DspPatchManagerMidi, ShortMessagesAreHarmless)
{
    MidiFixture f;
    // Each entry starts like a message the decoder knows and breaks off early; the last is the
    // controller form with 17 bytes in place of 20. None may produce automation.
    const std::vector<std::vector<uint8_t>> shortOnes = {
        {0xB0},
        {0xB0, 7},
        {0xF0},
        {0xF0, 0x41},
        {0xF0, 0x41, 0xF7},
        {0xF0, 0x41, 0x01, 0xF7},
        {0xF0, 0x00},
        {0xF0, 0x00, 0x41},
        {0xF0, 0x7F, 0x00, 0x70, 0x00, 0xB0},
        {0xF0, 0x7F, 0x00, 0x70, 0x00, 0, 0, 0, 0xB0, 0, 0xFF, 0, 1, 2, 3, 4, 0xF7},
    };
    for (const auto& bytes : shortOnes)
    {
        // Copied to a buffer of exactly their size, so a read past the end is caught by the sanitizer.
        auto exact = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        f.manager.OnMidi(nullptr, 0, exact.get(), static_cast<int32_t>(bytes.size()), false);
    }
    // A null buffer with a length of 3 has to be turned away by the pointer, as the length alone
    // looks valid.
    f.manager.OnMidi(nullptr, 0, nullptr, 3, false);
    EXPECT_TRUE(f.manager.sent.empty());
}

TEST(DspPatchManagerMidi, MidiLearnBindsTheFirstLearnableController)
{
    // The controller number -2 puts the parameter in learn mode, so loading the XML already makes
    // it the manager's target.
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" MIDI="-2"/>)"));
    auto* p = f.Parameter<DspParameterFloat>(10);
    ASSERT_EQ(f.manager->learnTarget, p);

    // A per-key gate arrives with every note, so it must not be taken as the learnt controller;
    // the target stays in place.
    f.manager->SetAutomationValue(f.engine.container.get(), 0, 0x1400003C, 1.0f, true, true); // "Voice/Gate"
    EXPECT_EQ(f.manager->learnTarget, p);

    const uint8_t cc[] = {0xB0, 74, 127};
    f.manager->OnMidi(nullptr, 0, cc, 3, false);
    // Controller 74 is 0x4A, joined to the controller prefix. Binding comes with clearing the
    // target, so that a later controller cannot take its place.
    EXPECT_EQ(p->midiController, 0x0200004A);
    EXPECT_EQ(f.manager->learnTarget, nullptr);
    EXPECT_EQ(p->GetValue(0), 10.0f); // the value was applied as well
    const auto learnt = f.MessagesWithId("lern");
    ASSERT_EQ(learnt.size(), 1u);
    // The editor is told the learnt id once, so that it can show the new binding.
    EXPECT_EQ(learnt[0].payload, int32Bytes(0x0200004A));

    // Bound now: the next controller move changes the value without learning again.
    const uint8_t half[] = {0xB0, 74, 0};
    f.manager->OnMidi(nullptr, 0, half, 3, false);
    EXPECT_EQ(p->GetValue(0), 0.0f);
    EXPECT_EQ(f.MessagesWithId("lern").size(), 1u);
}

TEST(DspPatchManagerMidi, PerKeyAutomationReachesTheKeySlot)
{
    // 335544320 is 0x14000000, the id without a key. The automation below adds 0x3C, key 60, in
    // the low bits, so the parameter is matched by the upper part and the slot is chosen by the
    // lower.
    PatchManagerFixture f(patchManagerXml(
        R"(<Parameter DataType="22" Handle="10" Module="1" isPolyphonic="1" VoiceCount="128" MIDI="335544320"/>)"
        R"(<Parameter DataType="22" Handle="11" Module="99" isPolyphonic="1" VoiceCount="128" MIDI="335544320"/>)"));
    auto* mine = f.Parameter<DspParameterFloat>(10);  // belongs to the container (handle 1)
    auto* other = f.Parameter<DspParameterFloat>(11); // belongs to another container
    f.manager->SetAutomationValue(f.engine.container.get(), 0, 0x1400003C, 0.5f, true, true);
    EXPECT_EQ(mine->GetValue(60), 5.0f);
    EXPECT_EQ(mine->GetValue(61), 0.0f);
    // Same id and same key, but the parameter belongs to module 99 while the automation came for
    // the container with handle 1.
    EXPECT_EQ(other->GetValue(60), 0.0f);
}

TEST(DspPatchManagerMidi, SharedPedalsGoOnlyWhereAsked)
{
    PatchManagerFixture f(patchManagerXml(
        R"(<Parameter DataType="22" Handle="10" MIDI="33554496"/>)"                     // CC 64, a module's own
        R"(<Parameter DataType="22" Handle="11" MIDI="33554496" HostControl="13"/>)")); // CC 64, a host control
    auto* own = f.Parameter<DspParameterFloat>(10);
    auto* host = f.Parameter<DspParameterFloat>(11);
    // The two flags choose the receivers: the first admits parameters with a host control, the
    // second the rest. The two calls swap them and use different values, so a value in the wrong
    // place shows.
    f.manager->SetAutomationValue(nullptr, 0, 0x02000040, 1.0f, true, false);
    EXPECT_EQ(own->GetValue(0), 0.0f);
    EXPECT_EQ(host->GetValue(0), 10.0f);
    f.manager->SetAutomationValue(nullptr, 0, 0x02000040, 0.5f, false, true);
    EXPECT_EQ(own->GetValue(0), 5.0f);
    EXPECT_EQ(host->GetValue(0), 10.0f);
}

TEST(DspPatchManagerMidi, RetunedKeysArriveAsPitch)
{
    VoiceControlState state;
    // Key 69 sits at 0.5 and an octave spans 0.1, so key 81 gives 0.6. Keys outside 0..127 give 0.
    EXPECT_FLOAT_EQ(state.NormalisedPitch(69), 0.5f);
    EXPECT_FLOAT_EQ(state.NormalisedPitch(81), 0.6f);
    EXPECT_EQ(state.NormalisedPitch(-1), 0.0f);
    EXPECT_EQ(state.NormalisedPitch(128), 0.0f);
}

TEST(DspPatchManagerMidi, HostsReachParametersByAnyIndexWithoutATableOfThatSize)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" Index="2000000000"/>)"
                                          R"(<Parameter DataType="22" Handle="11" Index="-4"/>)"));
    // Builds the lookup by index. It holds one entry for index 2000000000, not one per possible
    // index, and the parameter with the negative index is left out.
    f.manager->InitializeParameters();
    EXPECT_EQ(f.manager->byIndex.size(), 1u);
    f.manager->SetParameterByIndex(0, 2000000000, 0.5f, 0);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 5.0f);
    f.manager->SetParameterByIndex(0, -4, 0.5f, 0); // no parameter has a negative index
    f.manager->SetParameterByIndex(0, 7, 0.5f, 0);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(11)->GetValue(0), 0.0f);
    // Handles are a separate way in: the parameter that no index reaches can still be set, here to
    // a quarter of 0..10.
    f.manager->SetParameterNormalised(0, 11, 0.25f, 0);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(11)->GetValue(0), 2.5f);
    f.manager->SetParameterNormalised(0, 99, 0.25f, 0); // no such handle: nothing
}
