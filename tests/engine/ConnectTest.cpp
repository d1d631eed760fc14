/*
 * Checks which modules and wires result when an output is connected to an input. Plugs of equal
 * datatype are joined directly, differing datatypes get a converter between them or no wire at
 * all, and audio wires that share an input are summed by an adder. The tests build modules in an
 * EngineFixture, call Connect on the source module, and then look up inserted modules by type name
 * and compare the connection lists on both sides. Where values are sent as well, all modules
 * involved are opened first and the master then runs two blocks.
 */
#include "TestModules.h"

#include "interfaces/MpBlob.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// The two converters do not have their signal plugs in the same places, so a connection made by a
// fixed plug index would reach the wrong plug on at least one of them.
TEST(Connect, VoltsIntoFloatAndFloatIntoVoltsUseTheirPlugRoles)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* volts = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* level = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* floatIn = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* voltsIn = receiver->AddTestPlug(DR_IN, DT_FSAMPLE);

    source->Connect(volts, floatIn);
    source->Connect(level, voltsIn);

    auto toFloat = engine.ModulesOfType(L"VoltsToFloat2");
    auto toVolts = engine.ModulesOfType(L"FloatToVolts");
    ASSERT_EQ(toFloat.size(), 1u);
    ASSERT_EQ(toVolts.size(), 1u);
    // On VoltsToFloat2 the signal enters at plug 0 and leaves at plug 3; on FloatToVolts it enters
    // at plug 1 and leaves at plug 2. Changing the plug order of either type breaks these
    // expectations.
    EXPECT_EQ(volts->connections, std::vector<UPlug*>{toFloat[0]->plugs[0]});
    EXPECT_EQ(floatIn->connections, std::vector<UPlug*>{toFloat[0]->plugs[3]});
    EXPECT_EQ(level->connections, std::vector<UPlug*>{toVolts[0]->plugs[1]});
    EXPECT_EQ(voltsIn->connections, std::vector<UPlug*>{toVolts[0]->plugs[2]});
}

// An impossible pair is no error: Connect returns and the input stays without a wire. Callers that
// need to know have to look at the connections.
TEST(Connect, PairsWithoutConverterMakeNoWire)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* receiver = engine.Add<RecordingModule>();
    auto* enumIn = receiver->AddTestPlug(DR_IN, DT_ENUM);
    auto* floatIn = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    source->Connect(source->AddTestPlug(DR_OUT, DT_FSAMPLE), enumIn);
    source->Connect(source->AddTestPlug(DR_OUT, DT_INT), enumIn);
    source->Connect(source->AddTestPlug(DR_OUT, DT_DOUBLE), floatIn); // no "WB DoubleToFloat" type exists
    EXPECT_TRUE(enumIn->connections.empty());
    EXPECT_TRUE(floatIn->connections.empty());
}

// The second float input reuses the converter already attached to the output, so the value is
// converted once and fanned out from the converter's own output.
TEST(Connect, OneOutputIntoTwoInputsOfAnotherDatatypeSharesOneConverter)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* out = source->AddTestPlug(DR_OUT, DT_INT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* a = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* b = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* gate = receiver->AddTestPlug(DR_IN, DT_BOOL);

    source->Connect(out, a);
    source->Connect(out, b);
    source->Connect(out, gate); // another datatype: a converter of its own

    auto toFloat = engine.ModulesOfType(L"WB IntToFloat");
    auto toBool = engine.ModulesOfType(L"WB IntToBool");
    ASSERT_EQ(toFloat.size(), 1u);
    ASSERT_EQ(toBool.size(), 1u);
    // The output has two wires for three inputs: one to the float converter shared by both float
    // inputs, one to the bool converter. The order is that in which the converters were made.
    EXPECT_EQ(out->connections, (std::vector<UPlug*>{toFloat[0]->plugs[0], toBool[0]->plugs[0]}));
    EXPECT_EQ(toFloat[0]->plugs[1]->connections, (std::vector<UPlug*>{a, b}));
    EXPECT_EQ(gate->connections, std::vector<UPlug*>{toBool[0]->plugs[1]});

    for (ug_base* module : {static_cast<ug_base*>(source), static_cast<ug_base*>(receiver), toFloat[0], toBool[0]})
        module->Open();
    // The value is placed in the plug first and then announced, as SendPlugValue is given only a
    // time and the plug.
    out->Value<int32_t>() = 7;
    source->SendPlugValue(5, out);
    // The converters run after the receiver here: their values arrive with the next block.
    engine.master.RunBlock(64);
    engine.master.RunBlock(64);
    EXPECT_EQ(a->Value<float>(), 7.0f);
    EXPECT_EQ(b->Value<float>(), 7.0f);
    // A bool plug keeps its value in a uint8_t, and the integer 7 arrives as 1, not as 7.
    EXPECT_EQ(gate->Value<uint8_t>(), 1);
}

TEST(Connect, BlobBytesCrossIntoBlob2AndBack)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* out = source->AddTestPlug(DR_OUT, DT_BLOB);
    auto* receiver = engine.Add<RecordingModule>();
    auto* blobIn = receiver->AddTestPlug(DR_IN, DT_BLOB);
    ug_base* toBlob2 = engine.AddRegistered(L"WB BlobToBlob2");
    ASSERT_NE(toBlob2, nullptr);

    // Both ends are Blob plugs here, so this wire needs no converter. The next one joins a Blob2
    // output to a Blob input and does.
    source->Connect(out, toBlob2->plugs[0]);
    source->Connect(toBlob2->plugs[1], blobIn); // the engine inserts the way back
    auto toBlob = engine.ModulesOfType(L"WB Blob2ToBlob");
    ASSERT_EQ(toBlob.size(), 1u);
    EXPECT_EQ(blobIn->connections, std::vector<UPlug*>{toBlob[0]->plugs[1]});

    for (ug_base* module : {static_cast<ug_base*>(source), static_cast<ug_base*>(receiver), toBlob2, toBlob[0]})
        module->Open();
    // The literal is split because "b" is a hex digit and would otherwise be read as part of \xff.
    // The length 7 is given because the NUL in second place would end the string after one byte.
    const std::string bytes("\x01\x00\xff"
                            "blob",
                            7);
    out->Value<MpBlob>().setValueRaw(static_cast<int64_t>(bytes.size()), bytes.data());
    source->SendPlugValue(0, out);
    engine.master.RunBlock(64);
    engine.master.RunBlock(64);
    const MpBlob& arrived = blobIn->Value<MpBlob>();
    EXPECT_EQ(std::string(arrived.getData(), static_cast<size_t>(arrived.getSize())), bytes);
}

// The adder appears with the second wire, not the first, and later wires extend it instead of
// adding another.
TEST(Connect, AudioWiresMeetingAtOneInputGetOneAdder)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* first = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* second = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* third = source->AddTestPlug(DR_OUT, DT_FSAMPLE);
    auto* receiver = engine.Add<RecordingModule>();
    auto* in = receiver->AddTestPlug(DR_IN, DT_FSAMPLE);

    source->Connect(first, in);
    source->Connect(second, in);

    auto adders = engine.ModulesOfType(L"Float Adder2");
    ASSERT_EQ(adders.size(), 1u);
    ug_base* adder = adders[0];
    // Plug 0 is the sum's output, followed by one input for each source, so two wires make three
    // plugs.
    ASSERT_EQ(adder->plugs.size(), 3u);
    EXPECT_EQ(in->connections, std::vector<UPlug*>{adder->plugs[0]});
    // The forward plug redirects later connections: the receiver's input is now fed by the adder,
    // and a new wire to it has to end at the adder.
    EXPECT_EQ(in->forwardPlug, adder->plugs[1]);
    EXPECT_EQ(adder->plugs[1]->connections, std::vector<UPlug*>{second}); // the new source first
    EXPECT_EQ(adder->plugs[2]->connections, std::vector<UPlug*>{first});
    EXPECT_TRUE(first->connections == std::vector<UPlug*>{adder->plugs[2]});

    source->Connect(third, in); // through the input's forward plug
    EXPECT_EQ(engine.ModulesOfType(L"Float Adder2").size(), 1u);
    // The third wire takes the plug count from 3 to 4 and ends at the new last plug, leaving the
    // first two sources where they were.
    ASSERT_EQ(adder->plugs.size(), 4u);
    EXPECT_EQ(adder->plugs[3]->connections, std::vector<UPlug*>{third});
}

// Unlike audio, float wires are not summed: the first wire stays, the second leaves no trace on
// either side, and no adder is made.
TEST(Connect, SecondFloatWireIntoAPlainInputIsRefused)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* first = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* second = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* in = receiver->AddTestPlug(DR_IN, DT_FLOAT);

    source->Connect(first, in);
    source->Connect(second, in);

    EXPECT_EQ(in->connections, std::vector<UPlug*>{first});
    EXPECT_TRUE(second->connections.empty());
    EXPECT_TRUE(engine.ModulesOfType(L"Float Adder2").empty());
}

TEST(Connect, MidiInputTakesAnyNumberOfWires)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* receiver = engine.Add<RecordingModule>();
    auto* in = receiver->AddTestPlug(DR_IN, DT_MIDI);
    auto* a = source->AddTestPlug(DR_OUT, DT_MIDI);
    auto* b = source->AddTestPlug(DR_OUT, DT_MIDI);
    source->Connect(a, in);
    source->Connect(b, in);
    // Both outputs are connected directly and in order, with no module to merge them.
    EXPECT_EQ(in->connections, (std::vector<UPlug*>{a, b}));
    EXPECT_EQ(a->Value<UPlug*>(), a); // a wired MIDI output's cell names the output
}

TEST(Connect, WireToAForwardedInputArrivesAtTheEndOfTheChain)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* out = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* named = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* middle = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* end = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    // The chain is set by hand with two links, so following just one of them would end at the
    // middle plug and fail.
    named->forwardPlug = middle;
    middle->forwardPlug = end;
    source->Connect(out, named);
    EXPECT_TRUE(named->connections.empty());
    EXPECT_EQ(end->connections, std::vector<UPlug*>{out});
}

TEST(Connect, DisconnectRemovesTheWireOnBothSides)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    auto* out = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* a = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    auto* b = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    source->Connect(out, a);
    source->Connect(out, b);
    // Removing one wire must leave the output's other wire in place; DisconnectAll then has to
    // clear the far end too, since each side keeps its own list.
    out->Disconnect(a);
    EXPECT_EQ(out->connections, std::vector<UPlug*>{b});
    EXPECT_TRUE(a->connections.empty());
    out->DisconnectAll();
    EXPECT_TRUE(out->connections.empty());
    EXPECT_TRUE(b->connections.empty());
}
} // namespace
