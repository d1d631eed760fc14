/*
 * Exercises single parameters: their set-up from XML, the conversion and storing of values, and
 * the traffic with plugs and the editor. Editor messages are built as byte strings and handed
 * straight to the parameter, while messages going the other way are collected by the fixture and
 * decoded here. A change can come from automation, the editor, a preset or a watched plug, and the
 * tests pin down which of these send a value on, report it or do neither.
 */
#include "PatchManagerFixture.h"

#include "core/PatchStorage.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
const std::string floatParam = R"(<Parameter DataType="22" Handle="10" Module="5" ModuleParamId="0"/>)";

// The bytes are in the machine's own order, as the parameter reads them.
std::string floatBytes(float v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The entries {slot, 4-byte value} of a "ppc" payload of a fixed-size parameter.
struct PpcEntries
{
    // The first byte of the payload, 0 when the engine made the change.
    uint8_t fromEditorSide = 0;
    std::vector<std::pair<int32_t, float>> values;
    // True when the slot number -1 was found and nothing follows it.
    bool ended = false;
};
// Reads one origin byte, then pairs of slot and value up to the slot number -1. A report of one
// value has 1 + 4 + 4 + 4 = 13 bytes: the slot is read at 1, the value at 5 and the end mark at 9,
// which leaves the position at 13, the payload's size. A payload without an end mark leaves ended
// false.
PpcEntries decodePpc(const std::string& payload)
{
    PpcEntries r;
    r.fromEditorSide = static_cast<uint8_t>(payload.at(0));
    size_t at = 1;
    while (at + 4 <= payload.size())
    {
        int32_t slot = 0;
        // Copied and not cast, because the origin byte puts the numbers at odd offsets.
        std::memcpy(&slot, payload.data() + at, 4);
        at += 4;
        if (slot == -1)
        {
            r.ended = at == payload.size();
            break;
        }
        float v = 0.0f;
        std::memcpy(&v, payload.data() + at, 4);
        at += 4;
        r.values.emplace_back(slot, v);
    }
    return r;
}

// Passes one editor message to the parameter, and also checks after every delivery that the
// handler did not move the stream beyond the payload.
void deliver(dsp_patch_parameter_base* p, const char* id, const std::string& payload)
{
    MemoryInputStream stream(payload);
    // The code for "ppc" is padded with a zero byte to fill four. Any three-letter id is sent as
    // "ppc", so another one of that length would need its own case here.
    const int32_t code = std::strlen(id) == 3 ? 0x70706300 : fourCharCode(id);
    p->OnUiMsg(code, stream, static_cast<int32_t>(payload.size()));
    EXPECT_LE(stream.position, payload.size());
}
} // namespace

// Covers the loose spelling of flags, where "No" and "TRUE" are understood, and the attribute name
// persistant, which must be read exactly as spelt here. Without a VoiceCount there is one slot.
TEST(DspPatchParameter, SetUpFromItsElement)
{
    PatchManagerFixture f(patchManagerXml(
        R"(<Parameter DataType="24" Handle="11" Module="7" ModuleParamId="3" Index="2" persistant="No" )"
        R"(ignoreProgramChange="TRUE" RangeMinimum="-4" RangeMaximum="40" HostControl="-1" MIDI="33554439" )"
        R"(MIDI_SYSEX="F0 41" val="12"/>)"));
    auto* p = f.Parameter<DspParameterInt>(11);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->moduleHandle, 7);
    EXPECT_EQ(p->moduleParamId, 3);
    EXPECT_EQ(p->index, 2);
    EXPECT_FALSE(p->persistent);
    EXPECT_TRUE(p->ignoreProgramChange);
    EXPECT_EQ(p->minimum, -4);
    EXPECT_EQ(p->maximum, 40);
    EXPECT_EQ(p->midiController, 0x02000007);
    EXPECT_EQ(p->sysexTemplate, L"F0 41");
    EXPECT_EQ(p->StoreCount(), 1);
    EXPECT_EQ(p->GetValue(0), 12); // a plain value without a list is kept
}

// Without a val or a list, numbers start at 0, bools at false and texts empty. Host control 7 on a
// polyphonic parameter is the exception and starts with a pitch for each key.
TEST(DspPatchParameter, StartingValuesWithoutAList)
{
    PatchManagerFixture f(
        patchManagerXml(R"(<Parameter DataType="22" Handle="1"/><Parameter DataType="23" Handle="2"/>)"
                        R"(<Parameter DataType="30" Handle="3"/><Parameter DataType="22" Handle="4" HostControl="7" )"
                        R"(isPolyphonic="1" VoiceCount="128"/>)"));
    EXPECT_EQ(f.Parameter<DspParameterFloat>(1)->GetValue(0), 0.0f);
    EXPECT_FALSE(f.Parameter<DspParameterBool>(2)->GetValue(0));
    EXPECT_EQ(f.Parameter<DspParameterText>(3)->GetValue(0), L"");
    auto* pitch = f.Parameter<DspParameterFloat>(4);
    ASSERT_EQ(pitch->StoreCount(), 128);
    // Key 69 is 5 and twelve keys make 1, so key 60 is 5 - 9/12 = 4.25 and key 81 is 5 + 12/12 =
    // 6.
    EXPECT_FLOAT_EQ(pitch->GetValue(60), 4.25f);
    EXPECT_EQ(pitch->GetValue(69), 5.0f);
    EXPECT_FLOAT_EQ(pitch->GetValue(81), 6.0f);
}

// The count is held to 1 to 128, so that slot 0 exists even for zero or negative input.
TEST(DspPatchParameter, VoiceCountIsHeldToTheSlotsThereAre)
{
    for (auto [text, expected] :
         {std::pair{"0", 1}, std::pair{"-3", 1}, std::pair{"128", 128}, std::pair{"100000", 128}, std::pair{"4", 4}})
    {
        PatchManagerFixture f(
            patchManagerXml(std::string(R"(<Parameter DataType="22" Handle="1" VoiceCount=")") + text + "\"/>"));
        EXPECT_EQ(f.Parameter(1)->StoreCount(), expected) << text;
    }
}

TEST(DspPatchParameter, PatchListsFillSlotsInOrder)
{
    struct Case
    {
        const char* attributes;
        const char* list;
        // A list may name more slots than a parameter has; the comparison below stops at whichever
        // ends first.
        std::vector<float> expected; // slots 0.. ; the rest stay 0
    };
    // Repeats are spread over successive slots, and a parameter with one slot keeps the first
    // value. Bare text is split at spaces, with quotes removed. The huge repeat must stop at the
    // fourth slot, which leaves no room for the 1 and 2 after it. A negative repeat fills nothing,
    // so the 6 lands in slot 0.
    const Case cases[] = {
        {R"(isPolyphonic="1" VoiceCount="128")",
         R"(<patch-list><s repeat="2">3</s><s>7</s></patch-list>)",
         {3, 3, 7, 0}},
        {"", R"(<patch-list><s repeat="2">3</s><s>7</s></patch-list>)", {3}},
        {R"(isPolyphonic="1" VoiceCount="128")", R"(<patch-list>1 2 '3.5'</patch-list>)", {1, 2, 3.5f, 0}},
        {R"(isPolyphonic="1" VoiceCount="4")",
         R"(<patch-list><s repeat="2000000000">9</s>1 2</patch-list>)",
         {9, 9, 9, 9}},
        {R"(isPolyphonic="1" VoiceCount="4")", R"(<patch-list><s repeat="-5">9</s><s>6</s></patch-list>)", {6, 0}},
    };
    for (const auto& c : cases)
    {
        PatchManagerFixture f(patchManagerXml(std::string(R"(<Parameter DataType="22" Handle="1" )") + c.attributes +
                                              ">" + c.list + "</Parameter>"));
        auto* p = f.Parameter<DspParameterFloat>(1);
        ASSERT_TRUE(p);
        for (size_t slot = 0; slot < c.expected.size() && slot < static_cast<size_t>(p->StoreCount()); ++slot)
            EXPECT_EQ(p->GetValue(static_cast<int32_t>(slot)), c.expected[slot]) << c.list << " slot " << slot;
    }
}

TEST(DspPatchParameter, AutomationStoresSendsAndReportsOncePerChange)
{
    PatchManagerFixture f(patchManagerXml(floatParam));
    auto* p = f.Parameter<DspParameterFloat>(10);
    f.Bind(p, DT_FLOAT);
    // Sends the starting value to the bound plug, so later values are counted from the second
    // entry on.
    f.manager->InitializeParameters();
    const size_t initial = f.SentValues().size();
    ASSERT_EQ(initial, 1u); // the first value, sent at start

    // The arguments are time, slot, normalised value and whether this is automation. Over the
    // range of 0 to 10, 0.5 is stored as 5.
    p->SetNormalisedValueAt(100, 0, 0.5f, 1);
    p->SetNormalisedValueAt(120, 0, 0.5f, 1); // same value: nothing
    const auto sent = f.SentValues();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].time, 100);
    EXPECT_EQ(sent[1].value, 5.0f);

    const auto reports = f.MessagesWithId("ppc");
    // One report for two calls: the repeated value makes none, and neither did the value sent at
    // the start.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].handle, 10);
    const PpcEntries entries = decodePpc(reports[0].payload);
    EXPECT_EQ(entries.fromEditorSide, 0); // changed by the engine
    ASSERT_EQ(entries.values.size(), 1u);
    EXPECT_EQ(entries.values[0], (std::pair<int32_t, float>{0, 5.0f}));
    EXPECT_TRUE(entries.ended);
    // Both marks are cleared once the report has gone out.
    EXPECT_FALSE(p->Store(0)->dirty[0]);
    EXPECT_FALSE(p->changedByEngine);
}

// While the editor holds the control, automation must not pull it away from the user. Other
// sources still get through, and automation works again after the release.
TEST(DspPatchParameter, WhileGrabbedAutomationIsIgnoredButTheEditorIsNot)
{
    PatchManagerFixture f(patchManagerXml(floatParam));
    auto* p = f.Parameter<DspParameterFloat>(10);
    // The payload is a single byte, 1 for grabbed and 0 for released.
    deliver(p, "GRAB", std::string(1, '\x01'));
    ASSERT_TRUE(p->grabbed);
    p->SetNormalisedValueAt(0, 0, 0.5f, 1);
    EXPECT_EQ(p->GetValue(0), 0.0f);
    p->SetNormalisedValueAt(0, 0, 0.5f, 0); // not automation
    EXPECT_EQ(p->GetValue(0), 5.0f);
    // A parameter with one slot gets the bare value, without the slot number and end mark that a
    // polyphonic one has.
    deliver(p, "ppc", floatBytes(7.0f));
    EXPECT_EQ(p->GetValue(0), 7.0f);
    deliver(p, "GRAB", std::string(1, '\x00'));
    p->SetNormalisedValueAt(0, 0, 0.1f, 1);
    EXPECT_FLOAT_EQ(p->GetValue(0), 1.0f);
}

// Lengths and slot numbers inside a message come from outside and may not match the bytes that are
// there. Each is checked against the payload before it is used, and what does not fit leaves the
// old value in place.
TEST(DspPatchParameter, EditorMessagesAreReadWithinTheirLength)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" isPolyphonic="1" VoiceCount="128"/>)"
                                          R"(<Parameter DataType="30" Handle="11"/>)"));
    auto* poly = f.Parameter<DspParameterFloat>(10);
    auto* text = f.Parameter<DspParameterText>(11);

    // Entries for slots the parameter has, one it has not (still consumed), then the end.
    deliver(poly, "ppc",
            int32Bytes(3) + floatBytes(1.5f) + int32Bytes(500) + floatBytes(9.0f) + int32Bytes(4) + floatBytes(2.5f) +
                int32Bytes(-1));
    EXPECT_EQ(poly->GetValue(3), 1.5f);
    EXPECT_EQ(poly->GetValue(4), 2.5f);

    // A message cut short: what fits is read, nothing beyond.
    deliver(poly, "ppc", int32Bytes(5) + floatBytes(8.0f) + int32Bytes(6) + std::string("\x01\x02", 2));
    EXPECT_EQ(poly->GetValue(5), 8.0f);
    // Slot 6 has two of its four value bytes, so it is not touched, while the complete entry
    // before it counts.
    EXPECT_EQ(poly->GetValue(6), 0.0f);

    // Five characters make ten bytes, and the length put in front of a text value counts bytes.
    const std::string units = toUtf16Bytes(L"hello");
    deliver(text, "ppc", int32Bytes(static_cast<int32_t>(units.size())) + units);
    EXPECT_EQ(text->GetValue(0), L"hello");
    // A negative length, one larger than the ten bytes present and the largest int32. The last
    // would overflow if it were added to a position before being compared.
    for (int32_t bad : {-1, 1000, 0x7FFFFFFF})
    {
        deliver(text, "ppc", int32Bytes(bad) + units);
        EXPECT_EQ(text->GetValue(0), L"hello") << bad;
    }

    // Here the length counts characters: 2 stands for four bytes, unlike the byte count of a text
    // value.
    deliver(text, "CCSX", int32Bytes(2) + toUtf16Bytes(L"F0"));
    EXPECT_EQ(text->sysexTemplate, L"F0");
    // Fifty characters are announced and two are there, so the template stays as it was.
    deliver(text, "CCSX", int32Bytes(50) + toUtf16Bytes(L"F0"));
    EXPECT_EQ(text->sysexTemplate, L"F0");
    deliver(text, "CCID", std::string("\x01\x02", 2)); // too short to hold an id
    EXPECT_EQ(text->midiController, -1);
    deliver(text, "CCID", int32Bytes(0x02000010));
    EXPECT_EQ(text->midiController, 0x02000010);
    deliver(text, "zzzz", int32Bytes(5)); // ignored
}

TEST(DspPatchParameter, APolyphonicEditorValueGoesToTheVoiceOfItsKey)
{
    PatchManagerFixture f(
        patchManagerXml(R"(<Parameter DataType="22" Handle="10" isPolyphonic="1" VoiceCount="128"/>)"));
    auto* p = f.Parameter<DspParameterFloat>(10);
    f.Bind(p, DT_FLOAT);
    // Without a voice container nothing is sent, but the value is kept.
    deliver(p, "ppc", int32Bytes(60) + floatBytes(3.0f) + int32Bytes(-1));
    EXPECT_EQ(p->GetValue(60), 3.0f);
    EXPECT_TRUE(f.SentValues().empty());
}

TEST(DspPatchParameter, OnlyMidiLearnReportsTheController)
{
    PatchManagerFixture f(patchManagerXml(floatParam));
    auto* p = f.Parameter(10);
    // A binding set by the editor or a preset is stored without an answer.
    deliver(p, "CCID", int32Bytes(0x02000007));
    // 33554440 is 0x02000008, one above the binding just delivered, so the check shows that the
    // preset replaced it.
    f.manager->SetPresetFromXml(R"(<Preset pluginId="0"><Param id="10" val="1" MIDI="33554440"/></Preset>)", true);
    EXPECT_EQ(p->midiController, 0x02000008);
    EXPECT_TRUE(f.MessagesWithId("lern").empty());

    // The second argument asks for the report, whose payload is the new controller id as four
    // bytes.
    p->SetMidiController(0x02000009, true);
    const auto learnt = f.MessagesWithId("lern");
    ASSERT_EQ(learnt.size(), 1u);
    EXPECT_EQ(learnt[0].handle, 10);
    EXPECT_EQ(learnt[0].payload, int32Bytes(0x02000009));
}

// A rebuild is costly, so setting the starting value or receiving the same number again must not
// ask for one. The change from 6 to 8 asks once.
TEST(DspPatchParameter, HostControlsThatShapeTheEngineAskForARebuildOnlyWhenChanged)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="24" Handle="10" HostControl="21" val="6"/>)"));
    auto* p = f.Parameter(10);
    f.manager->InitializeParameters();
    EXPECT_EQ(f.engine.master.shell.rebuildRequests, 0);
    deliver(p, "ppc", int32Bytes(6)); // unchanged
    EXPECT_EQ(f.engine.master.shell.rebuildRequests, 0);
    deliver(p, "ppc", int32Bytes(8));
    EXPECT_EQ(f.engine.master.shell.rebuildRequests, 1);
}

// The value is stored and the editor hears of it, but the plug bound to the parameter gets
// nothing.
TEST(DspPatchParameter, AWatchedPlugIsReportedButNotSentBack)
{
    PatchManagerFixture f(patchManagerXml(floatParam));
    auto* p = f.Parameter<DspParameterFloat>(10);
    f.Bind(p, DT_FLOAT);
    RecordingModule* watched = f.engine.Add<RecordingModule>();
    UPlug* plug = watched->AddTestPlug(DR_OUT, DT_FLOAT);
    plug->Value<float>() = 4.0f;
    // Reads the current content of the plug, so the 4 must be in place before this call.
    p->SetValueFromPin(0, plug);
    EXPECT_EQ(p->GetValue(0), 4.0f);
    EXPECT_TRUE(f.SentValues().empty());
    const auto reports = f.MessagesWithId("ppc");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(decodePpc(reports[0].payload).values.at(0).second, 4.0f);
}

TEST(DspPatchParameter, AGateIsReadAsItsOwnType)
{
    // A bool gate has a one-byte store: the key goes down on true and up on false.
    struct KeyLog : ug_container
    {
        void KeyDown(ug_container*, int64_t, int32_t key, int32_t) override { downs.push_back(key); }
        void KeyUp(ug_container*, int64_t, int32_t key) override { ups.push_back(key); }
        std::vector<int32_t> downs, ups;
    };
    PatchManagerFixture f(patchManagerXml(
        R"(<Parameter DataType="23" Handle="10" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128"/>)"
        R"(<Parameter DataType="22" Handle="11" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128"/>)"));
    KeyLog voices;
    for (int32_t handle : {10, 11})
    {
        auto* p = f.Parameter(handle);
        p->voiceContainer = &voices;
        const bool on = true;
        const float high = 1.0f;
        // The pointer and the byte count must fit the parameter's type: one byte for a bool, four
        // for a float. Reading the bool's store as a float would take in three bytes that are not
        // part of it.
        if (handle == 10)
            p->StoreValue(0, 60, &on, 1, 0);
        else
            p->StoreValue(0, 60, &high, 4, 0);
        const float off = 0.0f;
        const bool offBool = false;
        if (handle == 10)
            p->StoreValue(0, 60, &offBool, 1, 0);
        else
            p->StoreValue(0, 60, &off, 4, 0);
    }
    // Both gates give one key down and one key up. The slot number is passed on as the key, 60 for
    // each.
    EXPECT_EQ(voices.downs, (std::vector<int32_t>{60, 60}));
    EXPECT_EQ(voices.ups, (std::vector<int32_t>{60, 60}));
}
