/*
 * Checks the graph rewiring done around modules: a redirect put before a MIDI input, a flag spread
 * upstream, a tied plug pair bypassed and a setter plug made for a parameter input. Each test
 * builds a small graph in an EngineFixture, makes one rewriting call and then inspects the plugs'
 * connection lists and forward plugs. A forward plug is what makes a wire connected after the
 * rewrite land on the replacement plug, so it matters as much as the wires themselves.
 */
#include "TestModules.h"

#include "engine/ug_patch_param_setter.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
TEST(MidiCvRedirect, TakesOverTheFirstMidiInputAndItsChannel)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    // The channel plug is added before the MIDI plugs, so the redirect has to pick plugs by
    // datatype and not by position.
    auto* channel = module->AddTestPlug(DR_IN, DT_ENUM);
    auto* midiIn = module->AddTestPlug(DR_IN, DT_MIDI);
    auto* secondMidi = module->AddTestPlug(DR_IN, DT_MIDI);

    module->InsertMidiCvRedirect();

    auto redirects = engine.ModulesOfType(L"WB MIDICVRedirect");
    ASSERT_EQ(redirects.size(), 1u);
    ug_base* redirect = redirects[0];
    ASSERT_EQ(redirect->plugs.size(), 3u);
    EXPECT_TRUE(redirect->flags & UGF_MIDI_CV_REDIRECT);
    EXPECT_EQ(redirect->patchManagerContainer, module->patchManagerContainer);
    // The redirect's plug 2 now feeds the module, while its plugs 0 and 1 stand in for the
    // module's MIDI and channel inputs.
    EXPECT_EQ(midiIn->connections, std::vector<UPlug*>{redirect->plugs[2]});
    EXPECT_EQ(midiIn->forwardPlug, redirect->plugs[0]);
    EXPECT_EQ(channel->forwardPlug, redirect->plugs[1]);
    EXPECT_EQ(secondMidi->forwardPlug, nullptr);

    // a wire made later to the MIDI input arrives at the redirect
    auto* source = engine.Add<RecordingModule>();
    auto* midiOut = source->AddTestPlug(DR_OUT, DT_MIDI);
    source->Connect(midiOut, midiIn);
    EXPECT_EQ(midiOut->connections, std::vector<UPlug*>{redirect->plugs[0]});
}

// Records the plugs handed to it instead of moving them, and ignores parameter connections, so a
// test sees just what the engine asked of the setter.
class TestSetter : public ug_patch_param_setter
{
public:
    TestSetter() { flags |= UGF_PARAMETER_SETTER; }
    ug_base* Create() override { return new TestSetter(); }
    void ConnectParameterById(int32_t, int32_t, UPlug*) override {}
    void MovePlugToContainerSetter(UPlug* source) override { moved.push_back(source); }
    std::vector<UPlug*> moved;
};

TEST(MarkUpstream, StopsAtOtherPatchManagersAndHandsSetterPlugsOver)
{
    EngineFixture engine;
    auto* setter = engine.Add<TestSetter>();
    auto* setterOut = new UPlug(setter, DR_OUT, DT_FLOAT);
    setter->AddPlug(setterOut);
    auto* middle = engine.Add<RecordingModule>();
    auto* foreign = engine.Add<RecordingModule>();
    ug_container otherManager;
    // A different patch manager is all that sets this module apart from `middle`; both feed the
    // sink.
    foreign->patchManagerContainer = &otherManager;
    auto* sink = engine.Add<RecordingModule>();

    auto* middleIn = middle->AddTestPlug(DR_IN, DT_FLOAT);
    // The graph is setter to middle to sink, with foreign to sink beside it. Connect works on the
    // two plugs it is given, so here it can be called on a module that owns neither.
    sink->Connect(setterOut, middleIn);
    auto* middleOut = middle->AddTestPlug(DR_OUT, DT_FLOAT);
    sink->Connect(middleOut, sink->AddTestPlug(DR_IN, DT_FLOAT));
    sink->Connect(foreign->AddTestPlug(DR_OUT, DT_FLOAT), sink->AddTestPlug(DR_IN, DT_FLOAT));

    sink->MarkUpstream(UGF_DELAYED_PARAMETER_PATH);

    EXPECT_TRUE(sink->flags & UGF_DELAYED_PARAMETER_PATH);
    EXPECT_TRUE(middle->flags & UGF_DELAYED_PARAMETER_PATH);
    EXPECT_FALSE(foreign->flags & UGF_DELAYED_PARAMETER_PATH);
    // The walk ends at a setter without flagging it; the plug through which it was reached is
    // handed over instead.
    EXPECT_FALSE(setter->flags & UGF_DELAYED_PARAMETER_PATH);
    EXPECT_EQ(setter->moved, std::vector<UPlug*>{setterOut});
}

TEST(TiedPlugs, BypassWiresSourcesStraightToDestinations)
{
    EngineFixture engine;
    // a container output (outer) tied to the inner pin that collects the inside signal
    auto* boundary = engine.Add<RecordingModule>();
    auto* outer = boundary->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* inner = boundary->AddTestPlug(DR_IN, DT_FLOAT);
    outer->tiedPlug = inner;
    inner->tiedPlug = outer;
    auto* inside = engine.Add<RecordingModule>();
    auto* insideOut = inside->AddTestPlug(DR_OUT, DT_FLOAT);
    inside->Connect(insideOut, inner);
    auto* outside = engine.Add<RecordingModule>();
    auto* outsideIn = outside->AddTestPlug(DR_IN, DT_FLOAT);
    outside->Connect(outer, outsideIn);

    // Before the call the signal runs from insideOut to inner, across the tie to outer, and on to
    // outsideIn. Afterwards one direct wire is left, listed at both of its ends, and the pair
    // holds no connections.
    outer->BypassTiedPair();

    EXPECT_EQ(outsideIn->connections, std::vector<UPlug*>{insideOut});
    EXPECT_EQ(insideOut->connections, std::vector<UPlug*>{outsideIn});
    EXPECT_TRUE(outer->connections.empty());
    EXPECT_TRUE(inner->connections.empty());
    // A wire made later to the inner pin must still reach the outside destination.
    EXPECT_EQ(inner->forwardPlug, outsideIn);
}

TEST(ParameterPins, UnconnectedParameterInputGetsASetterPlugButNoValue)
{
    EngineFixture engine;
    auto* setter = engine.Add<TestSetter>();
    engine.container->parameterSetter = setter;
    auto* module = engine.Add<RecordingModule>();
    auto* in = module->AddTestPlug(DR_IN, DT_FLOAT);
    in->flags |= PF_PARAMETER_LINKED;

    // The setter and the linked flag have to be in place before this call, because it is what
    // creates and wires the setter's plug. The default of 5 is not copied to that plug, which
    // stays at 0.
    in->SetDefault("5");

    ASSERT_EQ(setter->plugs.size(), 1u);
    EXPECT_TRUE(setter->plugs[0]->flags & PF_PARAMETER_LINKED);
    EXPECT_EQ(in->connections, std::vector<UPlug*>{setter->plugs[0]});
    EXPECT_EQ(setter->plugs[0]->Value<float>(), 0.0f);
}
} // namespace
