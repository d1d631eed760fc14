// set-pin through the real program: the value lands where the render and the saved file read it
// (a pin bound to a patch parameter sets that parameter), and a pin that cannot keep a value
// answers "ok" false with the reason.

#include "ExportSupport.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// Every 16-bit sample of a mono recorder file.
std::vector<int16_t> samples(const std::filesystem::path& file)
{
    const std::string bytes = fileBytes(file);
    std::vector<int16_t> result;
    for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
        result.push_back(static_cast<int16_t>(u16(bytes, at)));
    return result;
}

// True when the file holds samples and every one of them is the value.
bool allSamplesAre(const std::filesystem::path& file, int16_t value)
{
    const std::vector<int16_t> all = samples(file);
    if (all.size() < 100)
        return false;
    for (int16_t sample : all)
    {
        if (sample != value)
            return false;
    }
    return true;
}

// The first stored value of every parameter of the file bound to host control 21 (the voice
// count), whatever the element and attribute are called in that kind of file.
std::vector<std::string> voiceCounts(const std::filesystem::path& file, const char* element, const char* attribute)
{
    std::vector<std::string> values;
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xml.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS)
        return {"(unreadable)"};
    std::vector<const tinyxml2::XMLElement*> pending{xml.RootElement()};
    while (!pending.empty())
    {
        const tinyxml2::XMLElement* at = pending.back();
        pending.pop_back();
        for (const auto* child = at->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back(child);
        if (std::string(at->Name()) != element || at->IntAttribute(attribute, -1) != 21)
            continue;
        const auto* list = at->FirstChildElement("patch-list");
        const auto* first = list ? list->FirstChildElement("s") : nullptr;
        values.push_back(first && first->GetText() ? first->GetText() : "");
    }
    return values;
}

constexpr int16_t halfScale = 16383; // 5 V
constexpr int16_t threeVolts = 9830; // 0.3 of full scale
} // namespace

TEST(SetPin, ASlidersPatchValueSetsItsParameterThroughRenderSaveAndLoad)
{
    CliRunner cli;
    const CliResult made =
        cli.run({"--new", "--add-module", "Slider", "0,0", "--as", "s", "--set-pin", "$s:patchValue", "5", "--save-as",
                 "s.wirebench", "--render-audio", "now.wav", "--from", "$s:Signal Out", "--duration", "0.05"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::vector<JsonValue> lines = jsonLines(made.out);
    ASSERT_EQ(lines.size(), 5u) << made.out;
    EXPECT_TRUE(lines[2]["ok"].boolean);
    EXPECT_EQ(lines[2]["value"].text, "5");
    const std::string slider = std::to_string(lines[1]["handle"].integer());
    EXPECT_TRUE(allSamplesAre(cli.folder() / "now.wav", halfScale));

    // The value is the parameter's: it survives a load and a save, and the render plays it.
    ASSERT_EQ(cli.run({"s.wirebench", "--save-as", "t.wirebench"}).exitCode, 0);
    const CliResult again =
        cli.run({"t.wirebench", "--render-audio", "later.wav", "--from", slider + ":Signal Out", "--duration", "0.05"});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(allSamplesAre(cli.folder() / "later.wav", halfScale));
}

TEST(SetPin, AWiredFixedValueRendersItsVoltage)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new",        "--add-module",   "Fixed Values", "0,0",    "--as",  "fv",
                                      "--add-module", "Wave Recorder",  "200,0",        "--as",   "r",     "--connect",
                                      "$fv:0",        "$r:Left (Mono)", "--set-pin",    "$fv:0",  "3",     "--save-as",
                                      "fv.wirebench", "--render-audio", "fv.wav",       "--from", "$fv:0", "--duration",
                                      "0.05"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(allSamplesAre(cli.folder() / "fv.wav", threeVolts));
}

// A container's voice count is its "Polyphony" patch parameter: the file keeps it through a load,
// and the engine's description of the exported plug-in carries it.
TEST(SetPin, AContainersPolyphonySetsItsVoiceCount)
{
    exporttest::ExportFolder folder;
    folder.makeDocument("poly.wirebench",
                        {"--add-module", "WB MIDI to CV 2", "--as", "m", "--select", "$m", "--containerise", "--as",
                         "c", "--set-pin", "$c:Polyphony", "5"},
                        {{"vst_dll_name", "Poly.dll"}, {"vst_4char_id", "Ab"}});
    const auto result = folder.run({"poly.wirebench", "--save-as", "again.wirebench", "--autosavevst3"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto saved = folder.cli.folder() / "again.wirebench";
    EXPECT_EQ(voiceCounts(saved, "param", "hostControl"), std::vector<std::string>{"5"});
    const auto parameters = folder.vst3() / "Poly.vst3" / "Contents" / "Resources" / "parameters.wb.xml";
    EXPECT_EQ(voiceCounts(parameters, "Parameter", "HostControl"), std::vector<std::string>{"5"});
}

// The voice count is a whole number from 1 to 128, of a container that plays voices; anything else is
// refused with the reason, and the count stays as it was.
TEST(SetPin, AVoiceCountIsTakenOnlyInItsRange)
{
    const std::string wholeNumber = "the voice count is a whole number from 1 to 128";
    const struct
    {
        std::string module; // the container's one module
        std::string value;
        std::string error;
    } cases[] = {
        {"Oscillator", "5",
         "the container plays no voices: it holds no module that starts polyphony (such as MIDI-CV 2)"},
        {"WB MIDI to CV 2", "0", wholeNumber},
        {"WB MIDI to CV 2", "129", wholeNumber},
        {"WB MIDI to CV 2", "128", ""},
        {"WB MIDI to CV 2", "5 voices", wholeNumber},
        {"WB MIDI to CV 2", "", wholeNumber},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module + " " + c.value);
        CliRunner cli;
        const auto result = cli.run({"--new", "--add-module", c.module, "--select", "$1", "--containerise", "--as", "c",
                                     "--set-pin", "$c:Polyphony", c.value, "--save-as", "p.wirebench"});
        EXPECT_EQ(result.exitCode, c.error.empty() ? 0 : 1);
        const std::vector<JsonValue> lines = jsonLines(result.out);
        ASSERT_EQ(lines.size(), 6u) << result.out;
        EXPECT_EQ(lines[4]["cmd"].text, "set-pin");
        EXPECT_EQ(lines[4]["ok"].boolean, c.error.empty());
        EXPECT_EQ(lines[4].has("error") ? lines[4]["error"].text : "", c.error);
        const std::vector<std::string> kept = voiceCounts(cli.folder() / "p.wirebench", "param", "hostControl");
        if (c.error.empty())
        {
            EXPECT_EQ(kept, std::vector<std::string>{c.value});
        }
        else
        {
            EXPECT_TRUE(kept.empty() || kept == std::vector<std::string>{"6"}) << kept.front();
        }
    }
}

// A GUI pin that a DSP module lists as an output is a GUI input: it takes a value, which the file keeps.
TEST(SetPin, AGuiInputListedByADspModuleTakesItsValue)
{
    CliRunner cli;
    const CliResult made = cli.run({"--new", "--add-module", "Slider", "--as", "s", "--set-pin", "$s:Hint", "turn me",
                                    "--save-as", "s.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    ASSERT_EQ(cli.run({"s.wirebench", "--save-as", "again.wirebench"}).exitCode, 0);
    EXPECT_NE(cli.folder().read("again.wirebench").find("default=\"turn me\""), std::string::npos);
}

namespace
{
// A module whose GUI pin is bound to a field its float parameter does not keep (an enumeration list).
constexpr const char* keepsNoListDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document file_format="150000">
    <master_container type="Container" handle="100" name="Main">
        <modules>
            <module type="Test Keeps No List" handle="200"/>
        </modules>
    </master_container>
    <PluginList>
        <Plugin id="Test Keeps No List" name="Test Keeps No List" category="Debug">
            <Parameters>
                <Parameter id="0" datatype="float" name="level"/>
            </Parameters>
            <GUI>
                <Pin name="items" datatype="string" parameterId="0" parameterField="EnumList"/>
                <Pin name="level" datatype="float" parameterId="0"/>
            </GUI>
        </Plugin>
    </PluginList>
</Document>
)";
} // namespace

// Which pins take a value and which refuse it, with the reason. A refused value is not in the saved
// file; a pin bound to a parameter sets the parameter (a host-bound pin through its host control).
TEST(SetPin, EachKindOfPinTakesItsValueOrIsRefusedWithTheReason)
{
    const struct
    {
        std::vector<std::string> make; // verbs that make the module "$x" (or load it, as handle 200)
        std::string pin;
        std::string value;
        std::string error; // empty: the value is taken
    } cases[] = {
        {{"--new", "--add-module", "Fixed Values", "--as", "x"},
         "$x:Spare Value",
         "4321",
         "spare pin: connect it first, then set its value"},
        {{"--new", "--add-module", "Oscillator", "--as", "x"},
         "$x:Audio Out",
         "4321",
         "output pin: its value comes from the module"},
        {{"--new", "--add-module", "Midi to CV", "--as", "x"}, "$x:MIDI In", "4321", "a MIDI pin has no value"},
        {{"--new", "--add-module", "WB MIDI to CV 2", "--as", "x"},
         "$x:Voice/VirtualVoiceId",
         "4321",
         "the pin's parameter was not found"},
        {{"--new", "--add-module", "Midi to CV", "--as", "x"}, "$x:Bender", "0.5", ""},
        {{"keeps-no-list.wirebench"}, "200:items", "4321", "the pin's parameter did not take the value"},
        {{"keeps-no-list.wirebench"}, "200:level", "4321", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pin + " " + c.value);
        CliRunner cli;
        cli.folder().write("keeps-no-list.wirebench", keepsNoListDocument);
        std::vector<std::string> args = c.make;
        args.insert(args.end(), {"--set-pin", c.pin, c.value, "--save-as", "p.wirebench"});
        const CliResult result = cli.run(args);
        EXPECT_EQ(result.exitCode, c.error.empty() ? 0 : 1) << result.out;
        const std::vector<JsonValue> lines = jsonLines(result.out);
        ASSERT_EQ(lines.size(), c.make.size() > 1 ? 4u : 3u) << result.out;
        const JsonValue& set = lines[lines.size() - 2];
        EXPECT_EQ(set["cmd"].text, "set-pin");
        EXPECT_EQ(set["ok"].boolean, c.error.empty()) << result.out;
        EXPECT_EQ(set.has("error") ? set["error"].text : "", c.error);
        EXPECT_TRUE(lines.back()["ok"].boolean) << result.out;
        if (!c.error.empty())
        {
            EXPECT_EQ(cli.folder().read("p.wirebench").find("=\"" + c.value + "\""), std::string::npos);
        }
    }
}

// A NUL cannot come from the command line, but a script line may hold one. A value with a NUL is
// refused whole: nothing saved keeps the part before it as if it were the value.
TEST(SetPin, AValueHoldingANulIsRefused)
{
    const struct
    {
        std::string module;
        std::string pin;
    } cases[] = {{"Text Entry", "patchValue"}, {"Wave Recorder", "File Name"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        CliRunner cli;
        cli.folder().write("s.txt", "--new --add-module \"" + c.module + "\" --as m --set-pin \"$m:" + c.pin + "\" " +
                                        std::string("kept\0lost", 9) + " --save-as p.wirebench\n");
        const CliResult result = cli.run({"--script", "s.txt"});
        EXPECT_EQ(result.exitCode, 1) << result.out;
        const std::vector<JsonValue> lines = jsonLines(result.out);
        ASSERT_EQ(lines.size(), 5u) << result.out;
        EXPECT_EQ(lines[2]["cmd"].text, "set-pin");
        EXPECT_FALSE(lines[2]["ok"].boolean);
        EXPECT_EQ(lines[2]["error"].text, "the value holds a NUL character, which a document file cannot store");
        EXPECT_TRUE(lines[3]["ok"].boolean) << result.out; // the document is saved without the value
        EXPECT_EQ(cli.folder().read("p.wirebench").find("kept"), std::string::npos);
    }
}
