/*
 * Checks how a pin's value leaves an output, travels as an event and is stored by the input at the
 * other end. A send puts the event in the receiver's queue, and the input changes when the
 * receiver's ProcessBlock runs, so tests that inspect an event do it between these two steps.
 * Other tests set values from text, or set a default, which reaches an unconnected input through
 * an output of the container's default setter. The rest cover streaming state, pending outputs and
 * what Connect hands over.
 */
#include "TestModules.h"

#include "core/TextEncoding.h"
#include "interfaces/MpBlob.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A sender and a receiver wired by one pin of a datatype.
struct Wire
{
    EngineFixture engine;
    RecordingModule* sender;
    RecordingModule* receiver;
    UPlug* out;
    UPlug* in;

    explicit Wire(PinDatatype datatype)
    {
        sender = engine.Add<RecordingModule>();
        receiver = engine.Add<RecordingModule>();
        out = sender->AddTestPlug(DR_OUT, datatype);
        in = receiver->AddTestPlug(DR_IN, datatype);
        // Connect also copies the output's current value to the input, so tests set the output
        // afterwards; what then shows up at the input came by an event.
        sender->Connect(out, in);
    }
    // Sends the output's value and lets the receiver store it.
    void Send()
    {
        sender->SendPlugValue(0, out);
        receiver->ProcessBlock(0, 1);
    }
};

TEST(PlugValues, EnumTravelsSignExtendedAndIsStoredAs16Bits)
{
    Wire wire(DT_ENUM);
    // -2 is 0xFFFE in 16 bits: widening it without the sign would put 65534 in parm3.
    wire.out->Value<int16_t>() = -2;
    wire.sender->SendPlugValue(0, wire.out);
    const EngineEvent* e = wire.receiver->events.tail();
    // parm2 is the payload size in bytes: 4, although the pin stores two.
    ASSERT_EQ(e->parm2, 4);
    EXPECT_EQ(e->parm3, -2);
    wire.receiver->ProcessBlock(0, 1);
    EXPECT_EQ(wire.in->Value<int16_t>(), -2);
}

TEST(PlugValues, BoolOfSizeOneOrFour)
{
    Wire wire(DT_BOOL);
    wire.out->Value<uint8_t>() = 1;
    wire.sender->SendPlugValue(0, wire.out);
    EXPECT_EQ(wire.receiver->events.tail()->parm2, 4); // sent widened to 4 bytes
    wire.receiver->ProcessBlock(0, 1);
    EXPECT_EQ(wire.in->Value<uint8_t>(), 1);

    const uint8_t oneByte = 1;
    const int32_t word = 0x100; // not zero, though its first byte is
    wire.receiver->AddPinEvent(wire.receiver->clock, wire.in->index, DT_BOOL, &oneByte, 1);
    wire.receiver->ProcessBlock(0, 1);
    EXPECT_EQ(wire.in->Value<uint8_t>(), 1);
    // Back to 0, or the 1 left by the event before would pass the last check by itself.
    wire.in->Value<uint8_t>() = 0;
    // On a little-endian machine 0x100 lies in memory as 00 01 00 00, so reading one byte, or
    // cutting the word to 8 bits, would store 0. The input has to test the whole word and store 1.
    wire.receiver->AddPinEvent(wire.receiver->clock, wire.in->index, DT_BOOL, &word, 4);
    wire.receiver->ProcessBlock(0, 1);
    EXPECT_EQ(wire.in->Value<uint8_t>(), 1);
}

TEST(PlugValues, TextTravelsAsUtf16Bytes)
{
    Wire wire(DT_TEXT);
    const std::wstring text = L"A\u00e9\U0001F3B9"; // one character outside the BMP
    wire.out->Value<std::wstring>() = text;
    wire.sender->SendPlugValue(0, wire.out);
    const EngineEvent* e = wire.receiver->events.tail();
    ASSERT_EQ(e->parm2, 8); // 1 + 1 + 2 UTF-16 units
    // The length is given because UTF-16 text holds zero bytes: 'A' is 41 00 in little-endian
    // order, and a C string would end after its first byte.
    EXPECT_EQ(std::string(static_cast<const char*>(e->Data()), 8), toUtf16Bytes(text));
    wire.receiver->ProcessBlock(0, 1);
    EXPECT_EQ(wire.in->Value<std::wstring>(), text);
    EXPECT_EQ(wire.out->lastPayload, toUtf16Bytes(text));

    // Empty text must be sent as well, or the input would keep the text of the first send.
    wire.out->Value<std::wstring>().clear();
    wire.Send();
    EXPECT_EQ(wire.receiver->changes.back().plugIndex, wire.in->index);
    EXPECT_TRUE(wire.in->Value<std::wstring>().empty());
}

TEST(PlugValues, ScalarsDoubleBlobAndUtf8ArriveUnchanged)
{
    {
        Wire wire(DT_FLOAT);
        wire.out->Value<float>() = -1.25f;
        wire.Send();
        EXPECT_EQ(wire.in->Value<float>(), -1.25f);
    }
    {
        Wire wire(DT_INT);
        wire.out->Value<int32_t>() = -123456;
        wire.Send();
        EXPECT_EQ(wire.in->Value<int32_t>(), -123456);
    }
    {
        Wire wire(DT_DOUBLE);
        // A third rounds differently in float and double, so a detour through float would fail the
        // exact comparison.
        wire.out->Value<double>() = 1.0 / 3.0;
        wire.Send();
        EXPECT_EQ(wire.in->Value<double>(), 1.0 / 3.0);
    }
    {
        Wire wire(DT_BLOB);
        const char bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        wire.out->Value<MpBlob>().setValueRaw(sizeof(bytes), bytes);
        wire.Send();
        EXPECT_EQ(wire.in->Value<MpBlob>(), MpBlob(sizeof(bytes), bytes));
    }
    {
        Wire wire(DT_STRING_UTF8);
        wire.out->Value<std::string>() = "caf\xc3\xa9";
        wire.Send();
        EXPECT_EQ(wire.in->Value<std::string>(), "caf\xc3\xa9");
    }
}

TEST(PlugValues, Int64HasNoStorageAndSendsNothing)
{
    Wire wire(DT_INT64);
    EXPECT_FALSE(wire.out->HasValueStorage());
    // An event is queued all the same, with a payload of 0 bytes, and the receiver still records
    // one change for it.
    wire.sender->SendPlugValue(0, wire.out);
    ASSERT_FALSE(wire.receiver->events.empty());
    EXPECT_EQ(wire.receiver->events.tail()->parm2, 0);
    wire.receiver->ProcessBlock(0, 1); // nothing to store, nothing breaks
    EXPECT_EQ(wire.receiver->changes.size(), 1u);
}

struct TextCase
{
    PinDatatype datatype;
    const char* text;
    // A double holds each int16, uint8, int32 and float value exactly, so one field serves all
    // cases without a tolerance.
    double expected;
};

class ValueFromText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ValueFromText, ParsesTheLeadingNumber)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* plug = module->AddTestPlug(DR_IN, GetParam().datatype);
    plug->SetValueFromText(GetParam().text);
    double value = 0;
    switch (GetParam().datatype)
    {
    case DT_ENUM:
        value = plug->Value<int16_t>();
        break;
    case DT_BOOL:
        value = plug->Value<uint8_t>();
        break;
    case DT_FLOAT:
        value = plug->Value<float>();
        break;
    case DT_INT:
        value = plug->Value<int32_t>();
        break;
    case DT_DOUBLE:
        value = plug->Value<double>();
        break;
    // A datatype without a case fails here instead of being compared as 0.
    default:
        FAIL();
    }
    EXPECT_EQ(value, GetParam().expected) << GetParam().text;
}

// Parsing stops at the first character that does not belong to the number: "42abc" gives 42, and
// "x1" gives 0 because no number leads. A bool stores 1 for "2". An enum keeps the low 16 bits:
// 70000 - 65536 = 4464. A leading blank and an exponent are accepted, so " 2.25e1" is 22.5.
INSTANTIATE_TEST_SUITE_P(Texts, ValueFromText,
                         ::testing::Values(TextCase{DT_BOOL, "2", 1}, TextCase{DT_BOOL, "x1", 0},
                                           TextCase{DT_BOOL, "0", 0}, TextCase{DT_ENUM, "70000", 4464},
                                           TextCase{DT_ENUM, "-3", -3}, TextCase{DT_INT, "42abc", 42},
                                           TextCase{DT_FLOAT, "0.5", 0.5}, TextCase{DT_FLOAT, "abc", 0},
                                           TextCase{DT_DOUBLE, " 2.25e1", 22.5}));

TEST(PlugValues, BlobAndTextFromText)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* blob = module->AddTestPlug(DR_IN, DT_BLOB);
    // Blob text is Base64: four characters of 6 bits make 24 bits, the three bytes below.
    blob->SetValueFromText("AAEC");
    const char expected[] = {0, 1, 2};
    EXPECT_EQ(blob->Value<MpBlob>(), MpBlob(3, expected));
    auto* text = module->AddTestPlug(DR_IN, DT_TEXT);
    text->SetValueFromText("\xf0\x9f\x8e\xb9");
    EXPECT_EQ(text->Value<std::wstring>(), L"\U0001F3B9");
}

TEST(PlugValues, AudioDefaultFiveIsTheConstantHalf)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* out = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    ASSERT_EQ(engine.master.audioOutputs, std::vector<UPlug*>{out});

    // The text of an audio default is ten times the sample value, so 5 becomes 0.5. The output
    // then counts as a constant and leaves the master's list of audio outputs.
    out->SetDefault("5");

    EXPECT_TRUE(engine.master.audioOutputs.empty());
    EXPECT_EQ(engine.master.GetConstantOutputValue(out), 0.5f);
    EXPECT_TRUE(out->flags & PF_VALUE_CHANGED);
}

TEST(PlugValues, UnconnectedInputGetsItsValueFromTheDefaultSetter)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* level = module->AddTestPlug(DR_IN, DT_FLOAT);
    auto* audio = module->AddTestPlug(DR_IN, DT_FSAMPLE);

    // Each call gives the setter one output, wired to the input, so plugs[0] belongs to level and
    // plugs[1] to audio.
    level->SetDefault("2.5");
    audio->SetDefault("5");

    ug_base* setter = engine.container->GetDefaultSetter();
    ASSERT_NE(setter, nullptr);
    ASSERT_EQ(setter->plugs.size(), 2u);
    EXPECT_EQ(level->connections, std::vector<UPlug*>{setter->plugs[0]});
    EXPECT_EQ(setter->plugs[0]->Value<float>(), 2.5f);
    EXPECT_TRUE(setter->plugs[0]->flags & PF_VALUE_CHANGED);
    EXPECT_EQ(engine.master.GetConstantOutputValue(setter->plugs[1]), 0.5f);
    // an input fed only by the default setter counts as unconnected
    EXPECT_FALSE(level->InUse());
    EXPECT_TRUE(setter->plugs[0]->InUse());
}

TEST(PlugValues, SecondDefaultGoesToTheSameSetterOutput)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* level = module->AddTestPlug(DR_IN, DT_FLOAT);
    level->SetDefault("1");
    // The input already has its wire to the setter, so the value there is replaced and no second
    // output is added.
    level->SetDefault("3");
    ug_base* setter = engine.container->GetDefaultSetter();
    ASSERT_EQ(setter->plugs.size(), 1u);
    EXPECT_EQ(setter->plugs[0]->Value<float>(), 3.0f);
}

TEST(PlugValues, TransmitStateSendsOneEventPerChange)
{
    Wire wire(DT_FSAMPLE);
    wire.out->TransmitState(10, ST_ONE_OFF);
    // The repeat adds no event. Comparing states alone would not catch it, since the output
    // records ST_STATIC after ST_ONE_OFF.
    wire.out->TransmitState(10, ST_ONE_OFF);
    EXPECT_EQ(wire.receiver->events.size(), 1);
    EXPECT_EQ(wire.receiver->events.tail()->eventType, UET_EVENT_STREAMING_STOP);
    EXPECT_EQ(wire.out->streamingState, ST_STATIC);

    wire.out->TransmitState(12, ST_RUN);
    wire.out->TransmitState(12, ST_RUN);
    EXPECT_EQ(wire.receiver->events.size(), 2);
    EXPECT_EQ(wire.receiver->events.head()->eventType, UET_EVENT_STREAMING_START);
    EXPECT_EQ(wire.out->streamingState, ST_RUN);
}

TEST(PlugValues, TransmitQueuesOneEventPerConnectedPlug)
{
    EngineFixture engine;
    auto* sender = engine.Add<RecordingModule>();
    auto* receiver = engine.Add<RecordingModule>();
    auto* out = sender->AddTestPlug(DR_OUT, DT_FLOAT);
    for (int i = 0; i < 3; ++i)
        sender->Connect(out, receiver->AddTestPlug(DR_IN, DT_FLOAT));
    const float value = 1.5f;
    out->Transmit(0, sizeof(value), &value);
    ASSERT_EQ(receiver->events.size(), 3);
    std::vector<int32_t> pins;
    // Goes from the earliest event to the latest: events with the same time keep the order in
    // which the inputs were connected. parm1 is the index of the input.
    for (auto* e = receiver->events.tail(); e; e = receiver->events.later(e))
        pins.push_back(e->parm1);
    EXPECT_EQ(pins, (std::vector<int32_t>{0, 1, 2}));
}

TEST(PlugValues, SendPendingOutputsSendsChangedOutputsOnce)
{
    Wire wire(DT_FLOAT);
    auto* audioOut = wire.sender->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* audioIn = wire.receiver->AddTestPlug(DR_IN, DT_FSAMPLE);
    wire.sender->Connect(audioOut, audioIn);
    wire.out->Value<float>() = 4.0f;
    wire.out->flags |= PF_VALUE_CHANGED;
    audioOut->flags |= PF_VALUE_CHANGED;

    wire.sender->ScheduleCall(0, &ug_base::SendPendingOutputs);
    // The first call clears the flags, so the second finds nothing to send: two events arrive in
    // all, one per output.
    wire.sender->ScheduleCall(0, &ug_base::SendPendingOutputs);
    // The sender runs first, because its calls put the events in the queue that the receiver then
    // works off.
    wire.sender->ProcessBlock(0, 1);
    wire.receiver->ProcessBlock(0, 1);

    ASSERT_EQ(wire.receiver->handled.size(), 2u);
    EXPECT_EQ(wire.in->Value<float>(), 4.0f);
    EXPECT_EQ(wire.receiver->handled[1].type, UET_EVENT_STREAMING_STOP);
    EXPECT_FALSE(wire.out->flags & PF_VALUE_CHANGED);
}

TEST(PlugValues, ConnectCopiesTheCurrentValue)
{
    EngineFixture engine;
    auto* sender = engine.Add<RecordingModule>();
    auto* receiver = engine.Add<RecordingModule>();
    auto* out = sender->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* in = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    out->Value<float>() = 0.75f;
    sender->Connect(out, in);
    EXPECT_EQ(in->Value<float>(), 0.75f);

    float buffer[4] = {};
    auto* audioOut = sender->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* audioIn = receiver->AddTestPlug(DR_IN, DT_FSAMPLE);
    audioOut->SetBufferForAll(buffer);
    sender->Connect(audioOut, audioIn);
    // Audio pins share the buffer: the input gets the pointer, not a copy of the samples.
    EXPECT_EQ(audioIn->GetSamplePtr(), buffer);
}
} // namespace
