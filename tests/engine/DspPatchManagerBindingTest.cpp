/*
 * Loads a patch manager from short XML snippets and checks how its parameters get tied to plugs,
 * containers and the MIDI output, and what then travels along those ties. Modules from the engine
 * fixture supply the plugs, and binding is done by handle, by host control number or by owning
 * container. For outgoing MIDI a recorder stands in as the container's output module; it is added
 * before the parameters are initialised, and the tests read its list after each kind of input.
 * Editor messages are fed in as byte streams, so their layout matters as much as their values.
 */
#include "PatchManagerFixture.h"

#include "engine/IMidiAutomationOutput.h"
#include "engine/ug_patch_param_setter.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A container's MIDI automation output that records every call the parameters make. Holding back
// repeats is the output module's own work, so the recorder holds nothing back.
class AutomationOutputRecorder : public RecordingModule, public IMidiAutomationOutput
{
public:
    // One recorded call, with the arguments copied except for the reference, which is kept as an
    // address.
    struct Sent
    {
        float normalised;
        int32_t key;
        int32_t automationId;
        std::wstring sysex;
        const int32_t* lastSent; // the parameter's record of what went out for that voice
    };
    ug_base* Create() override { return new AutomationOutputRecorder(); }
    void SendAutomation(float normalised, int32_t key, int32_t automationId, const std::wstring& sysex,
                        int32_t& lastSent) override
    {
        // The address is kept to tell later whether two calls used the same record. It points into
        // the parameter, so it is of use only while that parameter lives.
        sent.push_back({normalised, key, automationId, sysex, &lastSent});
    }
    void SendProgramChange(int32_t program) override { programs.push_back(program); }

    std::vector<Sent> sent;
    std::vector<int32_t> programs;
};
} // namespace

TEST(DspPatchManagerBinding, HostControlsAreFoundByTheirScope)
{
    struct Case
    {
        const char* parameter;
        int32_t hostControl;
        bool connected;
    };
    // Whether a module handle blocks the match depends on the host control. 44 connects only
    // without a module, 23 with any module, and 21 only when the module is the container, whose
    // handle is 1. The last row differs in the control number itself.
    const Case cases[] = {
        {R"(<Parameter DataType="24" Handle="10" HostControl="44"/>)", 44, true},
        {R"(<Parameter DataType="24" Handle="10" HostControl="44" Module="5"/>)", 44, false}, // a module's own
        {R"(<Parameter DataType="24" Handle="10" HostControl="23" Module="77"/>)", 23, true}, // any module
        {R"(<Parameter DataType="24" Handle="10" HostControl="21" Module="1"/>)", 21, true},  // the container
        {R"(<Parameter DataType="24" Handle="10" HostControl="21" Module="9"/>)", 21, false},
        {R"(<Parameter DataType="24" Handle="10" HostControl="21"/>)", 22, false},
    };
    for (const auto& c : cases)
    {
        PatchManagerFixture f(patchManagerXml(c.parameter));
        auto* module = f.engine.Add<RecordingModule>();
        UPlug* input = module->AddTestPlug(DR_IN, DT_INT);
        f.manager->ConnectHostControl(c.hostControl, input);
        auto* p = f.Parameter(10);
        // Leaves the pass early, because the checks below index the first output plug, which an
        // unconnected parameter does not have.
        if (!c.connected)
        {
            EXPECT_TRUE(p->outputPlugs.empty()) << c.parameter;
            continue;
        }
        ASSERT_EQ(p->outputPlugs.size(), 1u) << c.parameter;
        EXPECT_EQ(p->outputPlugs[0]->connections, std::vector<UPlug*>{input});
        // The new plug belongs to the container's parameter setter, not to the parameter, which
        // only lists it. The cast gives both sides of the comparison the same pointer type.
        EXPECT_EQ(p->outputPlugs[0]->owner, static_cast<ug_base*>(f.engine.container->GetParameterSetter()));
    }
}

TEST(DspPatchManagerBinding, PlugsAreBoundByHandleAndByHostControl)
{
    // Both parameters carry host control 18 and differ in their module, so the lookups below have
    // to choose between them.
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" HostControl="18"/>)"
                                          R"(<Parameter DataType="22" Handle="11" HostControl="18" Module="1"/>)"));
    auto* module = f.engine.Add<RecordingModule>();
    UPlug* out = module->AddTestPlug(DR_OUT, DT_FLOAT);
    UPlug* in = module->AddTestPlug(DR_IN, DT_FLOAT);

    EXPECT_EQ(f.manager->ConnectParameterPlug(11, out), f.Parameter(11));
    // The parameter is returned for an input as well, but only the output plug ends up in its
    // list. A non-null result therefore does not mean that the plug was kept.
    EXPECT_EQ(f.manager->ConnectParameterPlug(11, in), f.Parameter(11)); // inputs are not kept
    EXPECT_EQ(f.Parameter(11)->outputPlugs, std::vector<UPlug*>{out});
    EXPECT_EQ(f.manager->ConnectParameterPlug(12, out), nullptr);

    // Without a module to go by, the lookup takes parameter 10; asking for module 1 gives 11, and
    // module 2 gives nothing although the number exists.
    EXPECT_EQ(f.manager->FindHostControlParameterForPlug(18, out), f.Parameter(10)); // the first that fits
    EXPECT_EQ(f.manager->FindHostControlParameter(18, 1), f.Parameter(11));
    EXPECT_EQ(f.manager->FindHostControlParameter(18, 2), nullptr);
    EXPECT_EQ(f.manager->FindHostControlParameterForPlug(19, out), nullptr);
}

TEST(DspPatchManagerBinding, ParametersOfAContainerPlayInItsVoices)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" Module="1" isPolyphonic="1"/>)"
                                          R"(<Parameter DataType="22" Handle="11" Module="2"/>)"));
    // Hands the container to the parameters that name its handle: 10 names module 1 and gets it,
    // 11 names module 2 and stays without.
    f.manager->BindContainerParameters(f.engine.container.get());
    EXPECT_EQ(f.Parameter(10)->voiceContainer, f.engine.container.get());
    EXPECT_EQ(f.Parameter(11)->voiceContainer, nullptr);
    EXPECT_EQ(f.manager->FindParameter(2, 0), f.Parameter(11));
    EXPECT_EQ(f.manager->GetHostControlValue(21, 1, 6), 6); // nothing bound: the fallback
}

TEST(DspPatchManagerBinding, BoundValuesGoOutAsMidiAutomation)
{
    // The MIDI numbers are 0x02000007 and 0x02000008, that is controllers 7 and 8. The third
    // parameter has no controller and serves the per-key check at the end.
    PatchManagerFixture f(
        patchManagerXml(R"(<Parameter DataType="22" Handle="10" MIDI="33554439" MIDI_SYSEX="F0"/>)"
                        R"(<Parameter DataType="30" Handle="11" MIDI="33554440"/>)"
                        R"(<Parameter DataType="22" Handle="12" isPolyphonic="1" VoiceCount="128"/>)"));
    auto* output = f.engine.Add<AutomationOutputRecorder>();
    f.manager->InitializeParameters();
    ASSERT_EQ(f.manager->GetMidiAutomationOutput(), output);

    // The program number goes out along with the values, even though no program was chosen.
    f.manager->SendAllParameterValues();
    EXPECT_EQ(output->programs, std::vector<int32_t>{0});
    ASSERT_EQ(output->sent.size(), 1u); // the float; texts send no MIDI, and 0 was never sent before
    EXPECT_EQ(output->sent[0].key, 7);
    EXPECT_EQ(output->sent[0].automationId, 0x02000007);
    EXPECT_EQ(output->sent[0].sysex, L"F0");

    // MIDI that came in is not echoed as MIDI automation.
    const uint8_t cc[] = {0xB0, 7, 127};
    // 127 is full scale, so the value reaches 10, the top of the range, and the recorder's count
    // stays at 1.
    f.manager->OnMidi(nullptr, 0, cc, 3, false);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 10.0f);
    EXPECT_EQ(output->sent.size(), 1u);

    // A value from the editor is.
    auto* mono = f.Parameter<DspParameterFloat>(10);
    // Sends the same value twice: the first message takes the parameter from 10 to 5 and is sent
    // on, the second finds 5 already there. 5 in the range 0..10 gives the normalised 0.5.
    for (int i = 0; i < 2; ++i)
    {
        // The length is given because the number begins with zero bytes, which would otherwise end
        // the string at once.
        const std::string half("\0\0\xa0\x40", 4); // 5.0
        MemoryInputStream stream(half);
        mono->OnUiMsg(0x70706300, stream, 4);
    }
    ASSERT_EQ(output->sent.size(), 2u); // the second, equal value changed nothing
    EXPECT_EQ(output->sent[1].normalised, 0.5f);
    EXPECT_EQ(output->sent[1].lastSent, output->sent[0].lastSent); // one record of what went out

    // A polyphonic value goes out under its key.
    auto* poly = f.Parameter<DspParameterFloat>(12);
    // A polyphonic message puts the key in front of the value and another 32-bit number after it,
    // where the message above held the value alone.
    const std::string payload = int32Bytes(64) + std::string("\0\0\xa0\x40", 4) + int32Bytes(-1); // 5.0
    MemoryInputStream stream(payload);
    poly->OnUiMsg(0x70706300, stream, static_cast<int32_t>(payload.size()));
    ASSERT_EQ(output->sent.size(), 3u);
    EXPECT_EQ(output->sent[2].key, 64);
    EXPECT_EQ(output->sent[2].normalised, 0.5f);
    // Each voice has its own record of what went out, so key 64 cannot share the one of the
    // single-voice parameter.
    EXPECT_NE(output->sent[2].lastSent, output->sent[1].lastSent);
}

TEST(DspPatchManagerBinding, TheMidiChannelComesFromTheEditor)
{
    PatchManagerFixture f(patchManagerXml("", 3));
    EXPECT_EQ(f.manager->GetMidiChannel(), 3);
    const std::string payload = int32Bytes(9);
    MemoryInputStream stream(payload);
    f.manager->OnUiMsg(fourCharCode("setc"), stream, 4);
    EXPECT_EQ(f.manager->GetMidiChannel(), 9);
    // Two bytes cannot hold the 32-bit channel. The message is turned away before anything is
    // read, so the stream stays at 0 and the channel keeps its 9.
    MemoryInputStream shortOne(std::string(2, '\x01'));
    f.manager->OnUiMsg(fourCharCode("setc"), shortOne, 2);
    EXPECT_EQ(f.manager->GetMidiChannel(), 9);
    EXPECT_EQ(shortOne.position, 0u);
}
