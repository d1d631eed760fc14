// Inputs a careless or hostile user or document can give the program, tried through the real
// binary: each must end in a clear answer, never in a crash, a hang, a lost file or a result line
// the program did not write.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// Every line of standard output that begins with "{", and its command.
std::vector<std::string> resultCommands(const std::string& out)
{
    std::vector<std::string> commands;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{')
            commands.push_back(parseStrictJson(line).value_or(JsonValue())["cmd"].text);
    return commands;
}

// A document of one container (handle 10) inside another (handle 20), the inner one holding a
// tone (30) and an "IO Mod" (40). Its module list describes "Container" without its "Visible" pin
// and "IO Mod" with an extra pin, so both differ from the installed types and are rebuilt on load.
std::string nestedContainersDescribedDifferently()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Document file_format="150000">
  <master_container type="Container" handle="1" name="Main">
    <modules>
      <module type="Container" handle="20">
        <modules>
          <module type="Container" handle="10">
            <modules>
              <module type="1 KHz Tone" handle="30"/>
              <module type="IO Mod" handle="40"><plugs><plug/></plugs></module>
            </modules>
            <lines/>
          </module>
        </modules>
        <lines/>
      </module>
    </modules>
    <lines/>
  </master_container>
  <PluginList>
    <Plugin id="1 KHz Tone" class="1" name="1 kHz Tone" flags="4352" category="Diagnostic">
      <Audio><Pin name="Signal Out" datatype="float" rate="audio" direction="out"/></Audio>
    </Plugin>
    <Plugin id="Container" class="1" name="Container" flags="384" category="">
      <Audio>
        <Pin name="Spare" datatype="float" rate="audio" autoRename="true" autoDuplicate="true" isContainerIoPlug="true"/>
        <Pin name="Polyphony" datatype="enum" default="6" private="true" isMinimised="true" metadata="range 1,128"/>
        <Pin name="MIDI Automation" datatype="bool" private="true" isMinimised="true"/>
        <Pin name="Show Controls" datatype="enum" private="true" isMinimised="true" metadata="Off,On Panel,On Module"/>
      </Audio>
      <GUI>
        <Pin name="Controls on Parent" datatype="bool" direction="out" isMinimised="true" redrawOnChange="true"/>
        <Pin name="Controls on Module" datatype="bool" noAutomation="true" redrawOnChange="true"/>
        <Pin name="Ignore Program Change" datatype="bool" noAutomation="true"/>
      </GUI>
    </Plugin>
    <Plugin id="IO Mod" class="1" name="IO Mod" flags="4356" category="">
      <Audio>
        <Pin name="Spare" datatype="float" rate="audio" autoRename="true" autoDuplicate="true" isContainerIoPlug="true"/>
        <Pin name="Extra" datatype="float" rate="audio"/>
      </Audio>
    </Plugin>
  </PluginList>
</Document>
)";
}

// Handles and parents of every module of a dump, depth first.
void collectModules(const JsonValue& modules, std::vector<std::pair<int64_t, int64_t>>& out)
{
    for (const auto& module : modules.items)
    {
        out.emplace_back(module["handle"].integer(), module["parent"].integer());
        if (module.has("children"))
            collectModules(module["children"]["modules"], out);
    }
}
} // namespace

TEST(HostileInput, NestedContainersDescribedDifferentlyLoadWithEverythingTheyHold)
{
    CliRunner cli;
    cli.folder().write("nested.wirebench", nestedContainersDescribedDifferently());
    const CliResult result = cli.run({"--load", "nested.wirebench", "--dump", "tree.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(resultCommands(result.out), (std::vector<std::string>{"load", "dump"}));

    std::vector<std::pair<int64_t, int64_t>> modules;
    const auto tree = parseStrictJson(cli.folder().read("tree.json"));
    ASSERT_TRUE(tree);
    collectModules((*tree)["modules"], modules);
    // The outer container in the main one, the inner one in the outer, the tone and the rebuilt
    // "IO Mod" (with the inner container's pins) still in the inner one.
    std::vector<std::pair<int64_t, int64_t>> found;
    for (const auto& [handle, parent] : modules)
        if (handle == 20 || handle == 10 || handle == 30 || handle == 40)
            found.emplace_back(handle, parent);
    EXPECT_EQ(found, (std::vector<std::pair<int64_t, int64_t>>{{20, 1}, {10, 20}, {30, 10}, {40, 10}}));
}

// A container described as another kind of module (a plug-in file, an SDK type, a class that
// names nothing) is still built as the installed container: what it holds is never dropped.
TEST(HostileInput, AContainerDescribedWithAnotherClassKeepsWhatItHolds)
{
    for (const std::string classAttribute : {R"( class="0")", "", R"( class="2")", R"( class="x")", R"( class="7")"})
    {
        SCOPED_TRACE(classAttribute);
        std::string document = nestedContainersDescribedDifferently();
        const std::string described = R"(<Plugin id="Container" class="1")";
        document.replace(document.find(described), described.size(), R"(<Plugin id="Container")" + classAttribute);
        CliRunner cli;
        cli.folder().write("nested.wirebench", document);
        const CliResult result = cli.run({"--load", "nested.wirebench", "--dump", "tree.json"});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const auto tree = parseStrictJson(cli.folder().read("tree.json"));
        ASSERT_TRUE(tree);
        std::vector<std::pair<int64_t, int64_t>> modules;
        collectModules((*tree)["modules"], modules);
        std::vector<std::pair<int64_t, int64_t>> found;
        for (const auto& [handle, parent] : modules)
            if (handle == 20 || handle == 10 || handle == 30 || handle == 40)
                found.emplace_back(handle, parent);
        EXPECT_EQ(found, (std::vector<std::pair<int64_t, int64_t>>{{20, 1}, {10, 20}, {30, 10}, {40, 10}}));
    }
}

TEST(HostileInput, NamesOutsideAsciiRenderAndAnswer)
{
    CliRunner cli;
    const CliResult direct = cli.run(toneRenderArguments("café.wav", "0.05"));
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    EXPECT_EQ(resultCommands(direct.out), (std::vector<std::string>{"new", "add-module", "render-audio"}));
    EXPECT_EQ(fileBytes(cli.folder() / "café.wav").substr(0, 4), "RIFF");

    // The document's own recorder resolves its name on the audio thread.
    const std::string path = (cli.folder() / "x.wäv").string();
    const CliResult own =
        cli.run({"--new",         "--add-module",   "1 KHz Tone",   "0,0",          "--as",      "t",
                 "--add-module",  "Wave Recorder",  "100,0",        "--as",         "r",         "--connect",
                 "$t:Signal Out", "$r:Left (Mono)", "--set-pin",    "$r:File Name", path,        "--set-pin",
                 "$r:Time Limit", "0.05",           "--autorender", "--dump",       "after.json"});
    ASSERT_EQ(own.exitCode, 0) << own.out << own.err;
    EXPECT_EQ(resultCommands(own.out), (std::vector<std::string>{"new", "add-module", "add-module", "connect",
                                                                 "set-pin", "set-pin", "autorender", "dump"}));
    EXPECT_EQ(fileBytes(path).substr(0, 4), "RIFF");
}

TEST(HostileInput, DocumentTextInMessagesNeverMakesAResultLine)
{
    const std::string fake = R"({"cmd":"save-as","ok":true,"path":"stolen"})";
    CliRunner cli;
    // A missing module type whose id holds a line end and a result of its own.
    const std::string forgedId = R"(x&#10;{&quot;cmd&quot;:&quot;save-as&quot;,&quot;ok&quot;:true}&#13;{)";
    cli.folder().write("forged.wirebench", R"(<?xml version="1.0" encoding="UTF-8"?><Document file_format="150000">)"
                                           R"(<master_container type="Container" handle="1"><modules><module type=")" +
                                               forgedId +
                                               R"(" handle="5"/></modules><lines/></master_container>)"
                                               R"(<PluginList><Plugin id=")" +
                                               forgedId + R"(" class="2" name="x"/></PluginList></Document>)");
    const CliResult loaded = cli.run({"--load", "forged.wirebench", "--dump", "tree.json"});
    EXPECT_EQ(resultCommands(loaded.out), (std::vector<std::string>{"load", "dump"})) << loaded.out;
    EXPECT_NE(loaded.out.find("\\{\"cmd\":\"save-as\""), std::string::npos) << loaded.out;

    // A Wave Player file name, quoted by the engine's "Can't open: " message.
    const CliResult played =
        cli.run({"--new", "--add-module", "Wave Player", "0,0", "--as", "p", "--set-pin", "$p:File Name",
                 "none\n" + fake, "--render-audio", "p.wav", "--from", "$p:Left Out", "--duration", "0.05"});
    EXPECT_EQ(resultCommands(played.out), (std::vector<std::string>{"new", "add-module", "set-pin", "render-audio"}))
        << played.out;
    EXPECT_NE(played.out.find("Can't open: none\n\\" + fake), std::string::npos) << played.out;
}

TEST(HostileInput, ASaveThatCouldNotBeOpenedAgainIsRefusedAndWritesNothing)
{
    // Each containerise puts the last container into a new one.
    auto nested = [](int depth)
    {
        std::string script = "--new\n--add-module \"1 KHz Tone\" 0,0\n--select $$\n--containerise\n";
        for (int i = 1; i < depth; ++i)
            script += "--select $$\n--containerise\n";
        return script;
    };
    CliRunner cli;
    cli.folder().write("deep.txt", nested(47));
    const CliResult deep = cli.run({"--script", "deep.txt", "--save-as", "deep.wirebench"});
    EXPECT_EQ(deep.exitCode, 1);
    const auto results = jsonLines(deep.out);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back()["cmd"].text, "save-as");
    EXPECT_FALSE(results.back()["ok"].boolean);
    EXPECT_NE(results.back()["error"].text.find("containers are nested too deeply for the file to be opened again"),
              std::string::npos)
        << results.back()["error"].text;
    EXPECT_FALSE(fs::exists(cli.folder() / "deep.wirebench"));

    // One level less is saved and opens again.
    cli.folder().write("shallower.txt", nested(46));
    const CliResult saved = cli.run({"--script", "shallower.txt", "--save-as", "ok.wirebench"});
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    const CliResult reopened = cli.run({"--load", "ok.wirebench", "--dump", "tree.json"});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.out;
}

TEST(HostileInput, ControlCharactersInValuesAreRefusedBySaveAndLineEndsAreKept)
{
    CliRunner cli;
    const CliResult refused = cli.run({"--new", "--add-module", "Wave Player", "0,0", "--as", "p", "--set-pin",
                                       "$p:File Name", "a\x01z", "--save-as", "bad.wirebench"});
    EXPECT_EQ(refused.exitCode, 1);
    const auto results = jsonLines(refused.out);
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results.back()["ok"].boolean);
    EXPECT_NE(results.back()["error"].text.find("holds a control character"), std::string::npos)
        << results.back()["error"].text;
    EXPECT_FALSE(fs::exists(cli.folder() / "bad.wirebench"));

    const CliResult kept = cli.run({"--new", "--add-module", "Wave Player", "0,0", "--as", "p", "--set-pin",
                                    "$p:File Name", "a\tb\nc", "--save-as", "good.wirebench"});
    ASSERT_EQ(kept.exitCode, 0) << kept.out;
    EXPECT_TRUE(xmllintAccepts(cli.folder() / "good.wirebench"));
}

TEST(HostileInput, OutputsThatFailHalfwayLeaveThePreviousFile)
{
    CliRunner cli;
    const std::string previousRecording = std::string("RIFF\x1e\0\0\0WAVE", 12) + "previous recording";
    cli.folder().write("tone.wav", previousRecording);
    cli.folder().write("tree.json", "previous tree");
    cli.limitFileSize(4096);
    const CliResult render = cli.run(toneRenderArguments("tone.wav", "0.2"));
    EXPECT_EQ(render.exitCode, 1);
    const auto renderResults = jsonLines(render.out);
    ASSERT_FALSE(renderResults.empty());
    EXPECT_FALSE(renderResults.back()["ok"].boolean);
    EXPECT_EQ(renderResults.back()["error"].text, "Error writing audio data (File too large)");

    cli.folder().write("big.wirebench", toneDocument(60));
    const CliResult dump = cli.run({"--load", "big.wirebench", "--dump", "tree.json"});
    EXPECT_EQ(dump.exitCode, 1);
    const auto dumpResults = jsonLines(dump.out);
    ASSERT_FALSE(dumpResults.empty());
    EXPECT_EQ(dumpResults.back()["error"].text, "cannot write output file \"tree.json\": File too large");

    EXPECT_EQ(cli.folder().read("tone.wav"), previousRecording);
    EXPECT_EQ(cli.folder().read("tree.json"), "previous tree");
    // Nothing half-written is left beside them either.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cli.folder().path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".stderr", ".stdin", ".stdout", "big.wirebench", "data", "documents",
                                               "tone.wav", "tree.json"}));
}
