// The folders an export reads from and builds in, through the real program: each is opened once
// and worked from that opening. Whoever moves one aside and puts a link to another folder at its
// name, while the export is held just after it opened it, leads the export neither to read from
// nor to write into the other folder.

#include "ExportSupport.h"
#include "PausedRun.h"

#include "support/CliRunner.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::readFile;

namespace exportheldfolderstest
{
void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder moved aside (to `<name>.real`) and a link to `other` put at its name.
void swapForLink(const fs::path& folder, const fs::path& other)
{
    fs::rename(folder, fs::path(folder.string() + ".real"));
    fs::create_directory_symlink(other, folder);
}

// The hidden staging folder the export made in `parent`.
fs::path stagingFolderIn(const fs::path& parent)
{
    for (const auto& entry : fs::directory_iterator(parent))
        if (entry.path().filename().string().rfind(".wbstage-", 0) == 0 && !fs::is_symlink(entry.symlink_status()))
            return entry.path();
    return {};
}

TEST(ExportHeldFolders, AFolderSwappedForALinkAfterItWasOpenedLeadsNowhereElse)
{
    struct Case
    {
        const char* name;
        const char* document;
        const char* kind;
        std::vector<std::string> extraArguments;
        const char* call;
        // Where the run is held, below the run's folder, and whether anywhere under it.
        std::string heldIn;
        bool under;
        // Sets the run's folder up before the export.
        std::function<void(const ExportFolder&)> prepare;
        // The swap made while the run is held; returns the folder the link leads to.
        std::function<fs::path(const ExportFolder&)> swap;
        // What the export must have done (and not done) once it ended.
        std::function<void(const ExportFolder&, const wbtest::CliResult&)> check;
    };
    const std::vector<Case> cases{
        {"the staging folder of the bundle, once a file was written in it",
         "Song.wirebench",
         "--autosavevst3",
         {},
         "fsync",
         "vst3",
         true,
         [](const ExportFolder& fx)
         {
             // Laid out as the bundle's Contents is, so that a write by path would land there.
             for (const char* folder : {"Resources", "MacOS", "PlugIns", "x86_64-win"})
                 write(fx.cli.folder() / "victim" / folder / "keep.txt", "must stay");
         },
         [](const ExportFolder& fx)
         {
             const fs::path staging = stagingFolderIn(fx.vst3() / "My Synth.vst3");
             EXPECT_FALSE(staging.empty());
             if (!staging.empty())
                 swapForLink(staging, fx.cli.folder() / "victim");
             return fx.cli.folder() / "victim";
         },
         [](const ExportFolder& fx, const wbtest::CliResult& result)
         {
             EXPECT_EQ(filesUnder(fx.cli.folder() / "victim"),
                       (std::vector<std::string>{"MacOS/keep.txt", "PlugIns/keep.txt", "Resources/keep.txt",
                                                 "x86_64-win/keep.txt"}))
                 << result.out;
             // Nor is the link put in place as the bundle.
             EXPECT_FALSE(fs::is_symlink(fx.bundle()));
             if (result.exitCode == 0)
             {
                 EXPECT_TRUE(fs::is_regular_file(fx.bundle() / "Resources" / "dsp.wb.xml"));
             }
         }},
        {"the document's folder, once the document was read",
         "project/doc.wirebench",
         "--autosavevst3",
         {},
         "mkdtemp",
         "vst3",
         true,
         [](const ExportFolder& fx)
         {
             write(fx.cli.folder() / "project" / "emb.bin", "harmless");
             write(fx.cli.folder() / "private" / "emb.bin", "secret");
             fx.makeSong("project/doc.wirebench", {{"vst_embedded_file_list", "emb.bin"}});
         },
         [](const ExportFolder& fx)
         {
             swapForLink(fx.cli.folder() / "project", fx.cli.folder() / "private");
             return fx.cli.folder() / "private";
         },
         [](const ExportFolder& fx, const wbtest::CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(readFile(fx.bundle() / "Resources" / "emb.bin"), "harmless");
             EXPECT_EQ(readFile(fx.component() / "Resources" / "emb.bin"), "harmless");
         }},
        {"the presets folder, once the export began",
         "Song.wirebench",
         "--autosavevst3",
         {"--autosavepresets", "presets"},
         "mkdtemp",
         "vst3",
         true,
         [](const ExportFolder& fx)
         {
             write(fx.cli.folder() / "presets" / "Lead.xmlpreset", "<Preset name=\"Lead\"/>");
             write(fx.cli.folder() / "private" / "Secret.xmlpreset", "<Preset name=\"Secret\"/>");
         },
         [](const ExportFolder& fx)
         {
             swapForLink(fx.cli.folder() / "presets", fx.cli.folder() / "private");
             return fx.cli.folder() / "private";
         },
         [](const ExportFolder& fx, const wbtest::CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             EXPECT_EQ(filesUnder(fx.documents() / "VST3 Presets" / "Wirebench" / "My Synth"),
                       std::vector<std::string>{"Lead.vstpreset"});
         }},
        {"the JUCE project's earlier resources, once they were opened",
         "X/WB_Project/Song.wirebench",
         "--autosavejuce",
         {},
         "mkdtemp",
         "X",
         false,
         [](const ExportFolder& fx)
         {
             write(fx.cli.folder() / "X" / "Resources" / "mine.txt", "mine");
             write(fx.cli.folder() / "private" / "secret.txt", "secret");
         },
         [](const ExportFolder& fx)
         {
             swapForLink(fx.cli.folder() / "X" / "Resources", fx.cli.folder() / "private");
             return fx.cli.folder() / "private";
         },
         [](const ExportFolder& fx, const wbtest::CliResult& result)
         {
             EXPECT_EQ(result.exitCode, 0) << result.out;
             const fs::path resources = fx.cli.folder() / "X" / "Resources";
             EXPECT_FALSE(fs::is_symlink(resources));
             EXPECT_EQ(readFile(resources / "mine.txt"), "mine");
             EXPECT_FALSE(fs::exists(resources / "secret.txt"));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        fs::create_directories(fx.cli.folder() / "X" / "WB_Project");
        ASSERT_NO_FATAL_FAILURE(fx.makeSong("X/WB_Project/Song.wirebench"));
        ASSERT_NO_FATAL_FAILURE(fx.makeSong("Song.wirebench"));
        c.prepare(fx);
        const fs::path other = fx.cli.folder() / "private";
        fs::create_directories(other);
        const auto before = filesUnder(other);

        signaltest::PausedRun held(c.call, fx.cli.folder() / c.heldIn, c.under);
        std::vector<std::string> environment = held.environment();
        environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
        std::vector<std::string> arguments{c.document};
        arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
        arguments.push_back(c.kind);
        const auto run = fx.cli.start(arguments, {}, environment);
        ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).out;
        const fs::path ledTo = c.swap(fx);
        held.resume();
        const auto result = fx.cli.finish(run);

        c.check(fx, result);
        // Nothing was written where the link leads.
        if (ledTo == other)
        {
            EXPECT_EQ(filesUnder(other), before) << result.out;
        }
        EXPECT_EQ(result.out.find("secret"), std::string::npos) << result.out;
        for (const fs::path& folder : {fx.vst3(), fx.documents(), fx.cli.folder() / "X" / "Resources"})
            for (const std::string& file : filesUnder(folder))
                EXPECT_EQ(readFile(folder / file).find("ecret"), std::string::npos) << folder / file;
    }
}
} // namespace exportheldfolderstest

namespace exportheldfolderstest
{
// A module library is copied into the bundle from the module folder held since the scan, and only
// while it is the library the run loaded: one put in its place after the load fails the export,
// naming it; a module folder swapped for a link to another after the load leads the copy nowhere
// else.
TEST(ExportHeldFolders, AModuleLibraryIsCopiedOnlyAsTheRunLoadedIt)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& modules, const fs::path& other)> swap;
        bool ok;
    };
    const Case cases[] = {
        {"another library renamed over it",
         [](const fs::path& modules, const fs::path& other) { fs::rename(other / "Plain.wbm", modules / "Plain.wbm"); },
         false},
        {"the module folder swapped for a link to another",
         [](const fs::path& modules, const fs::path& other) { swapForLink(modules, other); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExportFolder fx;
        const fs::path modules = fx.cli.folder() / "modules";
        const fs::path other = fx.cli.folder() / "other";
        fs::create_directories(modules);
        fs::create_directories(other);
        fs::copy(wbtest::builtTestPlugin("Plain.wbm"), modules / "Plain.wbm");
        // Another library at the same name elsewhere: its bytes must not travel.
        fs::copy(wbtest::builtTestPlugin("Section.gmpi"), other / "Plain.wbm");
        const std::string loaded = readFile(modules / "Plain.wbm");
        fx.cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                              "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
        fx.makeDocument("Song.wirebench", {"--add-module", "WBT Plain Gain", "--select", "$1", "--containerise"},
                        {{"vst_dll_name", "My Synth.dll"}});
        signaltest::PausedRun held("mkdtemp", fx.vst3(), true);
        std::vector<std::string> environment = held.environment();
        environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
        const auto run = fx.cli.start({"Song.wirebench", "--autosavevst3"}, {}, environment);
        ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).out;
        c.swap(modules, other);
        held.resume();
        const auto result = fx.cli.finish(run);
        const fs::path copy = fx.bundle() / "PlugIns" / "Plain.wbm" / "Contents" / "x86_64-win" / "Plain.wbm";
        if (c.ok)
        {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            EXPECT_TRUE(readFile(copy) == loaded) << "the bundle's copy is not the library the run loaded";
        }
        else
        {
            EXPECT_EQ(result.exitCode, 1) << result.out;
            EXPECT_NE(result.out.find("Can't read the module file " + (modules / "Plain.wbm").string() +
                                      " : it is no longer the library this run loaded"),
                      std::string::npos)
                << result.out;
            EXPECT_FALSE(fs::exists(fx.bundle())) << result.out;
        }
    }
}
} // namespace exportheldfolderstest
