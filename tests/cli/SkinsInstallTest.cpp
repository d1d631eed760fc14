// The skins the program installs in the user's documents on first start, and
// how later starts treat the user's own edits.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
const fs::path buildsGlobalTxt =
    fs::path(WB_CLI_BINARY).parent_path() / "Resources" / "skins" / "default" / "global.txt";

struct UserSkins
{
    CliRunner cli;
    std::string projectFile(const std::string& name) const { return "documents/Wirebench Projects/" + name; }
    std::string read(const std::string& name) const { return cli.folder().read(projectFile(name)); }
    void write(const std::string& name, const std::string& text) const { cli.folder().write(projectFile(name), text); }
};

bool answeredOk(const wbtest::CliResult& result)
{
    const auto objects = wbtest::jsonLines(result.out);
    return objects.size() == 1 && objects[0]["ok"].boolean;
}
} // namespace

TEST(SkinsInstall, TheFirstStartInstallsTheDefaultSkin)
{
    UserSkins user;
    const auto result = user.cli.run({"--new"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    EXPECT_EQ(user.read(".resource_version"), "109");
    const std::string installed = wbtest::fileBytes(buildsGlobalTxt);
    ASSERT_NE(installed.find("FONT_CATEGORY"), std::string::npos);
    EXPECT_EQ(user.read("skins/default/global.txt"), installed);
}

TEST(SkinsInstall, TheUsersEditsSurviveLaterStartsAndANewVersion)
{
    UserSkins user;
    ASSERT_EQ(user.cli.run({"--new"}).exitCode, 0);
    user.write("skins/default/global.txt", "FONT_CATEGORY mine\n");

    EXPECT_EQ(user.cli.run({"--new"}).exitCode, 0);
    EXPECT_EQ(user.read("skins/default/global.txt"), "FONT_CATEGORY mine\n");

    user.write(".resource_version", "108");
    const auto result = user.cli.run({"--new"});
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_EQ(user.read("skins/default/global.txt"), "FONT_CATEGORY mine\n");
    EXPECT_EQ(user.read(".resource_version"), "109");
}

TEST(SkinsInstall, ADocumentsFolderThatIsAFileDoesNotStopTheRun)
{
    UserSkins user;
    fs::remove_all(user.cli.documentsDir());
    user.cli.folder().write("documents", "not a folder");
    ASSERT_TRUE(fs::is_regular_file(user.cli.documentsDir()));
    const auto result = user.cli.run({"--new"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(answeredOk(result)) << result.out;
    EXPECT_NE(result.out.find("Error: the skins could not be installed: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Error: Can't find the default skin directory.  You may need to re-install Wirebench.  " +
                              user.cli.documentsDir() + "/Wirebench Projects/skins/\n"),
              std::string::npos)
        << result.out;
}
