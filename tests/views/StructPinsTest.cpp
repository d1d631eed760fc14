/*
 * Checks how the rows of a structure box are put together from a module type's pins and the
 * container's JSON, and how hit tests, dot positions, outlines and name texts use those rows. Most
 * tests start at buildStructPins: some with a module type registered from XML, the others with a
 * null type, so that all their rows come from JSON. A row's index is its place in the finished
 * list, while its id is a separate number, and places on screen count visible rows only.
 */
#include "views/StructPins.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>
#include <json/json.h>

using namespace WB2;
using gmpi::drawing::Rect;

namespace
{
Json::Value parse(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// GUI pins "Value" (in) and "Title" (out, private), DSP pins "Signal" (in), "Copy" (in, auto-duplicating), "Out".
Module_Info* testType()
{
    // The static makes the registration happen once per process; later calls return the pointer
    // found the first time.
    static Module_Info* type = []
    {
        registerPluginXml(R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="Test Struct Pins" name="Struct Pins" category="Test">
    <Audio>
      <Pin name="Signal" datatype="float" rate="audio" />
      <Pin name="Copy" datatype="float" rate="audio" autoDuplicate="true" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
    <GUI>
      <Pin name="Value" datatype="float" />
      <Pin name="Title" datatype="string" direction="out" private="true" />
    </GUI>
  </Plugin>
</PluginList>
)XML");
        return ModuleRegistry::instance().findModule(L"Test Struct Pins");
    }();
    return type;
}

std::vector<std::string> names(const std::vector<StructPin>& pins)
{
    std::vector<std::string> out;
    for (const StructPin& p : pins)
        out.push_back(p.name);
    return out;
}

// n container pins named "p0", "p1" ... (inputs).
Json::Value containerPins(int n)
{
    Json::Value element;
    for (int i = 0; i < n; ++i)
    {
        Json::Value pin;
        pin["name"] = "p" + std::to_string(i);
        pin["Direction"] = 0;
        pin["Datatype"] = 5;
        // The pins carry no "Id", so their running number decides. With n of 0 nothing is appended
        // and the element stays null.
        element["Pins"].append(pin);
    }
    return element;
}
} // namespace

TEST(StructPins, RowsComeFromGuiThenDspPinsWithTheDuplicatingRowLast)
{
    ASSERT_NE(testType(), nullptr);
    const std::vector<StructPin> pins = buildStructPins(testType(), L"Test Struct Pins", Json::Value());
    // "Copy" is declared before "Out" but moves to the end, and the indices are given after that
    // move.
    EXPECT_EQ(names(pins), (std::vector<std::string>{"Value", "Title", "Signal", "Out", "Copy"}));
    for (std::size_t i = 0; i < pins.size(); ++i)
        EXPECT_EQ(pins[i].index, static_cast<int32_t>(i));
    EXPECT_TRUE(pins[0].isGuiPin);
    // The private pin keeps its row in the list and its index, but takes no place on screen. That
    // leaves 4 of 5 rows visible and makes "Signal", at index 2, the second visible row.
    EXPECT_FALSE(pins[1].visible);
    EXPECT_EQ(pins[3].direction, 1);
    EXPECT_EQ(visibleRowCount(pins), 4);
    EXPECT_EQ(visibleOrdinal(pins, 2), 1);
    EXPECT_EQ(visibleOrdinal(pins, 1), -1);
}

TEST(StructPins, JsonPinsRenameCopyAndAdd)
{
    // Running number: 0, then "Id" 3 (renames the duplicating row), 4, 5; an "Id" below 0 and one
    // past the end name no row.
    const Json::Value element = parse(R"({"Pins":[
        {"name":"Level"},
        {"Id":3, "name":"Output"},
        {"AutoCopy":1, "name":"Copy 2"},
        {"AutoCopy":0, "name":"ignored: not auto-duplicating"},
        {"Id":-1, "name":"nobody"},
        {"Id":40, "name":"nobody either"},
        {"name":"Extra", "Direction":1, "Datatype":4, "GuiPin":false, "partial":0}
    ]})");
    const std::vector<StructPin> pins = buildStructPins(testType(), L"Test Struct Pins", element);
    // "Id" counts pins as declared, before the duplicating row moves to the end: 3 is "Copy", not
    // "Out", and so "Output" comes last. The rows added from JSON go in before it.
    EXPECT_EQ(names(pins), (std::vector<std::string>{"Level", "Title", "Signal", "Out", "Copy 2", "Extra", "Output"}));
    // The copy does not duplicate again; its id is the "AutoCopy" number that named its source.
    EXPECT_FALSE(pins[4].autoDuplicate);
    EXPECT_EQ(pins[4].id, 1);
    const StructPin& extra = pins[5];
    // Without an "Id" the running number goes on from the last one given, even though 40 named no
    // row: 40 + 1.
    EXPECT_EQ(extra.id, 41);
    // The JSON says false here and 0 for "partial", yet both come out true. Rows without a
    // "GuiPin" key are DSP rows, so the key's presence counts and not its value.
    EXPECT_TRUE(extra.isGuiPin);
    EXPECT_TRUE(extra.isContainerIo);
    EXPECT_TRUE(extra.partial);
    EXPECT_EQ(extra.datatype, 4);
}

TEST(StructPins, SliderAndListEntryShowOneRowEarlier)
{
    const std::vector<StructPin> slider = buildStructPins(nullptr, L"WB Slider", containerPins(14));
    // For a slider p12 moves up to place 6 and pushes p6 to 7; a list entry does the same with p8.
    // Indices are given after the move.
    EXPECT_EQ(slider[6].name, "p12");
    EXPECT_EQ(slider[7].name, "p6");
    EXPECT_EQ(slider[6].index, 6);
    const std::vector<StructPin> list = buildStructPins(nullptr, L"WB List Entry", containerPins(10));
    EXPECT_EQ(list[6].name, "p8");
    // With 12 pins there is no p12, so the order stays as it is.
    const std::vector<StructPin> short_ = buildStructPins(nullptr, L"WB Slider", containerPins(12));
    EXPECT_EQ(short_[6].name, "p6");
}

TEST(StructPins, MalformedJsonAddsNothing)
{
    // These texts are valid JSON of the wrong shape. jsoncpp raises an error when a value is read
    // as the wrong kind, so kinds have to be checked before reading.
    for (const char* text : {R"({"Pins":7})", R"({"Pins":[3, "x", null]})", R"([1,2])", R"({"Pins":[{"Id":"x"}]})"})
        EXPECT_EQ(buildStructPins(nullptr, L"x", parse(text)).size(), 0u) << text;
}

TEST(StructPins, HitTestPrefersNamesThenNearDotsWithin18)
{
    Json::Value element = containerPins(2);
    element["Pins"][1]["Direction"] = 1;
    const std::vector<StructPin> pins = buildStructPins(nullptr, L"x", element);
    // Two rows of 12: the input's dot is at (100, 106), the output's at (196, 118).
    const Rect box{100, 100, 196, 124};

    const PinHit onName = structPinHitTest(pins, box, {130, 105});
    EXPECT_EQ(onName.pin, 0);
    EXPECT_FALSE(onName.nearOnly);
    EXPECT_EQ(onName.distance, 0.0f);

    const PinHit near = structPinHitTest(pins, box, {83, 105.5f}); // 17 left of the input's dot
    EXPECT_EQ(near.pin, 0);
    EXPECT_TRUE(near.nearOnly);
    // The expected distance is 17 less 6, and the half pixel of height leaves no trace in it.
    EXPECT_FLOAT_EQ(near.distance, 11.0f);

    // 19 left of the dot is past the limit of 18.
    EXPECT_EQ(structPinHitTest(pins, box, {81, 105.5f}).pin, -1);

    const PinHit output = structPinHitTest(pins, box, {200, 118});
    EXPECT_EQ(output.pin, 1);
    // Ordinals count within one kind: this is the second DSP row, and -1 says that it is not a GUI
    // row.
    EXPECT_EQ(output.dspOrdinal, 1);
    EXPECT_EQ(output.guiOrdinal, -1);
}

TEST(StructPins, DotPositionsFollowVisibleRows)
{
    const std::vector<StructPin> pins = buildStructPins(testType(), L"Test Struct Pins", Json::Value());
    // The box is four visible rows high, and a dot sits in the middle of its row: 20 + 12 * 2 + 6
    // = 50 for "Out", and 20 + 12 * 4 + 6 = 74 for the hidden pin.
    const Rect box{10, 20, 106, 68};
    EXPECT_EQ(structPinPosition(pins, box, 0).x, 10.0f);
    EXPECT_EQ(structPinPosition(pins, box, 0).y, 26.0f);
    EXPECT_EQ(structPinPosition(pins, box, 3).x, 106.0f); // "Out", the third visible row
    EXPECT_EQ(structPinPosition(pins, box, 3).y, 50.0f);
    EXPECT_EQ(structPinPosition(pins, box, 1).y, 74.0f); // hidden: below the last row, right edge
    EXPECT_EQ(structPinPosition(pins, box, 99).x, 106.0f);
}

TEST(StructPins, OutlineKeysNameRowsAndWidth)
{
    Json::Value element = containerPins(2);
    element["Pins"][1]["Direction"] = 1;
    const std::vector<StructPin> pins = buildStructPins(nullptr, L"x", element);
    // The key has one letter per pin row, B for the input and F for the output, then the height of
    // any plain part, a colon and the width. A box without pins counts as one plain part of 12.
    EXPECT_EQ(outlineKey(outlineRows(pins, 0.0f), 96.0f), "BF:96.000000");
    EXPECT_EQ(outlineKey(outlineRows({}, 0.0f), 12.0f), "12.000000:12.000000");
    EXPECT_EQ(outlineKey(outlineRows(pins, 30.0f), 48.0f), "BF30.000000:48.000000");
}

TEST(StructPins, OutlinesAreClosedFiguresForEveryRowMix)
{
    // Each row is a direction and a height; 255 stands for a part with straight sides.
    const std::vector<std::vector<OutlineRow>> mixes = {
        {},
        {{255, 12}},
        {{0, 12}},
        {{1, 12}},
        {{0, 12}, {0, 12}},
        {{1, 12}, {1, 12}},
        {{0, 12}, {1, 12}, {0, 12}},
        {{1, 12}, {0, 12}, {255, 30}},
    };
    for (const auto& rows : mixes)
    {
        const PathRecipe recipe = outlineRecipe(rows, 48.0f);
        if (rows.empty())
        {
            // Only a list without any rows gives an empty recipe. outlineRows() never passes one
            // for a box without pins, since it puts in a plain row.
            EXPECT_TRUE(recipe.empty());
            continue;
        }
        ASSERT_FALSE(recipe.empty());
        EXPECT_TRUE(recipe.isFinite());
        EXPECT_EQ(recipe.steps().front().kind, PathStep::Kind::Begin);
        EXPECT_EQ(recipe.steps().back().kind, PathStep::Kind::End);
        EXPECT_EQ(recipe.steps().back().code, static_cast<int32_t>(gmpi::drawing::FigureEnd::Closed));
    }
    // A GUI row alone is a plain rectangle.
    const PathRecipe square = outlineRecipe({{255, 12}}, 12.0f);
    // Begin, three corners and End: closing the figure draws the fourth side. The path first goes
    // down to y 12 and then right to x 12.
    ASSERT_EQ(square.steps().size(), 5u);
    EXPECT_EQ(square.steps()[1].point.y, 12.0f);
    EXPECT_EQ(square.steps()[2].point.x, 12.0f);
}

TEST(StructPins, NameTextsPutEachNameOnItsRow)
{
    Json::Value element = containerPins(3);
    element["Pins"][1]["Direction"] = 1;
    std::string in;
    std::string out;
    rowNameTexts(buildStructPins(nullptr, L"x", element), in, out);
    // Both texts have one line for every row, left blank where the name belongs to the other side,
    // so that the two columns stay level.
    EXPECT_EQ(in, "p0\n\np2");
    EXPECT_EQ(out, "\np1\n");
}
