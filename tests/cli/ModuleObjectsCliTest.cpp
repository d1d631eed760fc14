// Module objects through the real program: a slider takes its parameter's name and default from the
// pin it feeds, a deleted patch point takes exactly its cables with it, and a module-SDK module
// keeps its panel rectangle in the project file.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include "core/Base64.h"
#include "core/CableList.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// The slider's parameter of a saved project: its short name and its stored values, printed compactly.
std::string sliderParameter(const std::filesystem::path& file)
{
    // An XML document owns its elements, so the printed text is copied into the returned string
    // before this one goes out of scope. A file that does not parse gives "(unreadable)", which
    // shows up in the failed comparison instead of ending the test run.
    tinyxml2::XMLDocument xml;
    if (xml.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS)
        return "(unreadable)";
    const auto* list = xml.FirstChildElement("Document")
                           ->FirstChildElement("master_container")
                           ->FirstChildElement("PatchManager")
                           ->FirstChildElement("Parameters");
    // A missing Parameters element gives a null list, so the loop is skipped and the answer is
    // "(none)". The search stops at the first param that carries moduleParamId, so a project
    // checked this way should hold a single slider.
    for (const auto* p = list ? list->FirstChildElement("param") : nullptr; p; p = p->NextSiblingElement("param"))
        if (p->Attribute("moduleParamId"))
        {
            // With no FILE the printer writes to memory, and compact mode leaves out line breaks
            // and indentation, so the result can be compared as one exact string.
            tinyxml2::XMLPrinter printer(nullptr, true);
            p->FirstChildElement("patch-list")->Accept(&printer);
            // A param without shortName still returns its patch-list, after a leading space, so a
            // lost name shows as a difference in the comparison.
            return std::string(p->Attribute("shortName") ? p->Attribute("shortName") : "") + " " + printer.CStr();
        }
    return "(none)";
}

std::vector<CableListXml::Cable> savedCables(const std::filesystem::path& file)
{
    tinyxml2::XMLDocument xml;
    if (xml.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS)
        return {};
    const auto* list = xml.FirstChildElement("Document")
                           ->FirstChildElement("master_container")
                           ->FirstChildElement("PatchManager")
                           ->FirstChildElement("Parameters");
    // The default of -1 keeps a param without hostControl from matching 49. The cable list is the
    // base64 text of the first s element; a matching param whose s is empty is passed over and the
    // search goes on.
    for (const auto* p = list ? list->FirstChildElement("param") : nullptr; p; p = p->NextSiblingElement("param"))
        if (p->IntAttribute("hostControl", -1) == 49)
            if (const char* text = p->FirstChildElement("patch-list")->FirstChildElement("s")->GetText())
                return CableListXml::parse(base64Decode(text));
    // An unreadable file, no matching param and an empty text all end in an empty list, so a test
    // that expects cables fails on any of them.
    return {};
}

int32_t handleAt(const CliResult& result, size_t line)
{
    // The index counts from zero over the JSON lines of the run, and at() throws when the run
    // printed fewer lines than the test expects.
    return static_cast<int32_t>(jsonLines(result.out).at(line)["handle"].integer());
}
} // namespace

TEST(ModuleObjectsCli, ASliderFeedingOnePitchTakesItsNameAndDefault)
{
    CliRunner cli;
    const CliResult one =
        cli.run({"--new", "--add-module", "Slider", "0,0", "--as", "s", "--add-module", "Oscillator", "100,0", "--as",
                 "o", "--connect", "$s:Signal Out", "$o:Pitch", "--save-as", "one.wirebench"});
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    // Both halves come from the pin: the name joins module and pin, "Oscillator" and "Pitch", and
    // the stored value 5 is written once with a repeat of 128.
    EXPECT_EQ(sliderParameter(cli.folder() / "one.wirebench"),
              "Oscillator Pitch <patch-list><s repeat=\"128\">5</s></patch-list>");
}

TEST(ModuleObjectsCli, DeletingAPatchPointRemovesExactlyItsCables)
{
    CliRunner cli;
    // All three cables share pin 1 of "out", and the deleted point is the middle one. Removing too
    // much would lose a or c as well, and removing too little would leave the cable of b.
    const CliResult made = cli.run({"--new",
                                    "--add-module",
                                    "WB Patch Point out",
                                    "0,0",
                                    "--as",
                                    "out",
                                    "--add-module",
                                    "WB Patch Point in",
                                    "100,0",
                                    "--as",
                                    "a",
                                    "--add-module",
                                    "WB Patch Point in",
                                    "200,0",
                                    "--as",
                                    "b",
                                    "--add-module",
                                    "WB Patch Point in",
                                    "300,0",
                                    "--as",
                                    "c",
                                    "--patch-cable",
                                    "$a:0",
                                    "$out:1",
                                    "--patch-cable",
                                    "$b:0",
                                    "$out:1",
                                    "--patch-cable",
                                    "$c:0",
                                    "$out:1",
                                    "--delete",
                                    "$b",
                                    "--save-as",
                                    "p.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const int32_t out = handleAt(made, 1);
    const int32_t a = handleAt(made, 2);
    const int32_t c = handleAt(made, 4);
    // The cables were given with the "in" point first but are stored from out to the other end, so
    // the first reads out, a, pin 1, pin 0. The vectors compare in order, so a must still come
    // before c.
    EXPECT_EQ(savedCables(cli.folder() / "p.wirebench"),
              (std::vector<CableListXml::Cable>{{out, a, 1, 0, 0}, {out, c, 1, 0, 0}}));
}

TEST(ModuleObjectsCli, AnSdkModuleKeepsItsPanelRectangleAfterItsOtherChildren)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "WB Blob2 Test", "0,0", "--save-as", "a.wirebench"}).exitCode, 0);
    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile((cli.folder() / "a.wirebench").string().c_str()), tinyxml2::XML_SUCCESS);
    const auto* module = xml.FirstChildElement("Document")
                             ->FirstChildElement("master_container")
                             ->FirstChildElement("modules")
                             ->FirstChildElement("module");
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->Attribute("type"), "WB Blob2 Test");
    // Taking the last child, rather than searching by name, also checks the position: an element
    // written after panelRect would fail here.
    const auto* last = module->LastChildElement();
    ASSERT_NE(last, nullptr);
    tinyxml2::XMLPrinter printer(nullptr, true);
    last->Accept(&printer);
    EXPECT_STREQ(printer.CStr(), "<panelRect l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>");
    EXPECT_TRUE(xmllintAccepts(cli.folder() / "a.wirebench"));

    ASSERT_EQ(cli.run({"a.wirebench", "--save-as", "b.wirebench"}).exitCode, 0);
    ASSERT_EQ(cli.run({"b.wirebench", "--save-as", "c.wirebench"}).exitCode, 0);
    // The second and third saves are compared, since each was written from a loaded project, while
    // the first came from a new one. Equal bytes mean that another load and save changes nothing.
    EXPECT_EQ(fileBytes(cli.folder() / "b.wirebench"), fileBytes(cli.folder() / "c.wirebench"));
}
