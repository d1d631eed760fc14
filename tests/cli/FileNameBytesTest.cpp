// File names are bytes: every file verb writes or reads a file under exactly the name it was given,
// or refuses the name with the reason; none of them writes a file under another name. The folders
// the program keeps its files in are checked the same way before anything runs.

#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace filenamebytes
{
// U+FFFD in UTF-8, the character a lossy conversion puts in place of bytes it can't decode.
// Finding it in a name on disk shows that a name was converted instead of kept or refused.
const std::string replacement = "\xEF\xBF\xBD";

// Looks at the last component of each entry below the folder, as bytes, so the folder's own path
// never counts as a match.
bool anyNameHolds(const fs::path& folder, const std::string& part)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(part) != std::string::npos)
            return true;
    return false;
}

// The environment with each "NAME=value" of `set` in place of the variable of that name.
std::vector<std::string> withVariables(std::vector<std::string> environment, const std::vector<std::string>& set)
{
    // The name is compared with its "=", so that setting "HOME=" leaves a variable such as
    // "HOME_X=" alone. Each entry must hold a "=": without one, npos + 1 is 0, the name is empty,
    // and every variable would match and be erased. "NAME=" with nothing after it leaves the
    // variable set but empty.
    for (const auto& entry : set)
    {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(entry);
    }
    return environment;
}
} // namespace filenamebytes

using namespace filenamebytes;

// Each case takes two runs in a fresh folder: the first writes a file with each writing verb, the
// second reads the document and a script back under the same stem. The set of names expected in
// the folder grows along the way and is compared as a whole at the end.
TEST(FileNameBytes, EveryFileVerbKeepsTheNameItWasGivenOrRefusesIt)
{
    struct Case
    {
        const char* what;
        std::string stem;
        bool usable;
    };
    // In the Latin-1 case, \xE4 would begin a three-byte UTF-8 sequence, but a "." follows it in
    // every name, so the name is invalid. U+FFFD itself is valid UTF-8 and must be accepted: its
    // presence in a name doesn't prove a failed conversion. A line break is valid in a file name
    // too.
    const Case cases[] = {
        {"non-ASCII UTF-8", "\xC3\xA9t\xC3\xA9 \xE2\x99\xAB", true},
        {"Latin-1 bytes", "a\xE4", false},
        {"U+FFFD itself", "r" + replacement, true},
        {"a line break", "l\nb", true},
    };
    const std::vector<std::string> written = {".wirebench", ".json", ".xml", ".png", ".wav"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wbtest::CliRunner cli;
        const std::string& n = c.stem;
        // Taken before the first run, so that whatever the runner has already made in the folder
        // is not counted as a stray file.
        std::set<std::string> expected = wbtest::namesIn(cli.folder().path());
        expected.insert({".stdin", ".stdout", ".stderr", n + ".txt"});
        // The script has to be there for both kinds of case: a usable name runs its "--new", an
        // unusable one must be refused although the file exists.
        cli.folder().write(n + ".txt", "--new\n");
        if (!c.usable)
        {
            // There to be opened: a refusal is not a missing file.
            cli.folder().write(n + ".wirebench", wbtest::toneDocument(1));
            expected.insert(n + ".wirebench");
        }

        // The order of the verbs fixes the indices used below: new is 0, add-module 1, then
        // save-as, dump, list-modules, screenshot and render-audio are 2 to 6.
        const auto first = cli.run({"--new",          "--add-module",
                                    "1 KHz Tone",     "0,0",
                                    "--as",           "t",
                                    "--save-as",      n + ".wirebench",
                                    "--dump",         n + ".json",
                                    "--list-modules", n + ".xml",
                                    "--screenshot",   n + ".png",
                                    "--render-audio", n + ".wav",
                                    "--from",         "$t:Signal Out",
                                    "--duration",     "0.01"});
        const auto second = cli.run({"--load", n + ".wirebench", "--script", n + ".txt"});
        // The second run's results follow the first's, so its load is at index 7 in either kind of
        // case.
        std::vector<wbtest::JsonValue> results = wbtest::jsonLines(first.out);
        for (const auto& result : wbtest::jsonLines(second.out))
            results.push_back(result);

        if (c.usable)
        {
            EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
            EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
            // new, add-module, five files written; load, the script's own new, script.
            ASSERT_EQ(results.size(), 10u) << first.out << second.out;
            for (const auto& result : results)
                EXPECT_TRUE(result["ok"].boolean) << result["cmd"].text;
            // The path has to come back from the JSON byte for byte, the line break included, from
            // a writing verb, from the load and from the script.
            EXPECT_EQ(results[2]["path"].text, n + ".wirebench");
            EXPECT_EQ(results[7]["path"].text, n + ".wirebench");
            EXPECT_EQ(results[9]["path"].text, n + ".txt");
            for (const auto& suffix : written)
                expected.insert(n + suffix);
        }
        else
        {
            // The refused verbs don't stop the run: new and add-module still answer, then each of
            // the five writing verbs with its own refusal. That makes seven results, and the load
            // and the script bring them to nine.
            EXPECT_EQ(first.exitCode, 1);
            EXPECT_EQ(second.exitCode, 1);
            // The refused script runs nothing of its own.
            ASSERT_EQ(results.size(), 9u) << first.out << second.out;
            const std::pair<std::size_t, std::string> refused[] = {
                {2, ".wirebench"}, {3, ".json"}, {4, ".xml"}, {5, ".png"}, {6, ".wav"}, {7, ".wirebench"}, {8, ".txt"},
            };
            for (const auto& [index, suffix] : refused)
            {
                SCOPED_TRACE(results[index]["cmd"].text);
                EXPECT_FALSE(results[index]["ok"].boolean);
                // The message shows the bad byte as the four characters \xE4, so the error itself
                // stays valid text. The stem is spelled out here, so another unusable case would
                // need its own expected text.
                EXPECT_EQ(results[index]["error"].text, "the file name \"a\\xE4" + suffix + "\" is not valid UTF-8");
            }
        }
        // Comparing the whole set catches a file that is missing as well as one written under any
        // other name.
        EXPECT_EQ(wbtest::namesIn(cli.folder().path()), expected);
        // The U+FFFD case is left out, since its own files rightly hold that character.
        if (n.find(replacement) == std::string::npos)
        {
            EXPECT_FALSE(anyNameHolds(cli.folder().path(), replacement));
        }
    }
}

// The names come from a script because a program's arguments end at their first NUL, so a command
// line can't carry one.
TEST(FileNameBytes, ANameHoldingANulFromAScriptIsRefusedNotCut)
{
    wbtest::CliRunner cli;
    const std::set<std::string> before = wbtest::namesIn(cli.folder().path());
    std::string script = "--new --add-module \"1 KHz Tone\" 0,0 --as t";
    const std::vector<std::pair<std::string, std::string>> verbs = {
        {"--save-as", ".wirebench"}, {"--dump", ".json"},        {"--list-modules", ".xml"},
        {"--screenshot", ".png"},    {"--render-audio", ".wav"},
    };
    // The NUL is added as a one-character std::string: as part of a C string literal it would end
    // the text there. Each name becomes "a", NUL, "b" and the suffix, so a program that cut it
    // would write a file called just "a".
    for (const auto& [verb, suffix] : verbs)
        script += " " + verb + " \"a" + std::string(1, '\0') + "b" + suffix + "\"";
    // These options belong to --render-audio, which therefore has to stay last in the list of
    // verbs.
    script += " --from \"$t:Signal Out\" --duration 0.01\n";
    cli.folder().write("nul.txt", script);

    const auto result = cli.run({"--script", "nul.txt"});
    EXPECT_EQ(result.exitCode, 1);
    // Counts the refusals by their text, so results without that error, such as those of new and
    // add-module, don't matter. One is expected for each verb in the list.
    int refused = 0;
    for (const auto& line : wbtest::jsonLines(result.out))
        if (line.has("error") &&
            line["error"].text == "the file name holds a NUL character, which no file name can hold")
            ++refused;
    EXPECT_EQ(refused, static_cast<int>(verbs.size())) << result.out;
    // Only the script and the runner's own stream files may be new: a file called "a" would show
    // up here.
    std::set<std::string> expected = before;
    expected.insert({".stdin", ".stdout", ".stderr", "nul.txt"});
    EXPECT_EQ(wbtest::namesIn(cli.folder().path()), expected);
}

// The file names are plain ASCII here; only the working folder holds the bad byte. So a verb fails
// only if it builds a full path from that folder.
TEST(FileNameBytes, AVerbThatCompletesARelativeNameFromAWorkingFolderThatIsNotUtf8RefusesIt)
{
    wbtest::TempFolder temp;
    const fs::path here = temp / "w\xE4";
    fs::create_directories(here);
    // The renderer and the recorder take a relative name from the working folder; saving and dumping
    // hand the relative name to the file system as it is.
    const auto result = wbtest::runProcess(
        {"sh", "-c",
         "cd \"$1\" && exec \"$0\" --new --add-module '1 KHz Tone' 0,0 --as t --save-as s.wirebench --dump d.json "
         "--screenshot p.png --render-audio r.wav --from '$t:Signal Out' --duration 0.01",
         WB_CLI_BINARY, here.string()},
        wbtest::sandboxEnvironment(temp.path()));
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const auto results = wbtest::jsonLines(result.out);
    // new, add-module, save-as and dump, then screenshot and render-audio at 4 and 5, the two that
    // must refuse.
    ASSERT_EQ(results.size(), 6u) << result.out;
    EXPECT_TRUE(results[2]["ok"].boolean);
    EXPECT_TRUE(results[3]["ok"].boolean);
    for (const std::size_t i : {4u, 5u})
    {
        SCOPED_TRACE(results[i]["cmd"].text);
        EXPECT_FALSE(results[i]["ok"].boolean);
        EXPECT_EQ(results[i]["error"].text, "the working folder \"" + temp.path().string() +
                                                "/w\\xE4\" is not valid UTF-8, so a name relative to it cannot be "
                                                "kept; give the file's full path");
    }
    // The folder holds the two files written under relative names, and nothing from the screenshot
    // or the recording.
    EXPECT_EQ(wbtest::namesIn(here), (std::set<std::string>{"s.wirebench", "d.json"}));
    EXPECT_FALSE(anyNameHolds(temp.path(), replacement));
}

// Each case gives the program one folder with a bad name, through the environment or an option,
// along with verbs that would otherwise save a document. The run must end with the reason on the
// error stream, no result on the output and an untouched folder.
TEST(FileNameBytes, AFolderOfTheProgramWhoseNameIsNotUtf8StopsTheRunBeforeAnythingIsMade)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> environment; // "=" + the folder name is added
        std::vector<std::string> arguments;
        const char* named;
        std::string name = "f\xE4"; // ending in a Latin-1 byte
        std::string shown = "f\\xE4";
    };
    // A name with a line break is shown on the line of the error: it never begins a line, which a
    // reader could take for a result.
    const std::string lineBreak = "d\xFF\n{\"cmd\":\"fake\",\"ok\":true}";
    // In a raw string the backslashes stay as typed: \xFF and \n are visible characters here,
    // while in the name above they are one byte each.
    const std::string lineBreakShown = R"(d\xFF\n{"cmd":"fake","ok":true})";
    // Cases that give no name and shown text use the defaults of the struct. The line break is
    // tried once through a variable and once through an option.
    const Case cases[] = {
        {"data folder", {"WIREBENCH_DATA_DIR"}, {}, "the application-data folder"},
        {"XDG data folder", {"XDG_DATA_HOME", "WIREBENCH_DATA_DIR="}, {}, "the application-data folder"},
        {"documents folder", {"WIREBENCH_DOCUMENTS_DIR"}, {}, "the documents folder"},
        {"home folder", {"HOME", "WIREBENCH_DOCUMENTS_DIR=", "XDG_DOCUMENTS_DIR="}, {}, "the documents folder"},
        {"VST3 folder", {"WIREBENCH_VST3_DIR"}, {}, "the VST3 folder"},
        {"samples folder", {}, {"--samplesfolder"}, "--samplesfolder: the folder name"},
        {"factory modules folder", {}, {"--factorywbmsfolder"}, "--factorywbmsfolder: the folder name"},
        {"presets folder", {}, {"--autosavepresets"}, "--autosavepresets: the folder name"},
        {"data folder with a line break",
         {"WIREBENCH_DATA_DIR"},
         {},
         "the application-data folder",
         lineBreak,
         lineBreakShown},
        {"samples folder with a line break",
         {},
         {"--samplesfolder"},
         "--samplesfolder: the folder name",
         lineBreak,
         lineBreakShown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wbtest::TempFolder temp;
        const std::string folder = (temp / c.name).string();
        std::vector<std::string> set;
        // Only the first variable gets the folder; the others are used as they stand and must
        // bring their own "=". The XDG case sets XDG_DATA_HOME to the bad folder and
        // WIREBENCH_DATA_DIR to nothing, so that the folder comes from the first.
        for (std::size_t i = 0; i < c.environment.size(); ++i)
            set.push_back(i == 0 ? c.environment[i] + "=" + folder : c.environment[i]);
        const auto environment = withVariables(wbtest::sandboxEnvironment(temp.path()), set);
        std::vector<std::string> arguments = {WB_CLI_BINARY};
        for (const auto& option : c.arguments)
            arguments.insert(arguments.end(), {option, folder});
        // The document's own path is full and plain ASCII below the temporary folder, so the save
        // gives no reason of its own to refuse.
        arguments.insert(arguments.end(), {"--new", "--save-as", (temp / "x.wirebench").string()});

        const auto result = wbtest::runProcess(arguments, environment);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("is not valid UTF-8"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Nothing was run."), std::string::npos) << result.err;
        // With the line break written out raw, the second half of the name would start a line with
        // "{" and look like a result.
        EXPECT_EQ(result.err.find("\n{"), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find('{'), std::string::npos) << result.out;
        // No folder under that name, nor under another, and no document.
        EXPECT_EQ(wbtest::namesIn(temp.path()), std::set<std::string>{});
    }
}

// The bad byte is in the path of the program file itself, while the document's name is fine.
TEST(FileNameBytes, AProgramInAFolderWhoseNameIsNotUtf8StopsWithTheReason)
{
    wbtest::CliRunner cli;
    const fs::path folder = cli.folder() / "p\xE4";
    fs::create_directories(folder);
    // The kernel names the program by the folder it was started from: a link to the built one will do.
    std::error_code linkError;
    // A hard link, since a symbolic one would be resolved: /proc/self/exe would then name the
    // built program's own folder. Hard links can't cross file systems, so a copy stands in when
    // linking fails.
    fs::create_hard_link(WB_CLI_BINARY, folder / "WirebenchCL", linkError);
    if (linkError)
        fs::copy_file(WB_CLI_BINARY, folder / "WirebenchCL");
    cli.useBinary(folder / "WirebenchCL");
    const auto result = cli.run({"--new", "--save-as", "x.wirebench"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The parent folder is expected as it is and only the last folder's byte in its escaped form,
    // \xE4.
    EXPECT_NE(result.err.find("the program file \"" + folder.parent_path().string() +
                              "/p\\xE4/WirebenchCL\" (from /proc/self/exe) is not valid UTF-8"),
              std::string::npos)
        << result.err;
    // The reason has to stop the run before its verbs, so no document may appear, nor any name
    // with a replaced byte.
    EXPECT_FALSE(fs::exists(cli.folder() / "x.wirebench"));
    EXPECT_FALSE(anyNameHolds(cli.folder().path(), replacement));
}
