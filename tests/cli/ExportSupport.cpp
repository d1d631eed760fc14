/*
 * Drives the real command-line program in a test's own folder to make documents for plug-in
 * exports, and reads back what the runs leave on disk. makeSong() hands its verbs to
 * makeDocument(), which lets the program save the document through run() and then edits the saved
 * XML. The constructor makes the VST3 folder, so it is there before the first run.
 * generatedGlobalTxt() needs an earlier run to have installed the skins.
 */
#include "ExportSupport.h"

#include "moduledb/GmpiResourceManager.h"
#include "skins/SkinManager.h"
#include "support/ProcessRun.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace exporttest
{
ExportFolder::ExportFolder()
{
    std::filesystem::create_directories(vst3());
}

wbtest::CliResult ExportFolder::run(const std::vector<std::string>& args) const
{
    return cli.run(args, {}, {"WIREBENCH_VST3_DIR=" + vst3().string()});
}

void ExportFolder::makeDocument(const std::string& path, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& attributes) const
{
    std::vector<std::string> all{"--new"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--save-as");
    all.push_back(path);
    const auto made = run(all);
    // A failed ASSERT leaves only this function: the caller goes on, without a finished document.
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const std::string file = (cli.folder() / path).string();
    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
    for (const auto& [name, value] : attributes)
        xml.RootElement()->SetAttribute(name.c_str(), value.c_str());
    ASSERT_EQ(xml.SaveFile(file.c_str()), tinyxml2::XML_SUCCESS);
}

void ExportFolder::useTestPlugin(const std::string& plugin) const
{
    const std::filesystem::path modules = cli.folder() / "modules";
    std::filesystem::create_directories(modules);
    // No copy option is given, so a file already at the target makes this throw: call it once per
    // plug-in name for a folder.
    std::filesystem::copy(wbtest::builtTestPlugin(plugin), modules / plugin);
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                       "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
}

void ExportFolder::makeSong(const std::string& path, const std::map<std::string, std::string>& extra) const
{
    std::map<std::string, std::string> attributes{
        {"vst_dll_name", "My Synth.dll"}, {"vst_4char_id", "Ab"}, {"vst_version", "1.2.3"}, {"vst_copyright", "A&B"}};
    // Assigning by key lets an extra attribute replace a default: {"vst_version", "2.0"} takes the
    // place of "1.2.3".
    for (const auto& [name, value] : extra)
        attributes[name] = value;
    makeDocument(path, {"--add-module", "Oscillator", "--select", "$1", "--containerise"}, attributes);
}

std::string generatedGlobalTxt(const ExportFolder& fx, const std::wstring& skin)
{
    // Declared before the SkinManager that is given its address, so that it is destroyed after it.
    GmpiResourceManager resources;
    // The skins are installed already: nothing is copied from a factory folder.
    SkinManager skins({fx.documents() / "Wirebench Projects", fx.cli.folder() / "no factory skins"}, &resources);
    return skins.BuildGlobalTxt(skin);
}

std::vector<std::string> filesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception, and an
    // error on the way ends the walk with the files found so far.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that can't be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": an empty line counts, but the last line end adds none.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::string python(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = wbtest::runProcess(argv);
    // EXPECT, not ASSERT, since the function returns a value: a failed script is reported and its
    // output still returned.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}
} // namespace exporttest
