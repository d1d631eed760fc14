// The latency-compensation modules: the audio delay line ("WB LatencyAdjust") and the module that
// re-times events ("WB LatencyAdjust-eventbased2").

#include "ModuleRig.h"
#include "modules/io/LatencyAdjust.h"
#include "modules/io/LatencyAdjustEventBased2.h"

#include "engine/ug_container.h"
#include "engine/ug_plugin3.h"
#include "interfaces/IMpUnknown.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace wbtest;

namespace
{
constexpr int32_t pinIn = 0;
constexpr int32_t pinOut = 1;

// The rig's module is an engine-side host around the processor, so the cast goes in two steps: to
// the host, then to the plugin it holds. A module of another kind gives nullptr instead of a bad
// pointer, which the callers' ASSERT_NE turns into a clean test failure.
LatencyAdjust* hostedAdjuster(ug_base* module)
{
    auto* host = dynamic_cast<ug_plugin3Base*>(module);
    return host ? dynamic_cast<LatencyAdjust*>(host->GetPlugin()) : nullptr;
}

// Neighbouring samples differ, so a delay that is off by one sample shows up. The value depends on
// t alone, which lets the tests compare ramp(t - delay) with the output exactly and without a
// tolerance.
float ramp(int64_t t)
{
    return 0.001f * static_cast<float>(t);
}
} // namespace

// The delay line must start filled with the first input value, not with zeros: the output stays at
// 0.3 until 64 samples after the ramp begins. If the ramp starts at sample 63, sample 126 is still
// 0.3 and sample 127 is ramp(63).
TEST(LatencyAdjust, HoldsTheStartValueThenDelaysTheInput)
{
    // The block sizes lie on both sides of the 64-sample delay: one sample at a time, one short of
    // the delay, and longer than it. The delayed signal therefore has to survive block boundaries
    // in different places.
    for (int32_t block : {1, 63, 96})
    {
        SCOPED_TRACE(block);
        ModuleRig rig(L"WB LatencyAdjust", block);
        LatencyAdjust* adjuster = hostedAdjuster(rig.module);
        ASSERT_NE(adjuster, nullptr);
        // The delay is set before Open(), so the module already knows it when it handles its first
        // input value.
        adjuster->SetLatencyDelay(64);
        rig.SetAudio(pinIn, 0.3f);
        rig.ConnectOutput(pinOut);
        rig.Open();
        std::vector<float> out = rig.Run(block, pinOut);
        const int64_t start = rig.Now(); // the input streams from here on
        rig.StreamAudio(pinIn, ramp, start);
        const std::vector<float> more = rig.Run(400, pinOut);
        out.insert(out.end(), more.begin(), more.end());
        // Guards the indexed reads below, which go up to start + 399.
        ASSERT_GE(out.size(), static_cast<size_t>(start + 400));
        for (int64_t t = 0; t < start + 64; ++t)
            ASSERT_EQ(out[static_cast<size_t>(t)], 0.3f) << t;
        for (int64_t t = start + 64; t < start + 400; ++t)
            ASSERT_EQ(out[static_cast<size_t>(t)], ramp(t - 64)) << t;
    }
}

TEST(LatencyAdjust, ADelayOfZeroPassesTheInputThrough)
{
    // Also what a voice copy does whose first module was left at 0.
    ModuleRig rig(L"WB LatencyAdjust", 32);
    ASSERT_NE(hostedAdjuster(rig.module), nullptr);
    rig.StreamAudio(pinIn, ramp, 0);
    rig.ConnectOutput(pinOut);
    rig.Open();
    const std::vector<float> out = rig.Run(100, pinOut);
    for (int64_t t = 0; t < 100; ++t)
        ASSERT_EQ(out[static_cast<size_t>(t)], ramp(t)) << t;
}

// A change from streaming to static must be delayed like the samples themselves. The input settles
// at sample 100, so with a delay of 50 the output may report it only at 150; reporting at 100
// would make receivers treat the last 50 ramp samples as constant.
TEST(LatencyAdjust, StopsStreamingTheDelayLaterAndThenSleeps)
{
    ModuleRig rig(L"WB LatencyAdjust", 32);
    hostedAdjuster(rig.module)->SetLatencyDelay(50);
    rig.StreamAudio(pinIn, ramp, 0);
    rig.ConnectOutput(pinOut);
    rig.Open();
    rig.Run(96, pinOut);
    // The first run ended at sample 96, so the change at 100 and its delayed report at 150 both
    // fall into the next 64 samples.
    rig.SetAudio(pinIn, 0.5f, 100);
    const std::vector<float> out = rig.Run(64, pinOut);
    bool stopped = false;
    // The list also holds earlier reports, so it is searched for the one at 150. Any state other
    // than ST_RUN counts as stopped.
    for (const SinkEvent& e : rig.sinkEvents)
        if (e.pin == pinOut && e.time == 150 && e.state != ST_RUN)
            stopped = true;
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(rig.Asleep());
    rig.Run(96, pinOut);
    EXPECT_TRUE(rig.Asleep());
    // A sleeping module no longer writes its buffer, so the settled value has to be left in it for
    // whoever still reads it.
    EXPECT_EQ(rig.OutputBuffer(pinOut)[0], 0.5f);
}

namespace
{
// A reference-counted payload, as Blob2 values carry.
class CountedObject : public gmpi::IMpUnknown
{
public:
    // Offers no interface at all and clears the result, so a caller that ignores the return code
    // finds a null pointer.
    int32_t queryInterface(const gmpi::MpGuid&, void** returnInterface) override
    {
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return ++references; }
    // Does not delete at zero, because the test keeps the object on its stack and reads the count
    // afterwards.
    int32_t release() override { return --references; }
    // Starts at 0 rather than the usual 1, so the count equals the number of references held by
    // events.
    int32_t references = 0;
};

// An input that only queues what reaches it.
class Receiver : public ug_base
{
public:
    ug_base* Create() override { return new Receiver(); }
};

// Wires the adjuster to its receivers by hand instead of through ModuleRig. The tests call
// ProcessBlock() on the adjuster themselves and the receivers are not run, so forwarded events
// stay in the receivers' queues to be inspected.
struct EventAdjusterRig
{
    explicit EventAdjusterRig(PinDatatype datatype, int32_t delay, int receiverCount = 1)
    {
        adjuster = new LatencyAdjustEventBased2();
        Adopt(adjuster);
        adjuster->SetLatencyDatatype(datatype);
        adjuster->SetLatencyDelay(delay);
        // The input must be added first: the tests send to pin 0, and the loop below connects
        // plugs[1] as the output.
        adjuster->AddPlug(new UPlug(adjuster, DR_IN, datatype));
        adjuster->AddPlug(new UPlug(adjuster, DR_OUT, datatype));
        adjuster->CreatePlugBuffers();
        for (int i = 0; i < receiverCount; ++i)
        {
            auto* receiver = new Receiver();
            Adopt(receiver);
            auto* input = new UPlug(receiver, DR_IN, datatype);
            receiver->AddPlug(input);
            input->CreateBuffer();
            adjuster->Connect(adjuster->plugs[1], input);
            receivers.push_back(receiver);
        }
    }
    // Gives a module its master and its container. This comes before plugs are added or connected,
    // so the module is part of an engine by then.
    void Adopt(ug_base* module)
    {
        module->audioMaster = &master;
        master.RegisterDynamicModule(module);
        container.AddUG(module);
    }

    // Members are destroyed in reverse order, so the container goes before the master that the
    // adopted modules point to. Keep this order. The adjuster and receivers members are plain
    // pointers for the tests to use.
    FakeAudioMaster master;
    ug_container container;
    LatencyAdjustEventBased2* adjuster;
    std::vector<Receiver*> receivers;
};

// The queued events of a module that are pin values, earliest first.
std::vector<EngineEvent*> valueEvents(ug_base* module)
{
    std::vector<EngineEvent*> found;
    // The walk starts at the tail and follows later(), which gives ascending time. Other kinds of
    // event, such as stream state changes, are skipped so that the tests can count values exactly.
    for (EngineEvent* e = module->events.tail(); e; e = module->events.later(e))
        if (e->eventType == UET_EVENT_SETPIN)
            found.push_back(e);
    return found;
}
} // namespace

TEST(LatencyAdjustEventBased2, MovesValuesByTheDelayButLeavesTheStartAlone)
{
    // Two receivers, to show that a payload is passed to each one and not just to the first.
    EventAdjusterRig rig(DT_TEXT, 128, 2);
    const char16_t start[] = u"first";
    const char16_t later[] = u"a text longer than eight bytes";
    // The sizes are in bytes and include the terminator: 12 for the first text and 62 for the
    // second.
    rig.adjuster->AddPinEvent(0, 0, DT_TEXT, start, sizeof(start));
    rig.adjuster->AddPinEvent(1000, 0, DT_TEXT, later, sizeof(later));
    // One call must forward both events, although the second lies far beyond this block's 64
    // samples. The value at time 0 sets the initial state and keeps its time, while 1000 becomes
    // 1000 + 128 = 1128.
    rig.adjuster->ProcessBlock(0, 64);
    EXPECT_TRUE(rig.adjuster->events.empty());

    for (Receiver* receiver : rig.receivers)
    {
        const std::vector<EngineEvent*> events = valueEvents(receiver);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]->time, 0);
        EXPECT_EQ(events[1]->time, 1128);
        EXPECT_EQ(events[1]->parm1, 0);
        // Asserted rather than expected, because the memcmp below reads that many bytes.
        ASSERT_EQ(events[1]->parm2, static_cast<int32_t>(sizeof(later)));
        EXPECT_EQ(std::memcmp(events[1]->Data(), later, sizeof(later)), 0);
    }
    // Each receiver has a payload of its own.
    EXPECT_NE(valueEvents(rig.receivers[0])[1]->Data(), valueEvents(rig.receivers[1])[1]->Data());
}

TEST(LatencyAdjustEventBased2, EachReceiverOfABlobTakesItsOwnReference)
{
    EventAdjusterRig rig(DT_BLOB2, 16, 2);
    CountedObject object;
    gmpi::IMpUnknown* payload = &object;
    // The payload is the pointer itself, so its address and size are passed. The queued event
    // takes one reference.
    rig.adjuster->AddPinEvent(10, 0, DT_BLOB2, &payload, sizeof(payload));
    EXPECT_EQ(object.references, 1);
    rig.adjuster->ProcessBlock(0, 64);
    // One reference for the queued input event, plus two for the receivers, minus the one released
    // with the input event: 1 + 2 - 1 = 2.
    EXPECT_EQ(object.references, 2);
    for (Receiver* receiver : rig.receivers)
    {
        const std::vector<EngineEvent*> events = valueEvents(receiver);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->time, 26);
        gmpi::IMpUnknown* carried = nullptr;
        // The event stores the pointer as raw bytes, so it is copied out before being compared.
        std::memcpy(&carried, events[0]->Data(), sizeof(carried));
        EXPECT_EQ(carried, payload);
    }

    // Without receivers the module lets its reference go.
    EventAdjusterRig alone(DT_BLOB2, 16, 0);
    alone.adjuster->AddPinEvent(10, 0, DT_BLOB2, &payload, sizeof(payload));
    // The two events still queued in the first rig's receivers plus the new one make 3; dropping
    // the new one returns the count to 2.
    EXPECT_EQ(object.references, 3);
    alone.adjuster->ProcessBlock(0, 64);
    EXPECT_EQ(object.references, 2);
}

TEST(LatencyAdjustEventBased2, AClonedModuleKeepsDelayAndDatatype)
{
    EventAdjusterRig rig(DT_FLOAT, 40);
    // The clone is not adopted by the rig's container, so the test owns it.
    std::unique_ptr<ug_base> clone(rig.adjuster->Clone());
    auto* copy = dynamic_cast<LatencyAdjustEventBased2*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->delay, 40);
    EXPECT_EQ(copy->datatype, DT_FLOAT);
}
