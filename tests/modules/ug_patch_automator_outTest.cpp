// "MIDI Automator Output" with the engine's real patch manager: parameters bound to MIDI send
// their changes as controllers, RPNs, System Exclusive and bender on the container's channel, and
// every data byte stays a data byte whatever the value.

#include "modules/midi/ug_patch_automator_out.h"
#include "BuiltPatch.h"
#include "core/NumberUtils.h"
#include "engine/DspPatchManager.h"
#include "engine/EngineEvent.h"
#include "engine/IMidiAutomationOutput.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
// The top byte of an automation id selects the kind of message and the low bits its number. For a
// registered parameter the number joins two 7-bit halves: 0x85 is 133 = 1 * 128 + 5.
constexpr int32_t cc7 = 0x02000007;
constexpr int32_t rpn133 = 0x03000085; // MSB 1, LSB 5
constexpr int32_t rpn2 = 0x03000002;
constexpr int32_t sysex = 0x05000000;
constexpr int32_t bender = 0x06000000;

// Catches what the automator output sends on "MIDI Out".
class MidiCatcher : public ug_base
{
public:
    // The input plug gets its own buffer here, since this module is never created or set up
    // through the registry.
    MidiCatcher()
    {
        input = new UPlug(this, DR_IN, DT_MIDI);
        AddPlug(input);
        input->CreateBuffer();
    }
    ug_base* Create() override { return nullptr; }
    // Empties the queue and returns the messages in the order they were sent, so each call shows
    // only what came after the previous one.
    std::vector<Bytes> Take()
    {
        std::vector<Bytes> taken;
        while (EngineEvent* e = events.tail())
        {
            // Unlinked before it is deleted, so the queue does not keep a pointer to a dead event;
            // the bytes have to be copied out before that too. parm2 is the message length.
            events.unlink(e);
            const auto* bytes = static_cast<const uint8_t*>(e->Data());
            taken.emplace_back(bytes, bytes + e->parm2);
            delete e;
        }
        return taken;
    }
    UPlug* input;
};

// Writes one parameter element of the patch XML. The template attribute is left out when empty, as
// only the System Exclusive parameter needs it.
std::string parameter(int32_t handle, int32_t automationId, const std::string& sysexTemplate = "")
{
    std::string p = "<Parameter DataType=\"22\" Handle=\"" + std::to_string(handle) + "\" MIDI=\"" +
                    std::to_string(automationId) + "\"";
    if (!sysexTemplate.empty())
        p += " MIDI_SYSEX=\"" + sysexTemplate + "\"";
    return p + "/>";
}

struct AutomationRig
{
    // Builds a patch with handles 10 to 14, one for each kind of binding. Its channel setting of
    // -1 shows up as channel 0 in the status bytes the tests expect.
    explicit AutomationRig(bool connected = true)
        : patch("", "",
                "<PatchManager MidiChannel=\"-1\"><Parameters>" + parameter(10, cc7) + parameter(11, rpn133) +
                    parameter(12, rpn2) + parameter(13, sysex, "F0 41 10 42 12 40 00 7F vv SS F7") +
                    parameter(14, bender) + "</Parameters></PatchManager>")
    {
        EXPECT_TRUE(patch.ok);
        catcher.audioMaster = &patch.master;
        output = dynamic_cast<ug_patch_automator_out*>(patch.master.topContainer->automatorOutput);
        // Connected before the first render, so messages sent at the start are caught and can be
        // thrown away; otherwise they would turn up in the first test result.
        if (output && connected)
            output->Connect(output->GetPlug(2), catcher.input);
        patch.Render(64, {});
        catcher.Take(); // what the start sent
    }
    // Members are destroyed in reverse order, so patch goes before catcher. Breaking the
    // connection first keeps either side from reaching a plug that is already gone.
    ~AutomationRig() { catcher.input->DisconnectAll(); }

    // A new value from the editor, 0 to 10 as the parameters' default range.
    void Set(int32_t handle, float value)
    {
        // The ASSERT lines leave only this function, so after such a failure the calling test goes
        // on with nothing set.
        auto* manager = dynamic_cast<DspPatchManager*>(patch.master.topContainer->GetPatchManager());
        ASSERT_NE(manager, nullptr);
        dsp_patch_parameter_base* p = manager->FindParameterByHandle(handle);
        ASSERT_NE(p, nullptr);
        std::string payload(4, '\0');
        std::memcpy(payload.data(), &value, 4);
        MemoryInputStream stream(payload);
        // The value travels as the four raw bytes of the float, the way the stream is read on the
        // other side.
        p->OnUiMsg(0x70706300, stream, 4); // "ppc"
    }

    MidiCatcher catcher;
    BuiltPatch patch;
    ug_patch_automator_out* output = nullptr;
};
} // namespace

TEST(MidiAutomatorOutput, AControllerIsSentOnceForEachSevenBitValue)
{
    AutomationRig rig;
    ASSERT_NE(rig.output, nullptr);
    rig.Set(10, 5.0f);
    // 5.0 is 0.5 of the range, and 0.5 * 127 = 63.5 rounds to 64. 0.502 * 127 = 63.75 gives 64
    // again, so the second change sends nothing.
    rig.Set(10, 5.02f); // 0.502 still rounds to 64
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xB0, 7, 64}}));
    rig.Set(10, 10.0f);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xB0, 7, 127}}));
}

TEST(MidiAutomatorOutput, RegisteredParametersSelectTheirNumberWhenItChanges)
{
    AutomationRig rig;
    rig.Set(11, 10.0f);
    EXPECT_EQ(rig.catcher.Take(),
              (std::vector<Bytes>{{0xB0, 101, 1}, {0xB0, 100, 5}, {0xB0, 6, 127}, {0xB0, 38, 127}}));
    // The value has 14 bits: 0.5 * 16383 = 8191.5 rounds to 8192, which splits into 64 and 0.
    // Controllers 101 and 100 are missing because this parameter is still the selected one.
    rig.Set(11, 5.0f);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xB0, 6, 64}, {0xB0, 38, 0}})); // 8192
    rig.Set(12, 5.0f);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xB0, 101, 0}, {0xB0, 100, 2}, {0xB0, 6, 64}, {0xB0, 38, 0}}));
    // Parameter 12 was selected in between, so the number has to be sent again; without it the
    // receiver would apply the value to parameter 2.
    rig.Set(11, 10.0f);
    EXPECT_EQ(rig.catcher.Take(),
              (std::vector<Bytes>{{0xB0, 101, 1}, {0xB0, 100, 5}, {0xB0, 6, 127}, {0xB0, 38, 127}}));
}

TEST(MidiAutomatorOutput, NothingGoesOutWhileMidiOutIsUnconnected)
{
    AutomationRig rig(false);
    ASSERT_NE(rig.output, nullptr);
    // A marker that no sent value would leave behind. If the call stored its value without sending
    // it, the same value would later be dropped as a repeat once the pin was connected.
    int32_t lastSent = -99;
    rig.output->SendAutomation(0.5f, 0, rpn133, L"", lastSent);
    rig.output->SendAutomation(0.5f, 7, cc7, L"", lastSent);
    EXPECT_EQ(lastSent, -99); // not sent, so not remembered either
    rig.Set(10, 7.0f);
    EXPECT_TRUE(rig.catcher.Take().empty());
}

TEST(MidiAutomatorOutput, SystemExclusiveFromItsTemplateAndTheBender)
{
    AutomationRig rig;
    // vv becomes the 7-bit value, 0x7F at full scale. SS is a checksum over the four bytes before
    // it: 0x40 + 0 + 0x7F + 0x7F = 318, which is 62 modulo 128, and 128 - 62 = 66 = 0x42.
    rig.Set(13, 10.0f);
    EXPECT_EQ(rig.catcher.Take(),
              (std::vector<Bytes>{{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}}));
    rig.Set(13, 10.0f);
    EXPECT_TRUE(rig.catcher.Take().empty()); // the same value
    rig.Set(14, 5.0f);
    // The middle is again 8192, but the bender sends its low seven bits first: 0x00, then 0x40.
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xE0, 0x00, 0x40}}));
}

TEST(MidiAutomatorOutput, TheContainersChannelReachesTheStatusBytes)
{
    AutomationRig rig;
    const int32_t channel = 3;
    // The message carries the channel as four raw bytes and goes to the container, which has to
    // pass it on to the automator output.
    MemoryInputStream stream(std::string(reinterpret_cast<const char*>(&channel), 4));
    rig.patch.master.topContainer->HandleUiMsg(fourCharCode("setc"), stream, 4);
    rig.Set(10, 10.0f);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xB3, 7, 127}}));

    // Program changes ignore the channel.
    rig.output->SendProgramChange(130);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xC0, 2}}));

    // A channel past 15 keeps its low four bits rather than changing the status.
    rig.output->SetMidiChannel(0x13);
    int32_t lastSent = -1;
    rig.output->SendAutomation(1.0f, 0, bender, L"", lastSent);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0xE3, 0x7F, 0x7F}}));
}

TEST(MidiAutomatorOutput, OutOfRangeValuesStillMakeDataBytes)
{
    AutomationRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t kinds[] = {cc7,        rpn133,     sysex,      bender,     0x07000000,
                             0x17000000, 0x16000000, 0x15000000, 0x13000000, 0x14000000};
    for (float value : {1.5f, nan, -3.0f, 1e30f})
        for (int32_t kind : kinds)
        {
            // The lowest integer as the last value sent keeps the first call of each pair from
            // being dropped as a repeat.
            int32_t lastSent = std::numeric_limits<int32_t>::min();
            rig.output->SendAutomation(value, 300, kind, L"F0 7D vv MM LL SS F7", lastSent);
            // 300 and -4 lie outside the 0 to 127 note range on either side, so a note number used
            // as a data byte is put to the test as well as the value.
            rig.output->SendAutomation(value, -4, kind, L"F0 7D vv MM LL SS F7", lastSent);
        }
    const std::vector<Bytes> sent = rig.catcher.Take();
    ASSERT_FALSE(sent.empty());
    for (const Bytes& m : sent)
    {
        const bool sysexMessage = m[0] == 0xF0;
        // Skips the status byte, and in a System Exclusive message also the closing 0xF7, which
        // are the bytes allowed to have the top bit set.
        for (size_t i = 1; i < m.size() - (sysexMessage ? 1 : 0); ++i)
            EXPECT_LT(m[i], 0x80) << "message starting " << int(m[0]) << " byte " << i;
    }
}

TEST(MidiAutomatorOutput, PolyGateSendsOneNoteOnAndItsNoteOff)
{
    AutomationRig rig;
    // One memory of the last value for each binding, as separate parameters would have; a shared
    // one could make a change look like a repeat.
    int32_t pitchSent = 0, onSent = 0, offSent = 0, gateSent = 0;
    rig.output->SendAutomation(60.0f / 127.0f, 5, 0x13000000, L"", pitchSent); // voice 5 plays note 60
    rig.output->SendAutomation(1.0f, 60, 0x15000000, L"", onSent);             // velocity on at note 60
    rig.output->SendAutomation(0.25f, 60, 0x16000000, L"", offSent);           // velocity off at note 60
    // The gate knows only voice 5. The note comes from the pitch stored for that voice and the
    // velocities from what was stored for note 60, so those three calls must come first and send
    // nothing themselves. The repeated gate is dropped, and the release velocity is 0.25 * 127 =
    // 31.75, rounded to 32.
    rig.output->SendAutomation(1.0f, 5, 0x14000000, L"", gateSent);
    rig.output->SendAutomation(1.0f, 5, 0x14000000, L"", gateSent);
    rig.output->SendAutomation(0.0f, 5, 0x14000000, L"", gateSent);
    EXPECT_EQ(rig.catcher.Take(), (std::vector<Bytes>{{0x90, 60, 127}, {0x80, 60, 32}}));
}
