// The document, file and output verbs through the real program: opening,
// saving (with the save's real outcome), the module list, the dump's file
// errors and the upgrade.

#include "RecorderDocument.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using wbtest::CliRunner;
using wbtest::JsonValue;
using wbtest::toneDocument;
using Keys = std::vector<std::string>;

// Runs the program with lists of verbs and judges it by its exit code, its printed lines and the
// files it leaves behind. The runs of one CliRunner share a folder, so a later run can open what
// an earlier one saved, and the order of runs within a test matters. Verbs act in command-line
// order and answer with one JSON object apiece where objects are counted, so an index into the
// parsed objects is a verb's position. One failed verb is enough for exit code 1, but the verbs
// after it still run and report.
TEST(DocumentVerbs, LoadingAMissingFileSaysSoAndFails)
{
    CliRunner cli;
    const auto result = cli.run({"missing.wirebench", "--new"});
    EXPECT_EQ(result.exitCode, 1);
    const auto failedAt = result.out.find("Failed to open document: missing.wirebench\n");
    const auto objectAt = result.out.find("{\"cmd\":\"load\",\"ok\":false,\"path\":\"missing.wirebench\",\"error\":"
                                          "\"Can't open \\\"missing.wirebench\\\": there is no such file.\"}\n");
    ASSERT_NE(failedAt, std::string::npos) << result.out;
    ASSERT_NE(objectAt, std::string::npos) << result.out;
    EXPECT_LT(failedAt, objectAt);
    // The next verb runs regardless.
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[1]["ok"].boolean);
}

// A run that holds nothing but loads is expected to print plain lines and no JSON object. Runs
// that mix a load with other verbs, further down, do get an object for the load.
TEST(DocumentVerbs, LoadInTextModeSaysWhatItLoadsAndRemembersTheFile)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--save-as", "song.wirebench"}).exitCode, 0);
    // The same file is opened once through the option and once as a bare path, so both spellings
    // go through the loading text and the list of remembered files.
    const auto result = cli.run({"--load", "song.wirebench", "song.wirebench"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("Loading file: song.wirebench\nLoading file: done.\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('{'), std::string::npos);
    const std::string settings = cli.folder().read("data/Wirebench/Wirebench16.settings.xml");
    // Opened twice, remembered once.
    const auto first = settings.find("song.wirebench");
    EXPECT_NE(first, std::string::npos) << settings;
    // The search starts one character past the first hit, so it can only find a second entry. It
    // means something only if the first search succeeded.
    EXPECT_EQ(settings.find("song.wirebench", first + 1), std::string::npos) << settings;

    // A file that is not a document is refused with the reason.
    cli.folder().write("notes.txt", "hello");
    const auto refused = cli.run({"--load", "notes.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("Loading file: notes.txt\nFailed to open document: notes.txt\n"), std::string::npos)
        << refused.out;
    // The closing line is printed after a refusal too, so it marks the end of the attempt and not
    // its success. The exit code and the failure line tell the outcome.
    EXPECT_NE(refused.out.find("Loading file: done.\n"), std::string::npos);
}

TEST(DocumentVerbs, SaveAsReportsTheRealOutcome)
{
    CliRunner cli;
    // Four verbs give four objects: 0 is the save without a document, 1 is the new document, 2 is
    // the save into a folder that does not exist, and 3 is the save that works. The exit code
    // stays 1 although the last verb succeeds.
    const auto result = cli.run(
        {"--save-as", "a.wirebench", "--new", "--save-as", "no/such/folder/b.wirebench", "--save-as", "c.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 4u) << result.out;
    // Without a document: ok false, and the error says so.
    EXPECT_EQ(objects[0].keys(), (Keys{"cmd", "ok", "path", "error"}));
    EXPECT_FALSE(objects[0]["ok"].boolean);
    EXPECT_EQ(objects[0]["error"].text, "no document loaded");
    // Keys is a vector, so this comparison covers the order of the members as well as their names.
    EXPECT_EQ(objects[2].keys(), (Keys{"cmd", "ok", "path", "error"}));
    EXPECT_FALSE(objects[2]["ok"].boolean);
    EXPECT_EQ(objects[2]["path"].text, "no/such/folder/b.wirebench");
    EXPECT_FALSE(objects[2]["error"].text.empty());
    EXPECT_TRUE(objects[3]["ok"].boolean);
    EXPECT_FALSE(std::filesystem::exists(cli.folder() / "a.wirebench"));
    EXPECT_TRUE(wbtest::xmllintAccepts(cli.folder() / "c.wirebench"));
}

namespace
{
// The first stored value of the first parameter, read as the program reads a document.
std::string firstStoredValue(const std::string& bytes)
{
    // Entities are decoded and blanks inside text are kept. Even in this mode tinyxml2 makes no
    // text node from raw blanks alone, so a lone blank only comes back if it was written as a
    // reference.
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xml.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return "(unreadable)";
    // Each step takes the first child of that name, so the result belongs to the first param and
    // its first stored value. Every level of this path has to exist in the document passed in.
    const tinyxml2::XMLElement* s = xml.FirstChildElement("Document")
                                        ->FirstChildElement("master_container")
                                        ->FirstChildElement("PatchManager")
                                        ->FirstChildElement("Parameters")
                                        ->FirstChildElement("param")
                                        ->FirstChildElement("patch-list")
                                        ->FirstChildElement("s");
    // An element without text gives a null pointer here, not an empty string. Mapping it to an
    // empty string lets the case with the empty value compare equal.
    return s->GetText() ? s->GetText() : "";
}
} // namespace

// Blanks alone, and carriage returns anywhere, are what an XML reader would change: they are written
// as references and come back as they were set.
TEST(DocumentVerbs, TextValuesOfBlanksAndLineBreaksSurviveSaveAndLoad)
{
    // A tab alone is written as a reference to character 9, while the tab in "a\tb\nc" stays raw
    // because other characters stand beside it. In "a\r\nb" only the carriage return becomes a
    // reference, to 13, and the line feed stays. Raw, the pair would be read back as a single line
    // feed.
    const struct
    {
        std::string value;
        std::string written; // how the first value stands in the file
    } cases[] = {
        {" ", "<s>&#32;</s>"},          {"  ", "<s>&#32;&#32;</s>"},   {"\t", "<s>&#9;</s>"},
        {" a ", "<s> a </s>"},          {"", "<s repeat=\"128\"/>"},   {"a\rb", "<s>a&#13;b</s>"},
        {"a\r\nb", "<s>a&#13;\nb</s>"}, {"a\tb\nc", "<s>a\tb\nc</s>"}, {"<a&\r\"'>", "<s>&lt;a&amp;&#13;\"'&gt;</s>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("value \"" + c.value + "\"");
        CliRunner cli;
        // The name given with --as is what $t refers to in --set-pin, so the module has to be
        // added and named before its pin is set.
        const auto saved = cli.run({"--new", "--add-module", "Text Entry", "--as", "t", "--set-pin", "$t:patchValue",
                                    c.value, "--save-as", "a.wirebench"});
        ASSERT_EQ(saved.exitCode, 0) << saved.out;
        const auto loaded = cli.run({"a.wirebench", "--save-as", "b.wirebench"});
        ASSERT_EQ(loaded.exitCode, 0) << loaded.out;
        const std::string first = cli.folder().read("a.wirebench");
        const std::string second = cli.folder().read("b.wirebench");
        EXPECT_NE(first.find(c.written), std::string::npos) << first;
        // Reading the second file shows that the value survived a load by the program itself. The
        // check of the first file only shows how it was written.
        EXPECT_EQ(firstStoredValue(second), c.value);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(wbtest::xmllintAccepts(cli.folder() / "b.wirebench"));
    }
}

// A pin's text is kept in an attribute, where a reader turns tabs and line breaks into blanks: they
// are written as references, and the rest is escaped as before.
TEST(DocumentVerbs, TabsAndLineBreaksInAPinsTextSurviveSaveAndLoad)
{
    // Holds a tab, a line feed, a carriage return and the pair of both, then the five characters
    // XML escapes. In the file the pair must appear as 13 followed by 10, not merged into one
    // reference.
    const std::string value = "a\tb\nc\rd\r\ne & \"f\" <'g'>.wav";
    CliRunner cli;
    const auto saved = cli.run({"--new", "--add-module", "Wave Recorder", "--as", "w", "--set-pin", "$w:File Name",
                                value, "--save-as", "a.wirebench"});
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    const auto loaded = cli.run({"a.wirebench", "--save-as", "b.wirebench"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out;
    const std::string first = cli.folder().read("a.wirebench");
    EXPECT_NE(first.find(R"(default="a&#9;b&#10;c&#13;d&#13;&#10;e &amp; &quot;f&quot; &lt;&apos;g&apos;&gt;.wav")"),
              std::string::npos)
        << first;
    EXPECT_EQ(first, cli.folder().read("b.wirebench"));
    EXPECT_TRUE(wbtest::xmllintAccepts(cli.folder() / "b.wirebench"));

    // Read back as the program reads a document.
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(xml.Parse(first.data(), first.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* plug = nullptr;
    // Walks the modules of the top container and keeps the first plug of the last module that has
    // plugs. Modules without plugs are passed over and leave the earlier find in place.
    for (const auto* module = xml.FirstChildElement("Document")
                                  ->FirstChildElement("master_container")
                                  ->FirstChildElement("modules")
                                  ->FirstChildElement("module");
         module; module = module->NextSiblingElement("module"))
        if (const auto* plugs = module->FirstChildElement("plugs"))
            plug = plugs->FirstChildElement("plug");
    // Has to end the test here, since the next line reads an attribute through this pointer.
    ASSERT_NE(plug, nullptr) << first;
    EXPECT_STREQ(plug->Attribute("default"), value.c_str());
}

// A save that fails while writing (here the disk is full) answers false with the reason, and the
// file that was there stays whole: another file, or the document's own file that it was loaded from
// and outgrew since.
TEST(DocumentVerbs, ASaveThatFailsWhileWritingKeepsThePreviousFile)
{
    // One load, twelve added modules and one save make the 14 results expected below. The modules
    // stand 120 apart, at 100, 220 and so on up to 1420, and make the document outgrow the size
    // limit.
    std::vector<std::string> grow{"--load", "song.wirebench"};
    for (int i = 0; i < 12; ++i)
        grow.insert(grow.end(), {"--add-module", "Oscillator", std::to_string(100 + 120 * i) + ",300"});
    grow.insert(grow.end(), {"--save-as", "song.wirebench"});
    const struct
    {
        const char* name;
        std::vector<std::string> earlier; // the run that saves the earlier file; none: a text
        std::vector<std::string> verbs;
        // Number of JSON objects the run must print, one for each verb, with the failing save as
        // the last.
        std::size_t results;
    } cases[] = {
        {"another file", {}, {"--load", "big.wirebench", "--save-as", "song.wirebench"}, 2},
        {"the document's own file",
         {"--new", "--add-module", "Oscillator", "100,100", "--save-as", "song.wirebench"},
         grow,
         14},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        cli.folder().write("big.wirebench", toneDocument(60));
        // Without an earlier run the target is plain text and not a document, so this case shows
        // that whatever stood at the path is kept.
        if (c.earlier.empty())
            cli.folder().write("song.wirebench", "previous song");
        else
            ASSERT_EQ(cli.run(c.earlier).exitCode, 0);
        // Taken before the failing run, as the reference for the comparison of bytes at the end.
        const std::string previous = cli.folder().read("song.wirebench");
        // Room for the earlier file, not for the new one.
        ASSERT_LT(previous.size(), 4096u);
        // Set only after the earlier file is saved, so the limit meets the run under test alone.
        // The check above makes sure that the old file would fit, so a failure comes from the new
        // content.
        cli.limitFileSize(4096);
        const auto result = cli.run(c.verbs);
        EXPECT_EQ(result.exitCode, 1);
        const auto objects = wbtest::jsonLines(result.out);
        ASSERT_EQ(objects.size(), c.results) << result.out;
        // Covers all objects but the last, which is the save. Adding to i, not subtracting from
        // the unsigned size, keeps the bound right even for an empty list.
        for (std::size_t i = 0; i + 1 < objects.size(); ++i)
            EXPECT_TRUE(objects[i]["ok"].boolean) << objects[i]["cmd"].text;
        EXPECT_EQ(objects.back().keys(), (Keys{"cmd", "ok", "path", "error"}));
        EXPECT_FALSE(objects.back()["ok"].boolean);
        EXPECT_NE(objects.back()["error"].text.find("File too large"), std::string::npos)
            << objects.back()["error"].text;
        // Compares inside EXPECT_TRUE so that a failure prints the size and not both whole files.
        EXPECT_TRUE(cli.folder().read("song.wirebench") == previous)
            << "song.wirebench now holds " << cli.folder().read("song.wirebench").size() << " bytes";
        // A failed save must also clear away its temporary file, or each attempt on a full disk
        // would leave one more behind.
        EXPECT_EQ(rendertest::temporariesUnder(cli.folder().path()), std::set<std::string>{});
    }
}

TEST(DocumentVerbs, ANewDocumentLoadsAndSavesToTheSameBytes)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "0,0", "--add-module", "Slider", "100,0", "--save-as",
                       "b.wirebench"})
                  .exitCode,
              0);
    ASSERT_EQ(cli.run({"b.wirebench", "--save-as", "c.wirebench"}).exitCode, 0);
    const auto b = (cli.folder() / "b.wirebench").string();
    const auto c = (cli.folder() / "c.wirebench").string();
    // cmp exits with 0 only if both files hold the same bytes.
    EXPECT_EQ(wbtest::runProcess({"cmp", b, c}).exitCode, 0) << cli.folder().read("c.wirebench");
    // The top container's structure view is recorded as open from the first save on.
    EXPECT_NE(cli.folder().read("b.wirebench").find("ViewOpenFlags=\"256\""), std::string::npos);
}

TEST(DocumentVerbs, TheUpgradeSavesTheDocumentUnderItsOwnPath)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "--save-as", "u.wirebench"}).exitCode, 0);
    const std::string saved = cli.folder().read("u.wirebench");
    // A comment after the root element is still well-formed XML, so the file loads, but a fresh
    // save does not write it. Its absence at the end shows that the upgrade really rewrote this
    // file.
    cli.folder().write("u.wirebench", saved + "<!-- an older writer's remark -->\n");

    const auto result = cli.run({"u.wirebench", "--deselect-all", "--upgrade"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    EXPECT_EQ(objects[2].keys(), (Keys{"cmd", "ok", "type"}));
    // The upgrade answers under the name of the export verb and is told apart by its type: 5 here,
    // against 3 for --autosavevst3 in the failing run below.
    EXPECT_EQ(objects[2]["cmd"].text, "export-plugin");
    EXPECT_TRUE(objects[2]["ok"].boolean);
    EXPECT_EQ(objects[2]["type"].integer(), 5);
    EXPECT_EQ(cli.folder().read("u.wirebench").find("remark"), std::string::npos);

    // A new document has no path to save under; without a document there is nothing to save.
    const auto failing = cli.run({"--deselect-all", "--upgrade", "--autosavevst3", "--new", "--upgrade"});
    EXPECT_EQ(failing.exitCode, 1);
    const auto failed = wbtest::jsonLines(failing.out);
    // The objects are 0 for the deselection, 1 for the upgrade without a document, 2 for
    // --autosavevst3, 3 for the new document and 4 for the upgrade of a document that was never
    // saved.
    ASSERT_EQ(failed.size(), 5u) << failing.out;
    EXPECT_EQ(failed[1].keys(), (Keys{"cmd", "ok", "type", "error"}));
    EXPECT_FALSE(failed[1]["ok"].boolean);
    EXPECT_EQ(failed[1]["error"].text, "no document loaded");
    EXPECT_EQ(failed[2]["type"].integer(), 3);
    EXPECT_FALSE(failed[2]["ok"].boolean);
    EXPECT_FALSE(failed[4]["ok"].boolean);
    EXPECT_TRUE(failed[4].has("error"));
}

TEST(DocumentVerbs, ListModulesWritesTheModuleDatabaseWithoutADocument)
{
    CliRunner cli;
    // No document is opened in this run. The second path fails by itself and turns the exit code
    // to 1, while the first list must still be complete.
    const auto result = cli.run({"--list-modules", "modules.xml", "--list-modules", "no/such/folder/m.xml"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_EQ(objects[0].keys(), (Keys{"cmd", "ok", "path"}));
    EXPECT_TRUE(objects[0]["ok"].boolean);
    EXPECT_FALSE(objects[1]["ok"].boolean);
    EXPECT_TRUE(wbtest::xmllintAccepts(cli.folder() / "modules.xml"));
    const std::string xml = cli.folder().read("modules.xml");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the file begins with the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<Document>"), std::string::npos);
    EXPECT_NE(xml.find("id=\"Oscillator\""), std::string::npos);
    EXPECT_NE(xml.find("id=\"Container\""), std::string::npos);
}

TEST(DocumentVerbs, DumpErrors)
{
    CliRunner cli;
    const auto result = cli.run({"--dump", "x.json", "--new", "--dump", "no/such/folder/x.json"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    EXPECT_EQ(objects[0]["error"].text, "no document loaded");
    EXPECT_EQ(objects[2].keys(), (Keys{"cmd", "ok", "path", "error"}));
    EXPECT_EQ(objects[2]["path"].text, "no/such/folder/x.json");
    // The message names "no", the first folder missing on the way to the file, and not the whole
    // path of folders.
    EXPECT_EQ(objects[2]["error"].text,
              "cannot open output file \"no/such/folder/x.json\": the folder \"no\" does not exist");
    EXPECT_FALSE(std::filesystem::exists(cli.folder() / "x.json"));
}

TEST(DocumentVerbs, AnAbsoluteDocumentPathAloneOpensTheDocument)
{
    CliRunner cli;
    const std::string path = (cli.folder().path() / "abs.wirebench").string();
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "--save-as", path}).exitCode, 0);
    // The path starts with a slash and no option stands before it, yet it must be taken as a
    // document to load, which the first object confirms.
    const auto result = cli.run({path, "--dump", "d.json"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_EQ(objects[0]["cmd"].text, "load");
    EXPECT_TRUE(objects[0]["ok"].boolean);
    EXPECT_TRUE(objects[1]["ok"].boolean);
}

// A reference to no character would end the text it stands in: the document is refused with the
// reference named, and nothing that lost the rest of the value is saved.
TEST(DocumentVerbs, ADocumentWithAReferenceToNoCharacterIsRefused)
{
    CliRunner cli;
    cli.folder().write("d.wirebench", R"(<Document file_format="150000"><master_container type="Container" )"
                                      R"(handle="1"><modules><module type="Wave Recorder" handle="20"><plugs>)"
                                      R"(<plug default="kept&#0;lost.wav" idx="2"/></plugs></module></modules>)"
                                      R"(</master_container></Document>)");
    const auto result = cli.run({"--load", "d.wirebench", "--save-as", "e.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Can't open \"d.wirebench\": the character reference \"&#0;\" on line 1 stands for no "
                              "character XML allows.\n"),
              std::string::npos)
        << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_FALSE(objects[0]["ok"].boolean);
    // The save comes after a refused load, so it has no document to write and must fail as well,
    // without creating the file.
    EXPECT_FALSE(objects[1]["ok"].boolean);
    EXPECT_FALSE(std::filesystem::exists(cli.folder() / "e.wirebench"));
}
