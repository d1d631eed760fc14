// The editing verbs through the real program: pins by name and index, the
// messages of bad references, selection, deletion wherever the object lives,
// and grouping into a container.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using wbtest::CliRunner;
using wbtest::JsonValue;

namespace
{
const JsonValue* findModule(const JsonValue& dump, int64_t handle)
{
    for (const auto& module : dump["modules"].items)
    {
        if (module["handle"].integer() == handle)
            return &module;
    }
    return nullptr;
}
} // namespace

TEST(EditingVerbs, PinsByNameInAnyCaseOrByIndex)
{
    CliRunner cli;
    const auto result =
        cli.run({"--new",      "--add-module", "Oscillator", "--as",      "osc",       "--set-pin", "$osc:PULSE width",
                 "7.5",        "--set-pin",    "$osc:99",    "1",         "--set-pin", "$osc:Nope", "1",
                 "--set-pin",  "$gone:0",      "1",          "--set-pin", "$osc:-1",   "1",         "--save-as",
                 "p.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 8u) << result.out;
    const int64_t osc = objects[1]["handle"].integer();
    EXPECT_EQ(objects[2].keys(), (std::vector<std::string>{"cmd", "ok", "handle", "pin", "value"}));
    EXPECT_EQ(objects[2]["handle"].integer(), osc);
    EXPECT_EQ(objects[2]["pin"].integer(), 1);
    EXPECT_EQ(objects[2]["value"].text, "7.5");
    const char* errors[] = {"pin index out of range", "pin not found",
                            "expected <H>:<pin> (try integer index or pin name)", "pin index out of range"};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(objects[3 + i]["ok"].boolean);
        EXPECT_EQ(objects[3 + i]["error"].text, errors[i]) << i;
    }
    EXPECT_TRUE(objects[7]["ok"].boolean);
    // The value reached the document: it is saved with the pin.
    EXPECT_NE(cli.folder().read("p.wirebench").find("7.5"), std::string::npos);
}

TEST(EditingVerbs, ConnectReportsWhichPartOfTheReferenceIsWrong)
{
    CliRunner cli;
    const std::string expectedForm = "expected <H>:<pin> <H>:<pin> (H is a literal integer or $alias; pin is an index "
                                     "or name; quote pin names with spaces, e.g. \"$osc:Audio Out\")";
    const auto result = cli.run({"--new",        "--add-module", "Oscillator",    "--as",      "a",
                                 "--add-module", "Oscillator",   "--as",          "b",         "--connect",
                                 "$a",           "$b:0",         "--connect",     "$a:0",      "$nobody:0",
                                 "--connect",    "$a:Audio Out", "12345:0",       "--connect", "$a:Volume",
                                 "$b:0",         "--connect",    "$a:3",          "$b:Volume", "--connect",
                                 "$a:Pitch",     "$b:Pitch",     "--patch-cable", "$a:3",      "$b:3",
                                 "--connect",    "$a:3",         "$b:99"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 11u) << result.out;
    const char* errors[] = {expectedForm.c_str(), expectedForm.c_str(), "from/to handle did not resolve to a module",
                            "from-pin not found (try integer index or exact pin name)",
                            "to-pin not found (try integer index or exact pin name)"};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(objects[3 + i]["cmd"].text, "connect");
        EXPECT_EQ(objects[3 + i]["error"].text, errors[i]) << i;
    }
    // Refused by the document: the verb's own object with both ends.
    const int64_t a = objects[1]["handle"].integer();
    const int64_t b = objects[2]["handle"].integer();
    const char* refused[] = {"connect", "patch-cable", "connect"};
    // Both inputs; two outputs; a pin the module does not have.
    const int toPins[] = {0, 3, 99};
    const int fromPins[] = {0, 3, 3};
    const char* reasons[] = {
        "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs",
        "from: module has no panel view", "to: the module has no pin 99"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& object = objects[8 + i];
        EXPECT_EQ(object.keys(), (std::vector<std::string>{"cmd", "ok", "from", "to", "error"}));
        EXPECT_EQ(object["error"].text, reasons[i]) << i;
        EXPECT_EQ(object["cmd"].text, refused[i]);
        EXPECT_FALSE(object["ok"].boolean);
        EXPECT_EQ(object["from"][0].integer(), a);
        EXPECT_EQ(object["from"][1].integer(), fromPins[i]);
        EXPECT_EQ(object["to"][0].integer(), b);
        EXPECT_EQ(object["to"][1].integer(), toPins[i]);
    }
}

TEST(EditingVerbs, SelectAddsToTheSelectionAndDeselectAllClearsIt)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "--add-module", "Oscillator", "--dump",
                                 "one.json", "--select", "$1", "--dump", "both.json", "--deselect-all", "--dump",
                                 "none.json", "--select", "$nobody", "--select", "77"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 10u) << result.out;
    const int64_t first = objects[1]["handle"].integer();
    const int64_t second = objects[2]["handle"].integer();
    const auto selected = [&](const std::string& file, int64_t handle)
    {
        const JsonValue dump = wbtest::readJsonFile(cli.folder() / file);
        const JsonValue* module = findModule(dump, handle);
        return module && (*module)["selected"].boolean;
    };
    // A new module is selected alone.
    EXPECT_FALSE(selected("one.json", first));
    EXPECT_TRUE(selected("one.json", second));
    EXPECT_TRUE(selected("both.json", first));
    EXPECT_TRUE(selected("both.json", second));
    EXPECT_FALSE(selected("none.json", first));
    EXPECT_FALSE(selected("none.json", second));
    EXPECT_EQ(objects[8]["error"].text, "bad handle (literal or $alias)");
    EXPECT_EQ(objects[9]["error"].text, "handle not found");
}

TEST(EditingVerbs, DeleteTakesTheObjectFromTheContainerThatHoldsIt)
{
    CliRunner cli;
    const auto result = cli.run({"--new",        "--add-module",   "Oscillator", "--as",      "inner",
                                 "--add-module", "Oscillator",     "--as",       "kept",      "--add-module",
                                 "Oscillator",   "--as",           "outer",      "--connect", "$inner:Audio Out",
                                 "$kept:Pitch",  "--deselect-all", "--select",   "$inner",    "--select",
                                 "$kept",        "--containerise", "--as",       "box",       "--delete",
                                 "$inner",       "--delete",       "$outer",     "--dump",    "after.json",
                                 "--save-as",    "d.wirebench"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 13u) << result.out;
    const int64_t inner = objects[1]["handle"].integer();
    const int64_t kept = objects[2]["handle"].integer();
    const int64_t outer = objects[3]["handle"].integer();
    const auto& containerise = objects[8];
    EXPECT_EQ(containerise.keys(), (std::vector<std::string>{"cmd", "ok", "handle", "as"}));
    EXPECT_EQ(containerise["as"].text, "box");
    const int64_t box = containerise["handle"].integer();
    EXPECT_EQ(objects[9]["handle"].integer(), inner);
    EXPECT_TRUE(objects[9]["ok"].boolean);
    EXPECT_TRUE(objects[10]["ok"].boolean);

    const JsonValue dump = wbtest::readJsonFile(cli.folder() / "after.json");
    EXPECT_EQ(findModule(dump, outer), nullptr);
    EXPECT_EQ(findModule(dump, inner), nullptr);
    const JsonValue* container = findModule(dump, box);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE((*container)["isContainer"].boolean);
    const JsonValue& children = (*container)["children"];
    const JsonValue* stays = findModule(children, kept);
    ASSERT_NE(stays, nullptr);
    EXPECT_EQ((*stays)["parent"].integer(), box);
    EXPECT_EQ(findModule(children, inner), nullptr);
    // The wire went with the module it ended on.
    EXPECT_TRUE(children["cables"].items.empty());

    // The root container has no container to leave.
    const int64_t root = (*container)["parent"].integer();
    const auto again = cli.run({"d.wirebench", "--delete", std::to_string(root), "--delete", "$$"});
    EXPECT_EQ(again.exitCode, 1);
    const auto failed = wbtest::jsonLines(again.out);
    ASSERT_EQ(failed.size(), 3u) << again.out;
    EXPECT_EQ(failed[1]["error"].text, "cannot delete the root container");
    EXPECT_EQ(failed[2]["error"].text, "bad handle (literal or $alias)");
}

TEST(EditingVerbs, ContaineriseWithNothingSelectedFails)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--containerise", "--as", "box", "--select", "$box"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    EXPECT_EQ(objects[1].keys(), (std::vector<std::string>{"cmd", "ok", "error"}));
    EXPECT_FALSE(objects[1]["ok"].boolean);
    EXPECT_EQ(objects[1]["error"].text, "no module of the root container is selected");
    EXPECT_EQ(objects[2]["error"].text, "bad handle (literal or $alias)");
}

// add-module answers ok only when something was inserted: an unknown id inserts nothing, a prefab
// inserts its modules and answers the first of them.
TEST(EditingVerbs, AddModuleAnswersWhatWasInserted)
{
    CliRunner cli;
    std::filesystem::create_directories(std::filesystem::path(cli.documentsDir()) / "Wirebench Projects" / "Prefabs");
    const auto saved = cli.run({"--new", "--add-module", "Oscillator", "--add-module", "Wave Recorder", "100,0",
                                "--connect", "$1:Audio Out", "$2:Left (Mono)", "--save-as",
                                "documents/Wirebench Projects/Prefabs/pair.wirebenchprefab"});
    ASSERT_EQ(saved.exitCode, 0) << saved.out;

    const struct
    {
        std::string id;
        bool ok;
        std::string message; // what the run says on its own, and the answer's reason
        std::size_t modules; // in the document afterwards
    } cases[] = {
        {"No Such Module", false, "Module not found in factory: No Such Module", 0},
        {"*P=pair.wirebenchprefab", true, "", 2},
        {"*P=absent.wirebenchprefab", false, "Can't open file absent.wirebenchprefab", 0},
        {"*P=../pair.wirebenchprefab", false,
         "Can't insert prefab \"../pair.wirebenchprefab\": the name must lie inside the prefab folders.", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto result = cli.run({"--new", "--add-module", c.id, "300,300", "--as", "x", "--dump", "d.json"});
        EXPECT_EQ(result.exitCode, c.ok ? 0 : 1);
        if (!c.message.empty())
        {
            EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        }
        const auto objects = wbtest::jsonLines(result.out);
        ASSERT_EQ(objects.size(), 3u) << result.out;
        EXPECT_EQ(objects[1]["ok"].boolean, c.ok);
        EXPECT_EQ(objects[1].has("handle"), c.ok);
        if (!c.ok)
        {
            EXPECT_EQ(objects[1]["error"].text.rfind(c.message, 0), 0u) << result.out;
        }
        const JsonValue dump = wbtest::readJsonFile(cli.folder() / "d.json");
        EXPECT_EQ(dump["modules"].items.size(), c.modules);
        if (c.ok)
        {
            const JsonValue* first = findModule(dump, objects[1]["handle"].integer());
            ASSERT_NE(first, nullptr);
            EXPECT_EQ((*first)["name"].text, "Oscillator");
        }
    }
}
