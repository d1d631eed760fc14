// The Fixed Values family: values set in the document live in the outputs, are announced once at
// Open, and voice copies carry the same values.

#include "modules/controls/ug_fixed_values.h"
#include "SignalRig.h"
#include "core/TextEncoding.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "modules/controls/ug_fixed_values_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace wbtest;

namespace
{
// An output as the DSP description gives the module one ("AutoCopy" of "Spare Value"), with its
// value text.
UPlug* addValue(ug_base* module, const std::string& text)
{
    // Pin 0 of the module's description is the template for every added output, so its datatype
    // decides what kind of value the text is read as.
    InterfaceObject* spare = module->moduleType->getDspPin(0);
    auto* output = new UPlug(module, *spare);
    module->AddPlug(output);
    output->CreateBuffer();
    // The text goes in last, when the plug already belongs to the module and has its buffer. For
    // audio outputs it is in volts: "12" becomes the level 1.2.
    output->SetDefault(text);
    return output;
}

TEST(FixedValues, VoltsBecomeExactConstantLevels)
{
    SignalRig rig;
    ug_base* module = rig.Add(L"Fixed Values");
    ASSERT_NE(module, nullptr);
    UPlug* twelve = addValue(module, "12");
    UPlug* minusThree = addValue(module, "-3");
    // Watch returns the plug on the receiving side; EventsOf needs that one, not the module's
    // output.
    UPlug* watchedTwelve = rig.Watch(twelve);
    rig.Watch(minusThree);
    rig.Start();

    // Frames of a float recorder would read exactly these.
    EXPECT_EQ(rig.master.GetConstantOutputValue(twelve), 1.2f);
    EXPECT_EQ(rig.master.GetConstantOutputValue(minusThree), -0.3f);
    const auto samples = rig.Run(64, {twelve, minusThree});
    for (int i = 0; i < 64; ++i)
    {
        // Exact equality on each sample: a constant level may not pick up any rounding on its way
        // out.
        ASSERT_EQ(samples[0][i], 1.2f);
        ASSERT_EQ(samples[1][i], -0.3f);
    }

    // Announced once, at the start, and never processed since.
    const auto events = rig.probe->EventsOf(watchedTwelve);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[0].state, ST_ONE_OFF);
    // Constant outputs need no processing, so the module should be asleep after the single
    // announcement.
    EXPECT_TRUE(module->sleeping);
}

// Only the field that belongs to the datatype is compared: floatValue for floats, intValue for
// ints and bools, and text for text. The others are left at zero in the cases.
struct TypedCase
{
    const wchar_t* typeId;
    PinDatatype datatype;
    std::string text;
    float floatValue;
    int32_t intValue;
};

class TypedFixedValues : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P(TypedFixedValues, SendTheirValuesOnceAtOpen)
{
    const TypedCase& c = GetParam();
    SignalRig rig;
    ug_base* module = rig.Add(c.typeId);
    ASSERT_NE(module, nullptr);
    UPlug* output = addValue(module, c.text);
    // Stops early if the module id leads to another kind of value, since the switch below would
    // then read the plug as the wrong type.
    ASSERT_EQ(output->datatype, c.datatype);
    UPlug* watched = rig.Watch(output);
    rig.Start();
    rig.Run(128);

    const auto events = rig.probe->EventsOf(watched);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0);
    switch (c.datatype)
    {
    case DT_FLOAT:
        EXPECT_EQ(events[0].floatValue, c.floatValue);
        break;
    case DT_INT:
        EXPECT_EQ(events[0].intValue, c.intValue);
        break;
    case DT_TEXT:
        // Text is read from the receiving plug, not from the event. The case includes two-byte and
        // four-byte UTF-8 sequences, so both sides must be compared as decoded wide text.
        EXPECT_EQ(watched->Value<std::wstring>(), utf8ToWide(c.text));
        break;
    default:
        // Reached by the bool case, whose value is stored as a single byte, 0 or 1.
        EXPECT_EQ(watched->Value<uint8_t>(), c.intValue);
        break;
    }
    EXPECT_TRUE(module->sleeping);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TypedFixedValues,
                         ::testing::Values(TypedCase{L"WB:Fixed Values_Float", DT_FLOAT, "2.5", 2.5f, 0},
                                           TypedCase{L"WB:Fixed Values_Int", DT_INT, "-7", 0.0f, -7},
                                           TypedCase{L"WB:Fixed Values_Bool", DT_BOOL, "1", 0.0f, 1},
                                           TypedCase{L"WB:Fixed Values_Text", DT_TEXT, "caf\xc3\xa9 \xf0\x9f\x8e\xb9",
                                                     0.0f, 0}));

TEST(FixedValues, AVoiceCopyHoldsTheSameValues)
{
    SignalRig rig;
    ug_base* volts = rig.Add(L"Fixed Values");
    ug_base* floats = rig.Add(L"WB:Fixed Values_Float");
    UPlug* level = addValue(volts, "4");
    UPlug* number = addValue(floats, "0.75");

    // The rig is never started here, so the values can only have come across through Clone itself,
    // not through Open.
    std::unique_ptr<ug_base> voltsCopy(volts->Clone());
    std::unique_ptr<ug_base> floatsCopy(floats->Clone());
    ASSERT_EQ(voltsCopy->plugs.size(), 1u);
    ASSERT_EQ(floatsCopy->plugs.size(), 1u);

    EXPECT_EQ(rig.master.GetConstantOutputValue(voltsCopy->plugs[0]), rig.master.GetConstantOutputValue(level));
    EXPECT_EQ(rig.master.GetConstantOutputValue(voltsCopy->plugs[0]), 0.4f);
    // A constant output shares the master's constant buffer; it is no longer an output of its own.
    const auto& outputs = rig.master.audioOutputs;
    // Being listed here as well would make the copy's output count as one with a buffer of its
    // own.
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), voltsCopy->plugs[0]), 0);
    EXPECT_EQ(floatsCopy->plugs[0]->Value<float>(), number->Value<float>());
    EXPECT_EQ(floatsCopy->plugs[0]->Value<float>(), 0.75f);
    // The copy is declared after the rig and so destroyed before it. Its entry must go first, or
    // the master would keep a key to a plug of a destroyed module.
    rig.master.constantOutputs.erase(voltsCopy->plugs[0]);
}
} // namespace
