// The parameter setter: outputs that carry parameter values and host controls into inputs, shared
// or one per input as the binding asks, handed over between setters, and the voice timer.

#include "engine/ug_patch_param_setter.h"
#include "ParameterServicesFake.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wbtest;

namespace
{
using Fake = ParameterServicesFake;

// A setter that is also the container's own `parameterSetter`, next to the fake services that
// record what it registers. `services` is declared before `rig`, so it is built first and
// destroyed last, and the modules never outlive the services they talk to.
struct SetterRig
{
    SetterRig() : rig(32)
    {
        // The cast gives null when the id yields no module or one of another class, which is why
        // the first test asserts on `setter` before anything relies on it.
        setter = dynamic_cast<ug_patch_param_setter*>(rig.Add(L"WB Patch Parameter Setter"));
        rig.container->parameterSetter = setter;
    }

    Fake services;
    SignalRig rig;
    ug_patch_param_setter* setter = nullptr;
};

TEST(ParameterSetter, ConnectParameterSharesOneOutputAndConnectParameterByIdMakesOnePerInput)
{
    SetterRig f;
    ASSERT_NE(f.setter, nullptr);
    // These two fixed plugs take indices 0 and 1, so the first bound output is `plugs[2]`. In
    // these tests, binding i belongs to `plugs[i + 2]`.
    ASSERT_EQ(f.setter->plugs.size(), 2u); // "MIDI In", "MIDI Out"
    FakeParameter* shared = f.services.Add(7, 1);
    FakeParameter* own = f.services.Add(7, 2);
    UPlug* a = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* b = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* c = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* d = f.rig.probe->AddInput(DT_FLOAT);

    // The second call with the same handle finds the output made by the first and only adds a
    // connection, whereas both calls by id make an output although they name the same parameter.
    // That gives 2 + 1 + 2 = 5 plugs.
    f.setter->ConnectParameter(Fake::Handle(shared), a);
    f.setter->ConnectParameter(Fake::Handle(shared), b);
    f.setter->ConnectParameterById(7, 2, c);
    f.setter->ConnectParameterById(7, 2, d);

    ASSERT_EQ(f.setter->plugs.size(), 5u);
    UPlug* sharedOut = f.setter->plugs[2];
    EXPECT_EQ(sharedOut->connections, (std::vector<UPlug*>{a, b}));
    EXPECT_EQ(shared->pins, (std::vector<UPlug*>{sharedOut}));
    EXPECT_EQ(f.setter->plugs[3]->connections, (std::vector<UPlug*>{c}));
    EXPECT_EQ(f.setter->plugs[4]->connections, (std::vector<UPlug*>{d}));
    EXPECT_EQ(own->pins, (std::vector<UPlug*>{f.setter->plugs[3], f.setter->plugs[4]}));
    ASSERT_EQ(f.setter->bindings.size(), 3u);
    // The third binding comes from the second call by id. It repeats the parameter of
    // `bindings[1]`, so a parameter may appear in the list more than once.
    EXPECT_EQ(f.setter->bindings[2].parameter, Fake::Handle(own));

    // A value the parameter sets on its output reaches both inputs at its sample.
    f.rig.Start();
    // The value has to be in the output before `SendPlugValue`, which takes only a time and a plug
    // and passes on what the plug holds.
    sharedOut->Value<float>() = 0.25f;
    f.setter->SendPlugValue(9, sharedOut);
    f.rig.Run(32);
    ASSERT_EQ(f.rig.probe->EventsOf(a).size(), 1u);
    EXPECT_EQ(f.rig.probe->EventsOf(a)[0].time, 9);
    EXPECT_EQ(f.rig.probe->EventsOf(b)[0].floatValue, 0.25f);
    // `c` hangs on an output of its own, so the shared output's event passes it by. Its emptiness
    // also shows that an ordinary parameter sends nothing at the start.
    EXPECT_TRUE(f.rig.probe->EventsOf(c).empty());
}

TEST(ParameterSetter, AnUnknownParameterStillGetsItsOwnOutput)
{
    SetterRig f;
    UPlug* input = f.rig.probe->AddInput(DT_FLOAT);
    // No parameter was added for (3, 99). The input is wired all the same and the binding holds
    // null, so code that walks `bindings` must allow for a null parameter.
    f.setter->ConnectParameterById(3, 99, input);
    ASSERT_EQ(f.setter->plugs.size(), 3u);
    EXPECT_EQ(f.setter->plugs[2]->connections, (std::vector<UPlug*>{input}));
    EXPECT_EQ(f.setter->bindings[0].parameter, nullptr);
}

TEST(ParameterSetter, AVoicePitchParameterStartsItsInputAtFiveVolts)
{
    SetterRig f;
    f.services.Add(4, 1, 7);  // "Voice/Pitch"
    f.services.Add(4, 2, 1);  // a host control kept once for all voices
    f.services.Add(4, 3, 30); // another per-voice one
    UPlug* pitch = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* shared = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* perVoice = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* midi = f.rig.probe->AddInput(DT_MIDI);
    f.setter->ConnectParameterById(4, 1, pitch);
    f.setter->ConnectParameterById(4, 2, shared);
    f.setter->ConnectParameterById(4, 3, perVoice);
    // The same parameter as the line before, but on a MIDI input: the marks depend on the type of
    // the input as well as on the host control.
    f.setter->ConnectParameterById(4, 3, midi);

    // Comparing the masked flags with the whole mask demands both marks, and comparing them with 0
    // demands that neither is set, so a plug carrying just one of them fails either check.
    const uint16_t perVoiceMarks = PF_VOICE_HOST_CONTROL | PF_VALUE_CHANGED;
    EXPECT_EQ(f.setter->plugs[2]->flags & perVoiceMarks, perVoiceMarks);
    EXPECT_EQ(f.setter->plugs[3]->flags & perVoiceMarks, 0);
    EXPECT_EQ(f.setter->plugs[4]->flags & perVoiceMarks, perVoiceMarks);
    EXPECT_EQ(f.setter->plugs[5]->flags & perVoiceMarks, 0) << "not for MIDI";

    f.rig.Start();
    f.rig.Run(32);
    const auto events = f.rig.probe->EventsOf(pitch);
    // Exactly one event, at sample 0, comes from the start alone, since the test sends nothing
    // itself. The unmarked `shared` output stays silent.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[0].floatValue, 5.0f);
    EXPECT_EQ(f.rig.probe->EventsOf(perVoice).size(), 1u);
    EXPECT_TRUE(f.rig.probe->EventsOf(shared).empty());
}

TEST(ParameterSetter, HostControlsAreSharedPerContainerAndRegisteredWithTheVoices)
{
    SetterRig f;
    UPlug* a = f.rig.probe->AddInput(DT_INT);
    UPlug* b = f.rig.probe->AddInput(DT_INT);
    UPlug* active = f.rig.probe->AddInput(DT_FLOAT);
    // Control 11 is asked for twice in the same container and shares one output, while 12 gets its
    // own: 2 + 2 = 4 plugs.
    f.setter->ConnectHostControl(f.rig.container.get(), 11, a);
    f.setter->ConnectHostControl(f.rig.container.get(), 11, b);
    f.setter->ConnectHostControl(f.rig.container.get(), 12, active);

    ASSERT_EQ(f.setter->plugs.size(), 4u);
    EXPECT_EQ(f.setter->plugs[2]->connections, (std::vector<UPlug*>{a, b}));
    EXPECT_EQ(f.setter->plugs[2]->flags & (PF_VOICE_HOST_CONTROL | PF_VALUE_CHANGED),
              PF_VOICE_HOST_CONTROL | PF_VALUE_CHANGED);
    // The mask covers both marks but only one is expected, so control 12 is still marked as
    // changed although it lacks the per-voice mark.
    EXPECT_EQ(f.setter->plugs[3]->flags & (PF_VOICE_HOST_CONTROL | PF_VALUE_CHANGED), PF_VALUE_CHANGED)
        << "\"Voice/Active\" is not filled per voice by the setter";
    // Registration goes by output, not by input: three connections lead to two entries.
    ASSERT_EQ(f.services.registered.size(), 2u);
    EXPECT_EQ(f.services.registered[0].hostControl, 11);
    EXPECT_EQ(f.services.registered[0].plug, f.setter->plugs[2]);
    EXPECT_EQ(f.services.registered[1].hostControl, 12);
    EXPECT_EQ(f.setter->bindings[1].container, f.rig.container.get());
}

TEST(ParameterSetter, AMovedPlugTakesItsBindingAndItsPlaceInTheOtherSetter)
{
    SetterRig f;
    f.rig.container->delayedParameterSetter = f.setter; // where handed-over plugs go
    auto* inner = dynamic_cast<ug_patch_param_setter*>(f.rig.Add(L"WB Patch Parameter Setter"));
    FakeParameter* p0 = f.services.Add(1, 0);
    FakeParameter* p1 = f.services.Add(1, 1);
    FakeParameter* p2 = f.services.Add(1, 2);
    UPlug* in0 = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* in1 = f.rig.probe->AddInput(DT_FLOAT);
    UPlug* in2 = f.rig.probe->AddInput(DT_FLOAT);
    inner->ConnectParameterById(1, 0, in0);
    inner->ConnectParameterById(1, 1, in1);
    inner->ConnectParameterById(1, 2, in2);
    // The middle of three bound outputs, so that taking it out leaves a gap to close in both the
    // plug list and the bindings.
    UPlug* moved = inner->plugs[3];

    inner->MovePlugToContainerSetter(moved);

    // The output of `in2` slides from index 4 to 3 and its binding from 2 to 1. Each plug's stored
    // `index` must be rewritten along with this, or lookups by index would reach the wrong plug.
    ASSERT_EQ(inner->plugs.size(), 4u);
    for (size_t i = 0; i < inner->plugs.size(); ++i)
        EXPECT_EQ(inner->plugs[i]->index, static_cast<int16_t>(i));
    EXPECT_EQ(inner->plugs[3]->connections, (std::vector<UPlug*>{in2}));
    ASSERT_EQ(inner->bindings.size(), 2u);
    EXPECT_EQ(inner->bindings[0].parameter, Fake::Handle(p0));
    EXPECT_EQ(inner->bindings[1].parameter, Fake::Handle(p2));

    // The plug object itself moves, not a copy. It lands behind the two MIDI plugs at index 2 with
    // its binding at 0, which keeps the offset of two in the receiving setter.
    ASSERT_EQ(f.setter->plugs.size(), 3u);
    EXPECT_EQ(f.setter->plugs[2], moved);
    EXPECT_EQ(moved->index, 2) << "a plug's index is its place in its owner's list";
    EXPECT_EQ(f.setter->GetPlug(moved->index), moved);
    EXPECT_EQ(moved->owner, f.setter);
    EXPECT_TRUE(moved->flags & 0x800);
    ASSERT_EQ(f.setter->bindings.size(), 1u);
    EXPECT_EQ(f.setter->bindings[0].parameter, Fake::Handle(p1));

    // Asked again of the setter that now owns it, nothing moves.
    f.setter->MovePlugToContainerSetter(moved);
    EXPECT_EQ(f.setter->plugs.size(), 3u);

    // Sending through the new owner shows that the connection to `in1` survived the move.
    f.rig.Start();
    moved->Value<float>() = 0.5f;
    f.setter->SendPlugValue(3, moved);
    f.rig.Run(32);
    ASSERT_EQ(f.rig.probe->EventsOf(in1).size(), 1u);
    EXPECT_EQ(f.rig.probe->EventsOf(in1)[0].floatValue, 0.5f);
}

TEST(ParameterSetter, VoicesAreWokenOneByOneOnlyWhenTheContainerHoldsAPolyphonicSource)
{
    for (bool polyphonicSource : {false, true})
    {
        SCOPED_TRACE(polyphonicSource);
        SetterRig f;
        if (polyphonicSource)
            f.rig.probe->flags |= UGF_POLYPHONIC_SOURCE;
        f.rig.Start();
        // Seven blocks, up to sample 224. The next run ends just short of 256, and the one after
        // it processes the block starting at 256, where the first timer fires.
        f.rig.Run(32 * 8 - 32);
        EXPECT_EQ(f.services.activations, 0);
        f.rig.Run(32); // through sample 255: the first timer is due at 2 x 4 blocks
        EXPECT_EQ(f.services.activations, 0);
        f.rig.Run(32);
        EXPECT_EQ(f.services.activations, polyphonicSource ? 1 : 0);
        // This runs from sample 288 to 544 and so passes the timers at 384 and 512, which with the
        // first one makes three.
        f.rig.Run(32 * 8);
        EXPECT_EQ(f.services.activations, polyphonicSource ? 3 : 0); // then every four blocks
        // Without a polyphonic source there is no timer to wait for and the setter sleeps; with
        // one it stays awake between timers.
        EXPECT_EQ(f.setter->sleeping != 0, !polyphonicSource);
    }
}

TEST(ParameterSetter, TheDelayedSetterRunsNoSecondVoiceTimer)
{
    SetterRig f;
    f.rig.probe->flags |= UGF_POLYPHONIC_SOURCE;
    f.rig.container->delayedParameterSetter =
        dynamic_cast<ug_patch_param_setter*>(f.rig.Add(L"WB Patch Parameter Setter"));
    ASSERT_NE(f.rig.container->delayedParameterSetter, nullptr);
    f.rig.Start();
    // 17 blocks end at sample 544, before the next timer at 640. A second timer in the delayed
    // setter would double the count to 6.
    f.rig.Run(32 * 8 + 32 * 9); // timers due at samples 256, 384 and 512
    EXPECT_EQ(f.services.activations, 3) << "voices are woken by the container's own setter alone";
}

TEST(ParameterSetter, ACopyReachesTheSameParametersAndVoices)
{
    SetterRig f;
    FakeParameter* p = f.services.Add(2, 5);
    f.setter->ConnectParameterById(2, 5, f.rig.probe->AddInput(DT_FLOAT));
    f.setter->ConnectHostControl(f.rig.container.get(), 11, f.rig.probe->AddInput(DT_INT));

    // The test owns the copy. Being declared after `f`, it is destroyed first, while the services
    // its plugs are registered with still exist.
    std::unique_ptr<ug_base> copy(f.setter->Clone());
    auto* copied = dynamic_cast<ug_patch_param_setter*>(copy.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->plugs.size(), 4u);
    // Cloning registers the copy's outputs with the parameter and the voices, next to those of the
    // original. The copy's own `bindings` stay empty, so they can't be used to find out what its
    // plugs are bound to.
    EXPECT_EQ(p->pins, (std::vector<UPlug*>{f.setter->plugs[2], copied->plugs[2]}));
    ASSERT_EQ(f.services.registered.size(), 2u);
    EXPECT_EQ(f.services.registered[1].plug, copied->plugs[3]);
    EXPECT_TRUE(copied->bindings.empty());
}

TEST(ParameterSetter, ItsMidiInputFollowsThePatchAutomator)
{
    SetterRig f;
    // Called directly because this test never starts the rig. The one entry expected is plug 0,
    // the setter's MIDI input.
    f.setter->FinishBuild();
    EXPECT_EQ(f.services.automatorMidi, (std::vector<UPlug*>{f.setter->GetPlug(0)}));
}
} // namespace
