// The executor's frame: dispatch by exact name, and failures that set the
// failed flag whether or not JSON is printed.

#include "cli/VerbExecutor.h"
#include "app/WirebenchApp.h"
#include "cli/RunContext.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
struct Session
{
    explicit Session(bool jsonMode) { options.jsonMode = jsonMode; }
    std::ostringstream json;
    std::ostringstream log;
    CommandLineOptions options;
    WirebenchApp application;
};
} // namespace

TEST(VerbExecutor, AnUnknownVerbIsAnErrorObject)
{
    Session run(true);
    RunContext context(run.json, run.log, run.options);
    const char* names[] = {"frobnicate", "Load", "add-module ", ""};
    std::string expected;
    for (const char* name : names)
    {
        EXPECT_FALSE(executeVerb(run.application, VerbRecord{name, {"x"}, {}}, context)) << name;
        expected += "{\"cmd\":\"" + std::string(name) + "\",\"ok\":false,\"error\":\"unknown verb\"}\n";
    }
    EXPECT_EQ(run.json.str(), expected);
    EXPECT_TRUE(context.failed);
    EXPECT_EQ(run.log.str(), "");
}

TEST(VerbExecutor, FailuresSetTheFlagAndShowAlsoWithoutJson)
{
    Session run(false);
    RunContext context(run.json, run.log, run.options);
    EXPECT_TRUE(executeVerb(run.application, VerbRecord{"deselect-all", {}, {}}, context));
    EXPECT_FALSE(context.failed);
    EXPECT_EQ(run.json.str(), "");
    EXPECT_FALSE(executeVerb(run.application, VerbRecord{"add-module", {"Oscillator"}, {}}, context));
    EXPECT_TRUE(context.failed);
    // A failure is never silent: without lines of its own, the verb prints its object.
    EXPECT_EQ(run.json.str(), "{\"cmd\":\"add-module\",\"ok\":false,\"error\":\"usage: add-module <id> <x,y>\"}\n");
    // "load" tells its outcome in its own lines.
    run.json.str("");
    EXPECT_FALSE(executeVerb(run.application, VerbRecord{"load", {"missing.wirebench"}, {}}, context));
    EXPECT_EQ(run.json.str(), "");

    // "script" without a path, and "select" without a handle, say what is missing.
    Session json(true);
    RunContext jsonContext(json.json, json.log, json.options);
    executeVerb(json.application, VerbRecord{"script", {}, {}}, jsonContext);
    executeVerb(json.application, VerbRecord{"select", {}, {}}, jsonContext);
    executeVerb(json.application, VerbRecord{"export-plugin", {}, {}}, jsonContext);
    EXPECT_EQ(json.json.str(), "{\"cmd\":\"script\",\"ok\":false,\"error\":\"missing path\"}\n"
                               "{\"cmd\":\"select\",\"ok\":false,\"error\":\"missing handle\"}\n"
                               "{\"cmd\":\"export-plugin\",\"ok\":false,\"error\":\"missing type\"}\n");
}

// A script that runs itself twice on every level stays under the depth limit for 2^32 runs; the
// cap on the verbs a run takes from scripts ends it, said once, every running script failing.
TEST(VerbExecutor, ScriptsThatMultiplyThemselvesStopAtTheVerbLimit)
{
    wbtest::TempFolder folder;
    const std::string script = (folder / "twice.txt").string();
    folder.write("twice.txt", "--script " + script + "\n--script " + script + "\n");
    Session run(true);
    RunContext context(run.json, run.log, run.options);
    context.scriptVerbLimit = 1000;
    EXPECT_FALSE(executeVerb(run.application, VerbRecord{"script", {script}, {}}, context));
    EXPECT_TRUE(context.failed);

    std::istringstream lines(run.json.str());
    int limitErrors = 0;
    int results = 0;
    for (std::string line; std::getline(lines, line); ++results)
        limitErrors += line == R"({"cmd":"script","ok":false,"error":"scripts ran more than 1000 verbs in this run"})";
    EXPECT_EQ(limitErrors, 1);
    // 1000 verbs ran, each with its result, plus the one refused and the outermost script's own.
    EXPECT_EQ(results, 1000 + 1 + 1);
    EXPECT_EQ(context.scriptDepth, 0);
}
