// Runs whose verbs print no JSON results still show every outcome: load, screenshot and autorender
// in their own lines, every other verb, and every failure without lines of its own, as its object.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace wbtest;

TEST(TextModeResults, AScreenshotWithoutADocumentSaysSo)
{
    CliRunner cli;
    const CliResult result = cli.run({"--screenshot", "x.png"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("screenshot: no project loaded\nScreenshot failed.\n"), std::string::npos) << result.err;
    EXPECT_TRUE(jsonLines(result.out).empty()) << result.out;
    EXPECT_FALSE(std::filesystem::exists(cli.folder() / "x.png"));
}

TEST(TextModeResults, ExportsPrintTheirObjectWithOrWithoutADocument)
{
    CliRunner cli;
    const struct
    {
        const char* option;
        int64_t type;
    } cases[] = {{"--autosavevst3", 3}, {"--autosavejuce", 4}, {"--upgrade", 5}};
    for (const auto& c : cases)
    {
        const CliResult result = cli.run({c.option});
        EXPECT_EQ(result.exitCode, 1) << c.option;
        const std::vector<JsonValue> lines = jsonLines(result.out);
        ASSERT_EQ(lines.size(), 1u) << c.option << result.out;
        EXPECT_EQ(lines[0]["cmd"].text, "export-plugin");
        EXPECT_FALSE(lines[0]["ok"].boolean);
        EXPECT_EQ(lines[0]["type"].integer(), c.type);
    }

    ASSERT_EQ(cli.run({"--new", "--save-as", "d.wirebench"}).exitCode, 0);
    const CliResult upgraded = cli.run({"d.wirebench", "--upgrade"});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.out << upgraded.err;
    const std::vector<JsonValue> lines = jsonLines(upgraded.out);
    ASSERT_EQ(lines.size(), 1u) << upgraded.out;
    EXPECT_TRUE(lines[0]["ok"].boolean);
    EXPECT_NE(upgraded.out.find("Loading file: done."), std::string::npos) << upgraded.out;
}

TEST(TextModeResults, AFailedAutorenderPrintsItsObject)
{
    CliRunner cli;
    const CliResult result = cli.run({"--autorender", "--rate", "5"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_EQ(lines[0]["cmd"].text, "autorender");
    EXPECT_EQ(lines[0]["error"].text, "sample rate must be between 8000 and 768000 Hz");
}

// Only results begin a line with "{": a file name with a line break in it, in a run that prints
// no results, is written escaped on the line that names it (the arguments, the progress of the load).
// So are the C1 controls, which some terminals take as a line break (U+0085) or a command (U+009B).
TEST(TextModeResults, ANameWithALineBreakBeginsNoLineOfItsOwn)
{
    CliRunner cli;
    const std::string name = "y\n{\"cmd\":\"fake\",\"ok\":true}\t\xC2\x85\xC2\x9B.wirebench";
    const CliResult result = cli.run({"--load", name});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(jsonLines(result.out).empty()) << result.out;
    const std::string shown = R"(y\n{"cmd":"fake","ok":true}\t\x85\x9b.wirebench)";
    EXPECT_NE(result.out.find("\nLoading file: " + shown + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" --load " + shown + " \n"), std::string::npos) << result.out;
}

TEST(TextModeResults, APictureNamedWithALineBreakBeginsNoLineOfItsOwn)
{
    CliRunner cli;
    cli.folder().write("d.wirebench", R"(<Document file_format="150000"><master_container type="Container" )"
                                      R"(handle="1"><modules><module type="Oscillator" handle="10"/></modules>)"
                                      R"(</master_container></Document>)");
    const std::string name = "p\n{\"cmd\":\"fake\",\"ok\":true}.png";
    const CliResult result = cli.run({"--load", "d.wirebench", "--screenshot", name});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(jsonLines(result.out).empty()) << result.out;
    EXPECT_NE(result.out.find(R"(PNG (1x DPI) to p\n{"cmd":"fake","ok":true}.png)"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(cli.folder().path() / name));
}

TEST(TextModeResults, AModuleFolderNamedWithALineBreakBeginsNoLineOfItsOwn)
{
    CliRunner cli;
    const std::string folder = (cli.folder().path() / "f\n{\"cmd\":\"fake\",\"ok\":true}").string();
    std::filesystem::create_directories(folder);
    // The first start scans the module folders and names them.
    const CliResult result = cli.run({"--factorywbmsfolder", folder, "--new"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto results = jsonLines(result.out);
    ASSERT_EQ(results.size(), 1u) << result.out;
    EXPECT_EQ(results[0]["cmd"].text, "new");
    EXPECT_NE(result.out.find(R"(Scanning for factory WBMs in: )" + cli.folder().path().string() +
                              R"(/f\n{"cmd":"fake","ok":true})"),
              std::string::npos)
        << result.out;
}
