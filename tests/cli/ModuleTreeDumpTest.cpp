// The dump of the module tree: its exact form for an empty patch, nesting of
// containers with their own wires, and titles that need escaping.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <string>

using wbtest::CliRunner;
using wbtest::JsonValue;

TEST(ModuleTreeDump, AnEmptyPatchHasNoModulesAndNoCables)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--dump", "empty.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // The comparison covers the whole file, including the order of the two keys and the closing
    // newline.
    EXPECT_EQ(cli.folder().read("empty.json"), "{\"modules\":[],\"cables\":[]}\n");
}

TEST(ModuleTreeDump, ContainersNestTheirModulesAndWires)
{
    CliRunner cli;
    // The oscillators have no --as name, so $1 and $2 refer to them. Only $1 is selected before
    // --containerise.
    const auto result =
        cli.run({"--new", "--add-module", "Oscillator", "--add-module", "Oscillator", "--connect", "$1:Audio Out",
                 "$2:Pitch", "--select", "$1", "--containerise", "--dump", "tree.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 7u);
    // The seven verbs print one object each, so --containerise is number 5 and its handle is that
    // of the new container. Object 1 is the first oscillator.
    const int64_t box = objects[5]["handle"].integer();

    const std::string text = cli.folder().read("tree.json");
    // One line, and no blanks between the parts (titles such as "IO Mod" keep theirs).
    EXPECT_EQ(text.find_first_of("\n\t"), text.size() - 1) << text;
    EXPECT_EQ(text.find(", "), std::string::npos) << text;
    EXPECT_EQ(text.find(": "), std::string::npos) << text;
    const auto dump = wbtest::parseStrictJson(text);
    ASSERT_TRUE(dump) << text;
    EXPECT_EQ(dump->keys(), (std::vector<std::string>{"modules", "cables"}));
    EXPECT_TRUE((*dump)["cables"].items.empty());
    const JsonValue* container = nullptr;
    // The container is looked up by handle, so the test does not depend on where it stands among
    // the top modules.
    for (const auto& module : (*dump)["modules"].items)
    {
        if (module["handle"].integer() == box)
            container = &module;
    }
    ASSERT_NE(container, nullptr) << text;
    // The keys are compared in order, so adding, dropping or moving a field of the dump means
    // changing this list.
    EXPECT_EQ(container->keys(),
              (std::vector<std::string>{"handle", "name", "selected", "parent", "isContainer", "panelRect",
                                        "structRect", "absolutePanelRect", "children"}));
    EXPECT_TRUE((*container)["isContainer"].boolean);
    const JsonValue& children = (*container)["children"];
    // With no children the loop would check nothing and still pass; this flag demands that the
    // first oscillator was met inside.
    bool foundInner = false;
    for (const auto& module : children["modules"].items)
    {
        EXPECT_EQ(module["parent"].integer(), box);
        EXPECT_EQ(module["panelRect"].items.size(), 4u);
        EXPECT_FALSE(module.has("children"));
        foundInner = foundInner || module["handle"].integer() == objects[1]["handle"].integer();
    }
    EXPECT_TRUE(foundInner);
    // The wire belongs to the container's own list and starts at the oscillator, while the top
    // list was empty above. The count is asserted first because the next line indexes the entry.
    ASSERT_EQ(children["cables"].items.size(), 1u);
    EXPECT_EQ(children["cables"][0]["from"]["module"].integer(), objects[1]["handle"].integer());
}

TEST(ModuleTreeDump, TitlesAreEscapedAndStayUtf8)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "--save-as", "t.wirebench"}).exitCode, 0);
    std::string document = cli.folder().read("t.wirebench");
    const std::string plain = "<module type=\"Oscillator\"";
    const auto at = document.find(plain);
    ASSERT_NE(at, std::string::npos);
    // The attribute goes right after the type, hence the leading blank. The tab is written as &#9;
    // because XML parsers may turn a literal tab in an attribute into a space. The last four bytes
    // are a single UTF-8 character.
    document.insert(at + plain.size(), " name=\"Say &quot;hi&quot; \\ &#9;\xF0\x9F\x8E\xB9\"");
    cli.folder().write("t.wirebench", document);

    const auto result = cli.run({"t.wirebench", "--dump", "titles.json"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const std::string text = cli.folder().read("titles.json");
    EXPECT_NE(text.find("\"name\":\"Say \\\"hi\\\" \\\\ \\t\xF0\x9F\x8E\xB9\""), std::string::npos) << text;
    const auto dump = wbtest::parseStrictJson(text);
    ASSERT_TRUE(dump) << text;
    EXPECT_EQ((*dump)["modules"][0]["name"].text, "Say \"hi\" \\ \t\xF0\x9F\x8E\xB9");
}
