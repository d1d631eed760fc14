// Links at the names the program writes, through the real program run as root in a folder of
// another user: that user's links are replaced by the new files and nothing is written where they
// point (root-only files stay as they were); a link of the user's own is still written through.

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{

bool plantLink(const fs::path& to, const fs::path& link)
{
    return ::symlink(to.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), nobody, static_cast<gid_t>(-1)) == 0;
}
} // namespace

TEST(LinksAtTargets, AnotherUsersLinkAtEachKindOfTargetIsReplacedAndTheUsersOwnFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    CliRunner cli;
    const fs::path shared = cli.folder() / "shared";
    const fs::path rootOnly = cli.folder() / "rootonly";
    fs::create_directories(shared);
    fs::create_directories(rootOnly);
    ASSERT_EQ(::chown(shared.c_str(), nobody, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    // The recorder replaces only a WAVE file: the root-only file behind the link is one.
    const std::vector<std::pair<std::string, std::string>> targets{
        {"p.json", "root only dump"},       {"p.wirebench", "root only document"}, {"p.png", "root only picture"},
        {"p.xml", "root only module list"}, {"p.wav", earlierRecording()},
    };
    for (const auto& [name, bytes] : targets)
    {
        cli.folder().write("rootonly/" + name, bytes);
        ASSERT_EQ(::chmod((rootOnly / name).c_str(), 0600), 0);
        ASSERT_TRUE(plantLink(rootOnly / name, shared / name)) << name;
    }
    // The module cache and the settings in a data folder of the other user's: not used at all, so
    // the links there stay and lead nowhere the run writes.
    const fs::path data = cli.folder() / "data" / "Wirebench";
    fs::create_directories(data);
    ASSERT_EQ(::chown(data.c_str(), nobody, static_cast<gid_t>(-1)), 0);
    const std::vector<std::string> dataFiles{"Plugin-Cache-16.xml", "Wirebench16.settings.xml"};
    for (const std::string& name : dataFiles)
    {
        cli.folder().write("rootonly/" + name, "root only " + name);
        ASSERT_EQ(::chmod((rootOnly / name).c_str(), 0600), 0);
        ASSERT_TRUE(plantLink(rootOnly / name, data / name)) << name;
    }
    // The user's own link, to a file of the user's own.
    cli.folder().write("mine.json", "earlier");
    fs::create_symlink(cli.folder() / "mine.json", shared / "own.json");

    const CliResult result = cli.run({"--new",          "--add-module",
                                      "Oscillator",     "100,100",
                                      "--as",           "osc",
                                      "--dump",         "shared/p.json",
                                      "--save-as",      "shared/p.wirebench",
                                      "--screenshot",   "shared/p.png",
                                      "--list-modules", "shared/p.xml",
                                      "--dump",         "shared/own.json",
                                      "--render-audio", "shared/p.wav",
                                      "--from",         "$osc:Audio Out",
                                      "--duration",     "0.1"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const JsonValue& object : jsonLines(result.out))
        EXPECT_TRUE(object["ok"].boolean) << object["cmd"].text;

    for (const auto& [name, bytes] : targets)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fileBytes(rootOnly / name) == bytes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared / name)));
        EXPECT_GT(fs::file_size(shared / name), 0u);
    }
    for (const std::string& name : dataFiles)
    {
        EXPECT_EQ(fileBytes(rootOnly / name), "root only " + name);
        EXPECT_TRUE(fs::is_symlink(data / name)) << name;
    }
    EXPECT_NE(result.out.find("The data folder " + data.string() + " is not used: another user may write or swap " +
                              data.string() + "."),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::is_symlink(shared / "own.json"));
    EXPECT_EQ(fileBytes(cli.folder() / "mine.json").rfind("{", 0), 0u) << fileBytes(cli.folder() / "mine.json");
    // The recorder's line names the file it writes: the link's name.
    EXPECT_NE(result.out.find("Wave Recorder: Writing to file: " + (cli.folder() / "shared" / "p.wav").string()),
              std::string::npos)
        << result.out;
}
