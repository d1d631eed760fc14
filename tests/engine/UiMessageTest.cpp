/*
 * Checks the traffic between the editor and a module. Deliver hands a "setd" message to the
 * module's OnUiMsg: a well-formed payload sets the pin, or the default source of an input, and is
 * remembered in the shell, while a malformed one is read to its end and has no other effect.
 * Further tests wire plugs in a circle to show that the search for a default source ends, and read
 * back the message boxes a module writes to the shell's queue.
 */
#include "TestModules.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
std::string int32Bytes(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A "setd" payload: pin index, character count, UTF-16 characters.
std::string setdPayload(int32_t pin, const std::wstring& text)
{
    const std::string units = toUtf16Bytes(text);
    // The count is in UTF-16 units of two bytes each: "2.5" gives 4 + 4 + 6 = 14 bytes.
    return int32Bytes(pin) + int32Bytes(static_cast<int32_t>(units.size() / 2)) + units;
}

struct Receiver
{
    EngineFixture engine;
    RecordingModule* module;
    UPlug* in;
    UPlug* out;
    RecordingModule* listener;

    Receiver()
    {
        module = engine.Add<RecordingModule>();
        in = module->AddTestPlug(DR_IN, DT_FLOAT);
        // Added after the input, so in the payloads below the input is pin 0 and this is pin 1.
        out = module->AddTestPlug(DR_OUT, DT_FLOAT);
        listener = engine.Add<RecordingModule>();
        module->Connect(out, listener->AddTestPlug(DR_IN, DT_FLOAT));
    }

    // Delivers the payload and checks it was read exactly to its end.
    void Deliver(const std::string& payload, int32_t length)
    {
        MemoryInputStream stream(payload);
        module->OnUiMsg(fourCharCode("setd"), stream, length);
        // Without max, a negative length would turn into a huge unsigned position.
        EXPECT_EQ(stream.position, static_cast<size_t>(std::max(length, 0)));
    }
};

TEST(UiMessage, SetdAppliesTheValueAndRemembersIt)
{
    Receiver r;
    const std::string payload = setdPayload(1, L"2.5");
    r.Deliver(payload, static_cast<int32_t>(payload.size()));

    EXPECT_EQ(r.out->Value<float>(), 2.5f);
    ASSERT_EQ(r.listener->events.size(), 1);
    EXPECT_EQ(r.engine.master.shell.pinDefaults.at(pinDefaultKey(r.module->handle, 1)), "2.5");
}

TEST(UiMessage, SetdOnAnInputReachesItsDefaultSource)
{
    Receiver r;
    // The input needs a default source first. This queues no event, so the one counted below comes
    // from the message.
    r.in->SetDefault("1");
    ug_base* setter = r.engine.container->GetDefaultSetter();
    const std::string payload = setdPayload(0, L"4");
    r.Deliver(payload, static_cast<int32_t>(payload.size()));

    EXPECT_EQ(setter->plugs[0]->Value<float>(), 4.0f);
    ASSERT_EQ(r.module->events.size(), 1); // the new value is on its way to the input
    r.module->ProcessBlock(0, 1);
    EXPECT_EQ(r.in->Value<float>(), 4.0f);
}

struct BadSetd
{
    const char* name;
    std::string payload;
    int32_t length;
};

class MalformedSetd : public ::testing::TestWithParam<BadSetd>
{
};

TEST_P(MalformedSetd, ChangesNothingAndConsumesThePayload)
{
    Receiver r;
    r.out->Value<float>() = 9.0f;
    r.Deliver(GetParam().payload, GetParam().length);
    EXPECT_EQ(r.out->Value<float>(), 9.0f);
    EXPECT_TRUE(r.listener->events.empty());
    EXPECT_TRUE(r.engine.master.shell.pinDefaults.empty());
}

// The length of 10 is 4 for the pin, 4 for the count and 2 for one character. The module has two
// pins, so index 2 is the first one out of range. A count of 1000 would need 2000 bytes where 2
// are left.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MalformedSetd,
    ::testing::Values(BadSetd{"PinIndexEqualToCount", setdPayload(2, L"1"), 10},
                      BadSetd{"NegativePinIndex", setdPayload(-1, L"1"), 10},
                      BadSetd{"CountBeyondPayload", int32Bytes(1) + int32Bytes(1000) + std::string("1\0", 2), 10},
                      BadSetd{"NegativeCount", int32Bytes(1) + int32Bytes(-5) + std::string("1\0", 2), 10},
                      BadSetd{"ShorterThanItsHeader", int32Bytes(1), 4}, BadSetd{"Empty", "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(UiMessage, UnknownMessageIsLeftUnread)
{
    Receiver r;
    MemoryInputStream stream(int32Bytes(5));
    r.module->OnUiMsg(fourCharCode("zzzz"), stream, 4);
    // An unknown id leaves the stream where it was, unlike a bad "setd".
    EXPECT_EQ(stream.position, 0u);
}

TEST(UiMessage, EditorValueWalkStopsOnACycle)
{
    EngineFixture engine;
    auto* a = engine.Add<RecordingModule>();
    auto* b = engine.Add<RecordingModule>();
    auto* aIn = a->AddTestPlug(DR_IN, DT_FLOAT);
    auto* aOut = a->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* bIn = b->AddTestPlug(DR_IN, DT_FLOAT);
    auto* bOut = b->AddTestPlug(DR_OUT, DT_FLOAT);
    // The two wires form a ring, so following them from aIn leads back to aIn.
    a->Connect(aOut, bIn);
    b->Connect(bOut, aIn);

    aIn->SetValueFromEditor("3"); // returns, having found no default source

    EXPECT_EQ(aOut->Value<float>(), 0.0f);
    EXPECT_EQ(bOut->Value<float>(), 0.0f);
}

TEST(UiMessage, ForwardPlugCycleEnds)
{
    EngineFixture engine;
    auto* a = engine.Add<RecordingModule>();
    auto* x = a->AddTestPlug(DR_IN, DT_FLOAT);
    auto* y = a->AddTestPlug(DR_IN, DT_FLOAT);
    x->forwardPlug = y;
    y->forwardPlug = x;
    x->SetValueFromEditor("1"); // both walks end
    x->SetDefault("1");
    // One of the two gets the wire to the default setter; the sum leaves open which.
    EXPECT_EQ(x->connections.size() + y->connections.size(), 1u);
}

TEST(ModuleMessages, ShowMessageWritesOneMbox)
{
    EngineFixture engine;
    ug_base* module = engine.AddRegistered(L"Test Oscillator");
    module->ShowMessage(L"out of range \U0001F3B9", 3);

    auto messages = readMessages(engine.master.shell.queue);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].handle, -4);
    EXPECT_EQ(messages[0].id, fourCharCode("mbox"));
    const std::wstring expected = L"Oscillator : out of range \U0001F3B9";
    // 26 units before the last character and 2 for it make 56 bytes, plus 8 beside the text: 64.
    EXPECT_EQ(messages[0].payload.size(), 2 * utf16Length(expected) + 8);
    auto boxes = messageBoxes(engine.master.shell.queue);
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].style, 3);
}

TEST(ModuleMessages, FullQueueDropsTheMessage)
{
    EngineFixture engine;
    // The text alone takes 32 bytes. Nothing may be written in part, or a reader would meet a
    // broken message.
    engine.master.shell.queue.capacity = 20;
    ug_base* module = engine.AddRegistered(L"Test Oscillator");
    module->ShowMessage(L"no room for this", 0);
    EXPECT_TRUE(engine.master.shell.queue.bytes.empty());
}

TEST(ModuleMessages, NameWithoutTypeIsTheClassName)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    EXPECT_EQ(module->GetModuleName(false), L"wbtest::RecordingModule");
}
} // namespace
