/*
 * Checks how a patch manager writes its parameters out as preset XML and takes them back. Fixtures
 * are built from small parameter descriptions, presets go in as text or as raw bytes per slot, and
 * the results are read from the parameters, from the values sent to bound plugs or from a second
 * export. The tests share one description, which is parsed afresh for each fixture, so no state
 * passes between them.
 */
#include "PatchManagerFixture.h"

#include "support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace wbtest;

namespace
{
// A container's parameters of every kind a preset meets: a bound float, a polyphonic float with a
// few values, an all-zero polyphonic one, a text, a value kept out of presets, program name and
// category.
const std::string fixtureParameters =
    R"(<Parameter DataType="22" Handle="10" MIDI="33554439" MIDI_SYSEX="F0 41 &lt;v&gt; F7" val="0.1"/>)"
    R"(<Parameter DataType="22" Handle="11" isPolyphonic="1" VoiceCount="128">)"
    R"(<patch-list><s repeat="2">3</s><s>1e+06</s></patch-list></Parameter>)"
    R"(<Parameter DataType="24" Handle="12" isPolyphonic="1" VoiceCount="128"/>)"
    R"(<Parameter DataType="30" Handle="13" val="a &amp; b"/>)"
    R"(<Parameter DataType="24" Handle="14" persistant="false" val="5"/>)"
    R"(<Parameter DataType="30" Handle="15" HostControl="4" val="Lead"/>)"
    R"(<Parameter DataType="30" Handle="16" HostControl="51" val="Synth"/>)"
    R"(<Parameter DataType="24" Handle="17" HostControl="21" persistant="0" val="8"/>)";

// Returns an empty string when the file can't be opened, so a missing reference file shows up as a
// failed comparison and not as a read error.
std::string readFile(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk, which the exact string comparison depends
    // on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// Compares the export byte for byte, so a change in attribute order, number format or white space
// fails here too, and the reference file has to change along with the writer.
TEST(DspPatchManagerPreset, ThePresetOfAFixtureMatchesTheReviewedFile)
{
    PatchManagerFixture f(patchManagerXml(fixtureParameters));
    std::string xml;
    f.manager->GetPresetXml(xml, false);
    EXPECT_EQ(xml, readFile(WB_TEST_DATA_DIR "/engine/DspPatchManagerPreset.xml"));

    TempFolder folder;
    folder.write("preset.xml", xml);
    // The single quotes keep a temporary path with spaces in one piece for the shell. With --noout
    // the tool parses the file and prints no document, so its exit code alone tells whether the
    // XML is well formed. A machine without xmllint fails this check.
    const std::string command = "xmllint --noout '" + (folder / "preset.xml").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(DspPatchManagerPreset, ReadingItBackChangesNothing)
{
    PatchManagerFixture f(patchManagerXml(fixtureParameters));
    std::string before;
    f.manager->GetPresetXml(before, true);

    // The same handles and types, but without the values and bindings of the first fixture, so
    // what matches later must have come from the preset. Handle 12 starts at 4 where the preset
    // holds zeros: if the writer left zero values out, it would stay 4 and the second export would
    // differ.
    PatchManagerFixture g(patchManagerXml(
        R"(<Parameter DataType="22" Handle="10"/><Parameter DataType="22" Handle="11" isPolyphonic="1" VoiceCount="128"/>)"
        R"(<Parameter DataType="24" Handle="12" isPolyphonic="1" VoiceCount="128" val="4"/>)"
        R"(<Parameter DataType="30" Handle="13"/><Parameter DataType="24" Handle="14" persistant="false"/>)"
        R"(<Parameter DataType="30" Handle="15" HostControl="4"/><Parameter DataType="30" Handle="16" HostControl="51"/>)"
        R"(<Parameter DataType="24" Handle="17" HostControl="21" persistant="0"/>)"));
    g.manager->SetPresetFromXml(before, true);
    std::string after;
    g.manager->GetPresetXml(after, true);
    EXPECT_EQ(after, before);
    // 33554439 in the description is 0x02000007.
    EXPECT_EQ(g.Parameter(10)->midiController, 0x02000007);
    // The angle brackets were escaped in the description and must survive being written to the
    // preset and read again.
    EXPECT_EQ(g.Parameter(10)->sysexTemplate, L"F0 41 <v> F7");
    EXPECT_EQ(g.Parameter<DspParameterText>(15)->GetValue(0), L"Lead");
    EXPECT_EQ(g.Parameter<DspParameterInt>(17)->GetValue(0), 8); // engine state carried over

    // Applied to the manager it came from, it changes nothing either.
    f.manager->SetPresetFromXml(before, false);
    std::string again;
    f.manager->GetPresetXml(again, true);
    EXPECT_EQ(again, before);
}

// 128 equal slots are written as one element with a repeat count, not as 128 elements.
TEST(DspPatchManagerPreset, AnAllZeroPolyphonicValueIsOneRun)
{
    PatchManagerFixture f(
        patchManagerXml(R"(<Parameter DataType="24" Handle="12" isPolyphonic="1" VoiceCount="128"/>)"));
    std::string xml;
    f.manager->GetPresetXml(xml, false);
    EXPECT_NE(xml.find("<s repeat=\"128\">0</s>"), std::string::npos) << xml;
}

TEST(DspPatchManagerPreset, BindingsComeOnlyWithThisFormat)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10"/>)"));
    // The value 2 is taken from this root element, but the MIDI attribute is passed over and the
    // controller stays at -1, which means unbound.
    f.manager->SetPresetFromXml(R"(<Parameters><Param id="10" val="2" MIDI="33554439"/></Parameters>)", true);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 2.0f);
    EXPECT_EQ(f.Parameter(10)->midiController, -1);
    // The same attribute under a Preset element with a pluginId does bind the controller.
    f.manager->SetPresetFromXml(R"(<Preset pluginId="zz"><Param id="10" val="3" MIDI="33554439"/></Preset>)", true);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 3.0f);
    EXPECT_EQ(f.Parameter(10)->midiController, 0x02000007);
}

TEST(DspPatchManagerPreset, TextsThatAreNotPresetsChangeNothing)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" val="4"/>)"));
    // In turn: no text, a tag cut short, no markup, a well-formed document with another root, and
    // a proper preset whose entries have an unknown id or none. The last two carry the value 1, so
    // applying them by mistake would move the parameter away from 4.
    for (const char* text : {"", "<Preset", "not xml at all", "<Other><Param id=\"10\" val=\"1\"/></Other>",
                             "<Preset><Param id=\"99\" val=\"1\"/><Param val=\"1\"/></Preset>"})
    {
        f.manager->SetPresetFromXml(text, false);
        EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 4.0f) << text;
    }
}

TEST(DspPatchManagerPreset, AProgramChangeSendsOnlyWhatChanged)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" val="1"/>)"
                                          R"(<Parameter DataType="22" Handle="11" val="1"/>)"));
    // Both parameters need a bound plug, since the test counts the values that arrive there.
    // Binding alone sends nothing, so the list holds what the preset caused.
    f.Bind(f.Parameter(10), DT_FLOAT);
    f.Bind(f.Parameter(11), DT_FLOAT);
    f.manager->SetPresetFromXml(R"(<Preset><Param id="10" val="1"/><Param id="11" val="2"/></Preset>)", false);
    const auto sent = f.SentValues();
    // Parameter 10 already holds 1 and is left alone, while 11 goes from 1 to 2 and is sent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 2.0f);
}

TEST(DspPatchManagerPreset, TheSavedPresetOfTheContainerIsApplied)
{
    // Pairs of container handle and preset text. A handle may occur more than once.
    const ContainerPresets presets = {
        {1, R"(<Preset><Param id="10" val="6"/></Preset>)"},
        {2, R"(<Preset><Param id="10" val="7"/></Preset>)"},
        {1, R"(<Preset><Param id="10" val="8"/></Preset>)"}, // the last one of the container wins
    };
    PatchManagerFixture f(
        patchManagerXml(R"(<Parameter DataType="22" Handle="10"/><Parameter DataType="99" Handle="11"/>)"), presets);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 8.0f);
    EXPECT_EQ(f.manager->parameters.size(), 1u); // the unknown type was skipped
}

TEST(DspPatchManagerPreset, RawPresetsHonourIgnoreProgramChange)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="10" ignoreProgramChange="1"/>)"
                                          R"(<Parameter DataType="22" Handle="11" isPolyphonic="1" VoiceCount="4"/>)"));
    const float v = 2.0f;
    // A raw slot value is the memory image of the parameter's type, here the four bytes of a
    // float.
    const std::string raw(reinterpret_cast<const char*>(&v), 4);
    DspPresetValues preset;
    preset.values[10] = {raw};
    preset.values[11] = {raw, raw, raw, raw, raw, raw}; // more slots than the parameter has
    // No parameter has handle 12, so this entry must be passed over without disturbing the others.
    preset.values[12] = {raw};
    preset.honourIgnoreProgramChange = true;
    f.manager->ApplyPreset(preset);
    // Parameter 10 ignores program changes and keeps its starting 0, while the last of the four
    // slots of parameter 11 is filled and the two surplus values are dropped.
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 0.0f);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(11)->GetValue(3), 2.0f);
    // This overrides the ignore setting even though honourIgnoreProgramChange is still set, so
    // parameter 10 now takes the 2.
    preset.applyToAll = true;
    f.manager->ApplyPreset(preset);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(10)->GetValue(0), 2.0f);
}

TEST(DspPatchManagerPreset, TheEditorsPresetTextIsRead)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="22" Handle="123" val="0"/>)"));
    // Has an XML declaration, line breaks, indentation and a space before the closing slash, none
    // of which may keep the value from being found.
    f.manager->SetPresetFromXml(
        "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"00001234\">\n <Param id=\"123\" val=\"2.5\" />\n</Preset>\n",
        true);
    EXPECT_EQ(f.Parameter<DspParameterFloat>(123)->GetValue(0), 2.5f);
}
