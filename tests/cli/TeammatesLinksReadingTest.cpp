// A teammate reads through the links another teammate made in their team folder (2770), the usual
// way, relative or absolute: what every user may read by its own path plays and loads, what not
// every user may read is refused with the link's line. Through the real program.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/OwnedEntries.h"
#include "support/StrictJson.h"
#include "support/Wave16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace teammateslinksreadingtest
{
constexpr uid_t linkMaker = 4242; // A, who makes the links
constexpr uid_t reader = 4343;    // B, who reads through them
constexpr uid_t sharer = 4444;    // C, outside the team, whose files every user may read
constexpr gid_t team = 4545;

// A file of `owner`'s holding `bytes`, which may hold zeros.
bool binaryFileOwnedBy(uid_t owner, const fs::path& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    return file.good() && wbtest::giveTo(path, owner) && ::chmod(path.c_str(), mode) == 0;
}

const wbtest::JsonValue* resultOf(const std::vector<wbtest::JsonValue>& results, const std::string& verb)
{
    for (const wbtest::JsonValue& result : results)
        if (result["cmd"].text == verb)
            return &result;
    return nullptr;
}
} // namespace teammateslinksreadingtest

using namespace teammateslinksreadingtest;

// B renders a Wave Player through A's links in the team folder, loads a document through them, and
// exports a plug-in with the presets of a folder through them.
TEST(TeammatesLinksReading, WhatEveryUserMayReadIsReadThroughATeammatesLinkWrittenAnyWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as teammates needs root";
    wbtest::CliRunner cli;
    const fs::path root = cli.folder().path();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    // B's own folders, and one B writes the renders and dumps in.
    const fs::path home = root / "home-b";
    for (const fs::path& folder : {home, home / "data", home / "documents", root / "out"})
    {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), reader, reader), 0);
    }
    const std::vector<std::string> readersFolders{"HOME=" + home.string(),
                                                  "WIREBENCH_DATA_DIR=" + (home / "data").string(),
                                                  "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string()};
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "10,10", "--save-as", "song.wirebench"}).exitCode, 0);
    const std::string song = wbtest::fileBytes(root / "song.wirebench");
    // A plug-in of one container around an Oscillator.
    const std::string synth = "<Document file_format=\"150000\" vst_dll_name=\"B Synth\"><master_container "
                              "type=\"Container\" handle=\"1\"><modules><module type=\"Container\" handle=\"2\">"
                              "<modules><module type=\"Oscillator\" handle=\"3\"/></modules></module></modules>"
                              "</master_container></Document>";
    // C's share, beside the team folder: every user may read it, but for what only the team may.
    const fs::path share = root / "cshare";
    ASSERT_TRUE(wbtest::folderOwnedBy(sharer, share));
    ASSERT_TRUE(wbtest::folderOwnedBy(sharer, share / "samples"));
    ASSERT_TRUE(binaryFileOwnedBy(sharer, share / "samples" / "kick.wav", wbtest::squareWave16()));
    ASSERT_TRUE(binaryFileOwnedBy(sharer, share / "samples" / "team.wav", wbtest::squareWave16(), 0640));
    ASSERT_TRUE(wbtest::folderOwnedBy(sharer, share / "proj"));
    ASSERT_TRUE(wbtest::fileOwnedBy(sharer, share / "proj" / "song.wirebench", song));
    ASSERT_TRUE(wbtest::folderOwnedBy(sharer, share / "presets"));
    ASSERT_TRUE(wbtest::fileOwnedBy(sharer, share / "presets" / "Lead.xmlpreset", "<Preset name=\"Lead\"/>"));
    ASSERT_TRUE(wbtest::folderOwnedBy(sharer, share / "teamproj", 0750));
    ASSERT_TRUE(wbtest::fileOwnedBy(sharer, share / "teamproj" / "song.wirebench", song));
    for (const fs::path& teamOnly : {share / "samples" / "team.wav", share / "teamproj"})
        ASSERT_EQ(::chown(teamOnly.c_str(), sharer, team), 0);
    const fs::path teamFolder = root / "team";
    ASSERT_TRUE(wbtest::folderOwnedBy(0, teamFolder));
    ASSERT_EQ(::chown(teamFolder.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(teamFolder.c_str(), 02770), 0);
    ASSERT_TRUE(wbtest::folderOwnedBy(linkMaker, teamFolder / "songs"));

    const struct
    {
        const char* name;
        const char* link; // A's, in the team folder
        std::string text;
        const char* read; // below the team folder
        bool forAll;
    } cases[] = {
        {"a relative link to a folder", "s_rel", "../cshare/samples", "s_rel/kick.wav", true},
        {"a relative link to a file", "k_rel.wav", "../cshare/samples/kick.wav", "k_rel.wav", true},
        {"a link into the team folder and out", "k_dot.wav", "./songs/../../cshare/samples/kick.wav", "k_dot.wav",
         true},
        {"an absolute link through the team folder", "s_abs", (teamFolder / ".." / "cshare" / "samples").string(),
         "s_abs/kick.wav", true},
        {"a relative link to a document's folder", "proj_rel", "../cshare/proj", "proj_rel/song.wirebench", true},
        {"a relative link to a presets folder", "pre_rel", "../cshare/presets", "pre_rel", true},
        {"a relative link to a file only the team may read", "k_team.wav", "../cshare/samples/team.wav", "k_team.wav",
         false},
        {"a relative link to a document's folder only the team may walk", "proj_team", "../cshare/teamproj",
         "proj_team/song.wirebench", false},
    };
    cli.runAs(reader, team);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path link = teamFolder / c.link;
        ASSERT_TRUE(wbtest::linkOwnedBy(linkMaker, c.text, link));
        const std::string path = (teamFolder / c.read).string();
        const bool document = fs::path(c.read).extension() == ".wirebench";
        const bool presets = fs::path(c.read).extension().empty();
        const fs::path out = root / "out" / (std::string(c.link) + (document ? ".json" : ".wav"));
        if (presets)
        {
            // B's plug-in, exported with the presets of the folder the link leads to.
            const fs::path vst3 = root / "out" / "vst3";
            fs::create_directories(vst3);
            ASSERT_EQ(::chown(vst3.c_str(), reader, reader), 0);
            ASSERT_TRUE(wbtest::fileOwnedBy(reader, root / "out" / "synth.wirebench", synth));
            std::vector<std::string> environment = readersFolders;
            environment.push_back("WIREBENCH_VST3_DIR=" + vst3.string());
            const wbtest::CliResult run =
                cli.run({(root / "out" / "synth.wirebench").string(), "--autosavepresets", path, "--autosavevst3"}, {},
                        environment);
            const std::vector<wbtest::JsonValue> results = wbtest::jsonLines(run.out);
            const wbtest::JsonValue* exported = resultOf(results, "export-plugin");
            ASSERT_NE(exported, nullptr) << run.out;
            EXPECT_TRUE((*exported)["ok"].boolean) << run.out;
            EXPECT_EQ(run.out.find("Not followed"), std::string::npos) << run.out;
            EXPECT_TRUE(
                fs::is_regular_file(home / "documents" / "VST3 Presets" / "Wirebench" / "B Synth" / "Lead.vstpreset"))
                << run.out;
            continue;
        }
        const wbtest::CliResult run =
            document
                ? cli.run({"--load", path, "--dump", out.string()}, {}, readersFolders)
                : cli.run({"--new", "--add-module", "Wave Player", "100,100", "--as", "p", "--set-pin", "$p:File Name",
                           path, "--render-audio", out.string(), "--from", "$p:Left Out", "--duration", "0.1"},
                          {}, readersFolders);
        const std::string said = run.out + run.err;
        const std::string line = "Not followed: the link " + link.string() + " (to " + c.text +
                                 ") belongs to another user and leads to what is not theirs, which not everyone may "
                                 "read";
        EXPECT_EQ(said.find(line) != std::string::npos, !c.forAll) << said;
        const std::vector<wbtest::JsonValue> results = wbtest::jsonLines(run.out);
        if (document)
        {
            const wbtest::JsonValue* load = resultOf(results, "load");
            ASSERT_NE(load, nullptr) << run.out;
            EXPECT_EQ((*load)["ok"].boolean, c.forAll) << run.out;
            EXPECT_EQ(fs::exists(out), c.forAll);
            continue;
        }
        // A sample the player cannot open leaves it silent, which its own line says.
        EXPECT_EQ(run.exitCode, 0) << said;
        if (c.forAll)
            EXPECT_GT(wbtest::peak16(out), 1000) << said;
        else
            EXPECT_EQ(wbtest::peak16(out), 0) << said;
    }
}
