// patch-cable through the real program without a view: the ends are the pins a panel view would
// offer, and a module is not cabled to itself; a refused cable answers "ok" false with the reason
// and leaves the cable list as it was.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wbtest;

// Three cables are tried in one run, each refused for its own reason: both ends on module a, then
// the Oscillator as the first end, then the Oscillator as the second end. Having it on either side
// shows that both ends are checked and that the message names the one at fault.
TEST(PatchCableCli, RefusesAModuleToItselfAndEndsWithoutAPanelView)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new",
                                      "--add-module",
                                      "WB Patch Point out",
                                      "0,0",
                                      "--as",
                                      "a",
                                      "--add-module",
                                      "WB Patch Point in",
                                      "100,0",
                                      "--as",
                                      "b",
                                      "--add-module",
                                      "Oscillator",
                                      "200,0",
                                      "--as",
                                      "osc",
                                      "--patch-cable",
                                      "$a:1",
                                      "$a:0",
                                      "--patch-cable",
                                      "$osc:Audio Out",
                                      "$b:0",
                                      "--patch-cable",
                                      "$a:1",
                                      "$osc:Pitch",
                                      "--save-as",
                                      "p.wirebench"});
    // The refused cables make the whole run exit with 1, yet the commands after them still run, as
    // the save at the end shows.
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> lines = jsonLines(result.out);
    // One answer per command: --new is 0, the three modules are 1 to 3, the cables 4 to 6 and the
    // save 7; --as adds none. The assertion stops the test before a short list is indexed.
    ASSERT_EQ(lines.size(), 8u) << result.out;
    // In the order of the cables on the command line, since entry i is compared with answer 4 + i.
    const std::string errors[] = {"Can't connect module to itself.", "from: module has no panel view",
                                  "to: module has no panel view"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lines[4 + i]["cmd"].text, "patch-cable");
        EXPECT_FALSE(lines[4 + i]["ok"].boolean) << i;
        EXPECT_EQ(lines[4 + i]["error"].text, errors[i]) << i;
    }
    EXPECT_TRUE(lines[7]["ok"].boolean);
    // No cable was stored, so the render has none to follow.
    EXPECT_EQ(cli.folder().read("p.wirebench").find("hostControl=\"49\""), std::string::npos);
}

// The second cable names the same two pins with the ends swapped, so it counts as a duplicate only
// if direction is ignored.
TEST(PatchCableCli, JoinsTwoPatchPointsEitherWayRoundOnce)
{
    CliRunner cli;
    const CliResult result =
        cli.run({"--new", "--add-module", "WB Patch Point out", "0,0", "--as", "a", "--add-module", "WB Patch Point in",
                 "100,0", "--as", "b", "--patch-cable", "$b:0", "$a:1", "--patch-cable", "$a:1", "$b:0"});
    const std::vector<JsonValue> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 5u) << result.out;
    // Answers 0 to 2 belong to --new and the two modules, so the cables are 3 and 4.
    EXPECT_TRUE(lines[3]["ok"].boolean);
    EXPECT_FALSE(lines[4]["ok"].boolean);
    EXPECT_EQ(lines[4]["error"].text, "that patch cable is there already");
}
