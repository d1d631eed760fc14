// Patch parameters through the real program: what a saved project keeps of them, that loading and
// saving keeps it, that a render plays the stored value, and patch cables.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include "core/Base64.h"
#include "core/CableList.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <regex>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// The root container's "PatchManager" element of a saved project, printed compactly.
std::string patchManagerOf(const std::filesystem::path& file)
{
    // Failures come back as a text in brackets rather than a null, so a comparison with the
    // expected XML shows at once what went wrong. Only a missing PatchManager is caught this way:
    // a readable file must have the Document and master_container elements above it.
    tinyxml2::XMLDocument xml;
    if (xml.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS)
        return "(unreadable)";
    const tinyxml2::XMLElement* element =
        xml.FirstChildElement("Document")->FirstChildElement("master_container")->FirstChildElement("PatchManager");
    if (!element)
        return "(none)";
    // With no file given the printer writes to memory, and compact mode leaves out line breaks and
    // indentation, so the result can be compared with a one-line string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}

// The element belongs to `xml` and is valid only as long as that document lives. Null means the
// PatchManager has no Parameters; the elements above it must exist.
const tinyxml2::XMLElement* parameters(const tinyxml2::XMLDocument& xml)
{
    return xml.FirstChildElement("Document")
        ->FirstChildElement("master_container")
        ->FirstChildElement("PatchManager")
        ->FirstChildElement("Parameters");
}

int64_t handleOf(const CliResult& result, size_t line)
{
    return jsonLines(result.out).at(line)["handle"].integer();
}

// Every 16-bit sample of a mono recorder file.
std::vector<int16_t> samples(const std::filesystem::path& file)
{
    const std::string bytes = fileBytes(file);
    std::vector<int16_t> result;
    // The samples start after a 44-byte WAVE header. A file no longer than that gives an empty
    // list, and an odd last byte is left out. The cast brings back the sign: 0xFFFF becomes -1.
    for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
        result.push_back(static_cast<int16_t>(u16(bytes, at)));
    return result;
}
} // namespace

TEST(PatchParametersCli, ANewProjectKeepsAnEmptyProgramList)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new", "--save-as", "a.wirebench"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(patchManagerOf(cli.folder() / "a.wirebench"), "<PatchManager><ProgramNames/></PatchManager>");
    EXPECT_TRUE(xmllintAccepts(cli.folder() / "a.wirebench"));
}

TEST(PatchParametersCli, ASlidersParameterIsSavedAndKept)
{
    CliRunner cli;
    const CliResult made = cli.run({"--new", "--add-module", "Slider", "0,0", "--save-as", "b.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const int64_t slider = handleOf(made, 1);

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile((cli.folder() / "b.wirebench").string().c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* list = parameters(xml);
    ASSERT_NE(list, nullptr);
    const tinyxml2::XMLElement* param = list->FirstChildElement("param");
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->NextSiblingElement("param"), nullptr);
    EXPECT_EQ(param->IntAttribute("type"), 6);
    EXPECT_EQ(param->Int64Attribute("module"), slider);
    // The default of -1 keeps a missing attribute from passing as parameter 0.
    EXPECT_EQ(param->IntAttribute("moduleParamId", -1), 0);
    EXPECT_STREQ(param->Attribute("shortName"), "patchValue");
    tinyxml2::XMLPrinter printer(nullptr, true);
    param->FirstChildElement("patch-list")->Accept(&printer);
    // One "s" element with a repeat count stands for 128 equal values, one for each program.
    EXPECT_STREQ(printer.CStr(), "<patch-list><s repeat=\"128\">0</s></patch-list>");
    EXPECT_TRUE(xmllintAccepts(cli.folder() / "b.wirebench"));

    // A load and a save give the same bytes, parameters included.
    ASSERT_EQ(cli.run({"b.wirebench", "--save-as", "c.wirebench"}).exitCode, 0);
    EXPECT_EQ(fileBytes(cli.folder() / "c.wirebench"), fileBytes(cli.folder() / "b.wirebench"));
    EXPECT_EQ(patchManagerOf(cli.folder() / "c.wirebench"), patchManagerOf(cli.folder() / "b.wirebench"));
}

TEST(PatchParametersCli, ARenderPlaysTheStoredValue)
{
    CliRunner cli;
    const CliResult made = cli.run({"--new", "--add-module", "Slider", "0,0", "--save-as", "b.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::string slider = std::to_string(handleOf(made, 1));
    const std::string saved = fileBytes(cli.folder() / "b.wirebench");
    // regex_replace returns its input unchanged when nothing matches, so the text to be replaced
    // must be shown to be there first.
    ASSERT_NE(saved.find("<s repeat=\"128\">0</s>"), std::string::npos);
    // Five volts in every program, once as a patch-list and once as a plain "val".
    cli.folder().write("five.wirebench",
                       std::regex_replace(saved, std::regex("<s repeat=\"128\">0</s>"), "<s repeat=\"128\">5</s>"));
    // The saved file is indented, hence the \s* between the tags. The match runs from the last
    // attribute to the closing tag, so the whole param shrinks to a single element without
    // children.
    cli.folder().write("val.wirebench",
                       std::regex_replace(saved,
                                          std::regex(R"(moduleParamId="0">\s*<patch-list>\s*<s repeat="128">0</s>\s*)"
                                                     R"(</patch-list>\s*</param>)"),
                                          "moduleParamId=\"0\" val=\"5\"/>"));
    ASSERT_NE(fileBytes(cli.folder() / "val.wirebench").find("val=\"5\""), std::string::npos);

    for (const char* file : {"five.wirebench", "val.wirebench"})
    {
        // The module was made by an earlier run, so it is addressed by its saved handle and not by
        // a "$" name.
        const CliResult render =
            cli.run({file, "--render-audio", "x.wav", "--from", slider + ":Signal Out", "--duration", "0.1"});
        ASSERT_EQ(render.exitCode, 0) << render.out << render.err;
        const std::vector<int16_t> rendered = samples(cli.folder() / "x.wav");
        // Without a lower bound an empty recording would pass the loop below.
        ASSERT_GT(rendered.size(), 4000u) << file;
        for (size_t i = 0; i < rendered.size(); ++i)
            ASSERT_EQ(rendered[i], 16383) << file << " sample " << i;
    }
}

TEST(PatchParametersCli, PatchCablesAreKeptInTheCableList)
{
    CliRunner cli;
    // The same cable is asked for twice. The second request is refused, yet the run goes on and
    // still saves, which gives six result lines for six verbs.
    const CliResult made =
        cli.run({"--new", "--add-module", "Slider", "0,0", "--as", "s", "--add-module", "MIDI In", "100,0", "--as", "m",
                 "--patch-cable", "$s:13", "$m:0", "--patch-cable", "$s:13", "$m:0", "--save-as", "p.wirebench"});
    const std::vector<JsonValue> lines = jsonLines(made.out);
    ASSERT_EQ(lines.size(), 6u) << made.out << made.err;
    EXPECT_TRUE(lines[3]["ok"].boolean);
    EXPECT_FALSE(lines[4]["ok"].boolean);
    const int64_t slider = lines[1]["handle"].integer();
    const int64_t midiIn = lines[2]["handle"].integer();

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile((cli.folder() / "p.wirebench").string().c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* cables = nullptr;
    // Parameters without a hostControl attribute read as -1 and are passed over; the one looked
    // for holds the cable list.
    for (const auto* p = parameters(xml)->FirstChildElement("param"); p; p = p->NextSiblingElement("param"))
        if (p->IntAttribute("hostControl", -1) == 49)
            cables = p;
    ASSERT_NE(cables, nullptr);
    const char* text = cables->FirstChildElement("patch-list")->FirstChildElement("s")->GetText();
    ASSERT_NE(text, nullptr);
    // The cable list is stored as base64 text. Just one cable may be in it, from pin 13 of the
    // slider to pin 0 of the MIDI module, so the refused duplicate left no trace.
    EXPECT_EQ(
        CableListXml::parse(base64Decode(text)),
        (std::vector<CableListXml::Cable>{{static_cast<int32_t>(slider), static_cast<int32_t>(midiIn), 13, 0, 0}}));

    ASSERT_EQ(cli.run({"p.wirebench", "--save-as", "q.wirebench"}).exitCode, 0);
    ASSERT_EQ(cli.run({"q.wirebench", "--save-as", "r.wirebench"}).exitCode, 0);
    // Whole files are compared only between q and r, which were both saved after a load. Against
    // p, saved by the run that built the project, only the PatchManager has to match.
    EXPECT_EQ(fileBytes(cli.folder() / "q.wirebench"), fileBytes(cli.folder() / "r.wirebench"));
    EXPECT_EQ(patchManagerOf(cli.folder() / "q.wirebench"), patchManagerOf(cli.folder() / "p.wirebench"));
}
