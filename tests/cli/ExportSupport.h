#pragma once
// A folder set up for plug-in exports through the real program: the VST3
// folder, and a Song.wirebench of one container around an Oscillator with the
// export settings the tests name.

#include "support/CliRunner.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace exporttest
{
struct ExportFolder
{
    ExportFolder();

    std::filesystem::path vst3() const { return cli.folder() / "vst3"; }
    std::filesystem::path documents() const { return cli.documentsDir(); }
    std::filesystem::path macExport() const { return documents() / "Wirebench Projects" / "Mac Export"; }
    std::filesystem::path bundle() const { return vst3() / "My Synth.vst3" / "Contents"; }
    std::filesystem::path component() const { return macExport() / "My Synth.component" / "Contents"; }

    // Runs the program with the VST3 folder set.
    wbtest::CliResult run(const std::vector<std::string>& args) const;
    // Writes a document made by the arguments (run after "--new") to the path,
    // then sets the root attributes.
    void makeDocument(const std::string& path, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& attributes) const;
    // Song.wirebench at the path: one container around an Oscillator, "My Synth.dll", "Ab",
    // "1.2.3", "A&B" (and the extra attributes).
    void makeSong(const std::string& path = "Song.wirebench",
                  const std::map<std::string, std::string>& extra = {}) const;
    // A module folder holding the built test plug-in `plugin` ("Image.wbm"), named in the
    // settings as the run's module folder.
    void useTestPlugin(const std::string& plugin) const;

    wbtest::CliRunner cli;
};

// The global.txt the editor's resource manager generates for the skin (its categories merged,
// families resolved to installed ones), over the skins folder the run's program installed.
std::string generatedGlobalTxt(const ExportFolder& fx, const std::wstring& skin);

// Every regular file under the folder (paths relative to it, sorted).
std::vector<std::string> filesUnder(const std::filesystem::path& folder);
std::string readFile(const std::filesystem::path& path);
// The text's lines, without their line ends.
std::vector<std::string> lines(const std::string& text);
// Runs python3 with the script; its standard output.
std::string python(const std::string& script, const std::vector<std::string>& arguments = {});
} // namespace exporttest
