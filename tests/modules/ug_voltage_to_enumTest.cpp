// "Voltage To List", "Voltage To List2" and "WB Int To List": list items chosen by a voltage (with
// hysteresis) or by an index.

#include "modules/conversion/ug_voltage_to_enum.h"
#include "SignalRig.h"
#include "modules/conversion/EnumItemTable.h"
#include "modules/conversion/ug_int_to_enum.h"

#include <gtest/gtest.h>

#include <limits>
#include <tinyxml.h>

using namespace wbtest;

namespace
{
// Runs a list module in a SignalRig and checks which list values it sends and at what times.
// ListRig gives the module its list before Start, connects a source to the first pin and watches
// the second; Choices returns the recorded events. A slow triangle finds the input levels at which
// the choice switches up and down, static levels check the choice itself, and integer events check
// the choice by index.
struct ListRig
{
    ListRig(const wchar_t* typeId, const std::wstring& list) : rig(32)
    {
        module = rig.Add(typeId);
        // The two module classes each have their own listText, so the rig tries both casts and
        // fills in the one that fits.
        if (auto* v = dynamic_cast<ug_voltage_to_enum*>(module))
            v->listText = list;
        if (auto* i = dynamic_cast<ug_int_to_enum*>(module))
            i->listText = list;
        // Taking the datatype from the module's pin lets one rig serve voltage inputs and integer
        // index inputs.
        input = rig.source->AddOutput(static_cast<PinDatatype>(module->GetPlug(0)->datatype));
        rig.Connect(input, module->GetPlug(0));
        watched = rig.Watch(module->GetPlug(1));
        rig.Start();
    }

    // The list values sent, in order, with their times.
    std::vector<ProbeEvent> Choices() const { return rig.probe->EventsOf(watched); }

    SignalRig rig;
    ug_base* module = nullptr;
    UPlug* input = nullptr;
    UPlug* watched = nullptr;
};

// A slow triangle: 0 up to 0.5 at t = 500, back to 0 at t = 1000.
float triangle(int64_t t)
{
    const int64_t phase = t % 1000;
    return static_cast<float>(phase < 500 ? phase : 1000 - phase) * 0.001f;
}

// The inputs at which the choice changed, in order.
std::vector<float> switchPoints(const std::vector<ProbeEvent>& choices)
{
    // The first event is the initial choice and not a switch, so the loop starts at 1.
    std::vector<float> points;
    for (size_t i = 1; i < choices.size(); ++i)
        points.push_back(triangle(choices[i].time));
    return points;
}

TEST(VoltageToList2, ThreeItemsSwitchUpAboveAThirdAndDownBelowASixth)
{
    ListRig f(L"Voltage To List2", L"Low,Mid,High");
    f.rig.source->Stream(f.input, triangle);
    f.rig.Run(1000);
    const auto choices = f.Choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].intValue, 0);
    EXPECT_EQ(choices[1].intValue, 1);
    EXPECT_EQ(choices[2].intValue, 0);
    // The triangle moves by 0.001 per sample, so a switch shows at the first sample past the
    // threshold: 0.334 after 1/3 on the way up, 0.166 after 1/6 on the way down. The peak of 0.5
    // does not reach the third item.
    const auto points = switchPoints(choices);
    // Up only above 3.33 V, down only below 1.67 V (the plain choice would switch at 2.5 V).
    EXPECT_FLOAT_EQ(points[0], 0.334f);
    EXPECT_FLOAT_EQ(points[1], 0.166f);
}

TEST(VoltageToList, ThePlainWindowReachesFurther)
{
    // Three items, window (i - 1/3) / 3 .. (i + 4/3) / 3: up at 4.44 V, down at 2.22 V.
    ListRig f(L"Voltage To List", L"Low,Mid,High");
    f.rig.source->Stream(f.input, triangle);
    f.rig.Run(1000);
    const auto choices = f.Choices();
    ASSERT_EQ(choices.size(), 3u);
    // Item 0 is left above (4/3) / 3 = 0.4444, first passed at 0.445. Item 1 is left below (1 -
    // 1/3) / 3 = 0.2222, first passed at 0.222.
    const auto points = switchPoints(choices);
    EXPECT_FLOAT_EQ(points[0], 0.445f);
    EXPECT_FLOAT_EQ(points[1], 0.222f);
}

// The expected number is the value of the chosen item and not its position in the list.
struct ChoiceCase
{
    const char* name;
    std::wstring list;
    float level;
    int32_t expected;
};

class VoltageToListChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

// Two blocks are run, yet only one event may appear, at time 0: a choice that stays the same is
// not sent again, and the module sleeps.
TEST_P(VoltageToListChoice, AStaticInputChoosesOnce)
{
    const ChoiceCase& c = GetParam();
    ListRig f(L"Voltage To List2", c.list);
    f.rig.source->SetLevel(f.input, c.level, 0);
    f.rig.Run(64);
    const auto choices = f.Choices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].time, 0);
    EXPECT_EQ(choices[0].intValue, c.expected);
    EXPECT_TRUE(f.module->sleeping);
}

// An item without a number takes the previous value plus one, so B after A=3 is 4. A separator
// cannot be chosen but still uses up a value, which makes B 2 in the list with dashes. Levels
// outside 0 to 1 and NaN end at the first or last item. The start of the huge range does not fit
// 16 bits and wraps to 27648.
INSTANTIATE_TEST_SUITE_P(
    Lists, VoltageToListChoice,
    ::testing::Values(ChoiceCase{"first", L"A=3,B,C=10", 0.0f, 3}, ChoiceCase{"middle", L"A=3,B,C=10", 0.5f, 4},
                      ChoiceCase{"last", L"A=3,B,C=10", 1.0f, 10}, ChoiceCase{"above", L"A=3,B,C=10", 7.0f, 10},
                      ChoiceCase{"below", L"A=3,B,C=10", -2.0f, 3},
                      ChoiceCase{"notANumber", L"A=3,B,C=10", std::numeric_limits<float>::quiet_NaN(), 3},
                      ChoiceCase{"separatorsSkipped", L"A,----,B,C", 0.5f, 2}, ChoiceCase{"empty", L"", 0.7f, 0},
                      ChoiceCase{"range", L"range 10,20", 1.0f, 20},
                      ChoiceCase{"hugeRange", L"range -2000000000,2000000000", 0.0f,
                                 static_cast<int16_t>(-2000000000)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VoltageToList, TheListComesFromTheDescriptionAndGoesWithEveryCopy)
{
    TiXmlElement module("Module");
    auto* plugs = module.InsertEndChild(TiXmlElement("Plugs"))->ToElement();
    TiXmlElement first("Plug");
    first.SetAttribute("EnumList", "One,Two");
    plugs->InsertEndChild(first);
    TiXmlElement second("Plug");
    second.SetAttribute("EnumList", "Caf\xc3\xa9,\xe2\x99\xab");
    plugs->InsertEndChild(second);
    // A plug without an EnumList must leave the text found before it alone.
    plugs->InsertEndChild(TiXmlElement("Plug"));

    std::wstring list;
    ASSERT_TRUE(EnumItemTable::ReadListText(&module, list));
    EXPECT_EQ(list, L"Caf\u00e9,\u266b"); // the last one wins

    SignalRig rig;
    auto* original = dynamic_cast<ug_voltage_to_enum*>(rig.Add(L"Voltage To List"));
    ASSERT_NE(original, nullptr);
    original->listText = list;
    // Clone returns a new module that the rig does not own, so the unique_ptr deletes it.
    std::unique_ptr<ug_base> copy(original->Clone());
    EXPECT_EQ(dynamic_cast<ug_voltage_to_enum*>(copy.get())->listText, list);
}

// Int To List

struct IndexCase
{
    int32_t index;
    int32_t expected;
};

// B follows A=5 and is 6. Indexes past the end give the last item and negative ones the first. The
// smallest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(IntToList, IndexesAreLimitedToTheList)
{
    ListRig f(L"WB Int To List", L"A=5,B,C=-2");
    const IndexCase cases[] = {{0, 5}, {1, 6}, {2, -2}, {3, -2}, {1000000, -2}, {-1, 5}, {-2147483647 - 1, 5}};
    for (const auto& c : cases)
    {
        f.rig.source->SendInt(f.input, c.index, f.rig.master.sampleClock);
        f.rig.Run(32);
        // Reads the pin and not the events: index 3 gives -2 just as index 2 did, so no new event
        // is due.
        EXPECT_EQ(f.module->GetPlug(1)->Value<int16_t>(), c.expected) << c.index;
    }
}

// Index 5 is limited to 1, the value already sent, so nothing goes out at time 10. Index 0 at time
// 20 does change it.
TEST(IntToList, SendsOnlyWhenTheItemValueChanges)
{
    ListRig f(L"WB Int To List", L"A,B");
    f.rig.source->SendInt(f.input, 1, 0);
    f.rig.source->SendInt(f.input, 5, 10);
    f.rig.source->SendInt(f.input, 0, 20);
    f.rig.Run(32);
    const auto choices = f.Choices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].intValue, 1);
    EXPECT_EQ(choices[1].time, 20);
    EXPECT_EQ(choices[1].intValue, 0);
}

// The first value is sent even though it is 0, so exactly one event is expected.
TEST(IntToList, AnEmptyListGivesZero)
{
    ListRig f(L"WB Int To List", L"");
    f.rig.source->SendInt(f.input, 3, 0);
    f.rig.Run(32);
    ASSERT_EQ(f.Choices().size(), 1u);
    EXPECT_EQ(f.Choices()[0].intValue, 0);
}
} // namespace
