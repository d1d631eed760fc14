// The JUCE project export through the real program: where it goes, the fixed
// sources, pipelines and CMake files (read by yaml and configured by cmake
// against stubs of the JUCE functions), the static-link list and the
// parameter header (compiled), what a second export leaves alone, and the earlier resources it
// keeps: files and links; FIFOs and sockets left out with a line, names that are not UTF-8 an error.

#include "ExportSupport.h"

#include "support/CliRunner.h"
#include "support/ProcessRun.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using exporttest::ExportFolder;
using exporttest::filesUnder;
using exporttest::lines;
using exporttest::python;
using exporttest::readFile;

namespace
{
const char* const processorFactory =
    "\n#include <JuceHeader.h>\n#include \"WB2JUCE_Processor.h\"\n\n// Here you can specify a Processor class.\n"
    "// the default is WB2JUCE_Processor, but you can create your own Processor class for example if you need a "
    "custom Editor.\n\njuce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()\n{\n   return new "
    "WB2JUCE_Processor();\n}\n";

const char* const extraModules =
    "\n#include <JuceHeader.h>\n#include \"BinaryData.h\"\n\n#define INIT_STATIC_FILE(filename) void "
    "wb_static_library_init_##filename(); wb_static_library_init_##filename();\n\n"
    "extern void initialise_wirebench_extra_modules([[maybe_unused]]bool passFalse)\n{\n#ifndef _DEBUG\n"
    "    // NOTE: We don't have to actually call these functions (they do nothing), only *reference* them to\n"
    "    // cause them to be linked into plugin such that static objects get initialised.\n"
    "    if (!passFalse)\n        return;\n#endif\n\n/*\n* EXTRA-MODULES?\n"
    "Please add a reference below to any additional modules that you need.\n"
    "and also do so in CmakeLists.txt just below \"Source/ExtraModules.cpp\"\nNOTE:\n"
    "A) you need one entry here for each .cpp file of your module. e.g. INIT_STATIC_FILE(ADSR4);\n"
    "B) each modules .cpp file needs to contain a matching macro. e.g. WB_DECLARE_INIT_STATIC_FILE(ADSR4);\n"
    "C) each modules .cpp file must be listed in CmakeLists.txt\n*/\n\t/*\n\tINIT_STATIC_FILE(ImageJoystick);\n\t*/\n"
    "}\n\n// Provide the framework with access to plugin-specific Binary Resources\n"
    "extern const char* wb2juce_getNamedResource(const char* name, int& returnBytes)\n{\n"
    "\treturnBytes = 0; // defensive\n\n\treturn BinaryData::getNamedResource(name, returnBytes);\n}\n";

bool hasOutputLine(const std::string& out, const std::string& line)
{
    const auto all = lines(out);
    return std::find(all.begin(), all.end(), line) != all.end();
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Configures a CMake project and answers what its stubs recorded (or the failure).
std::string configure(const fs::path& source, const fs::path& build, const std::vector<std::string>& defines = {})
{
    std::vector<std::string> argv{"cmake", "-S", source.string(), "-B", build.string()};
    argv.insert(argv.end(), defines.begin(), defines.end());
    const auto result = wbtest::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return readFile(build / "recorded.txt");
}

// Stubs of the JUCE functions that write each argument on a line of recorded.txt.
const char* const juceStubs = R"(
function(juce_add_binary_data target)
  foreach(argument IN LISTS ARGN)
    file(APPEND "${CMAKE_BINARY_DIR}/recorded.txt" "${argument}\n")
  endforeach()
  add_library(${target} INTERFACE)
endfunction()
function(juce_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 PLUGIN "" "PRODUCT_NAME;COMPANY_NAME;PLUGIN_MANUFACTURER_CODE;PLUGIN_CODE" "FORMATS")
  foreach(key PRODUCT_NAME COMPANY_NAME PLUGIN_MANUFACTURER_CODE PLUGIN_CODE)
    file(APPEND "${CMAKE_BINARY_DIR}/recorded.txt" "${key}=${PLUGIN_${key}}\n")
  endforeach()
  add_library(${target} STATIC "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stub.cpp")
endfunction()
)";
} // namespace

struct ExportJuceCli : testing::Test
{
    ExportFolder fx;
    fs::path project() const { return fx.cli.folder() / "X"; }
    fs::path resources() const { return project() / "Resources"; }

    void SetUp() override
    {
        fs::create_directories(project() / "WB_Project");
        fx.makeSong("X/WB_Project/Song.wirebench");
        writeText(resources() / "presets" / "Lead.xmlpreset", "<Preset name=\"Lead\"/>\n");
        writeText(resources() / "presets" / "LEAD.XMLPRESET", "<Preset name=\"LEAD\"/>\n");
    }

    void exportProject()
    {
        const auto result = fx.run({"X/WB_Project/Song.wirebench", "--autosavejuce", "--dump", "d.json"});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        ASSERT_NE(result.out.find("{\"cmd\":\"export-plugin\",\"ok\":true,\"type\":4}"), std::string::npos)
            << result.out;
        ASSERT_NE(result.out.find("Exported OK. X/Resources"), std::string::npos) << result.out;
    }
};

TEST_F(ExportJuceCli, WritesTheProjectBesideTheWbProjectFolder)
{
    exportProject();
    EXPECT_EQ(readFile(project() / "Source" / "ProcessorFactory.cpp"), processorFactory);
    EXPECT_EQ(readFile(project() / "Source" / "ExtraModules.cpp"), extraModules);
    // No bundle and no component for a JUCE export.
    EXPECT_TRUE(filesUnder(fx.vst3()).empty());
    EXPECT_FALSE(fs::exists(fx.macExport() / "My Synth.component"));

    std::vector<std::string> pipelines;
    for (int i = 0; i <= 5; ++i)
        pipelines.push_back((project() / "pipelines" / ("P_0" + std::to_string(i) + ".yml")).string());
    const std::string loaded = python(R"(
import sys, yaml
for name in sys.argv[1:]:
    text = open(name).read()
    document = yaml.safe_load(text)
    print(isinstance(document, dict), 'XX_' in text, 'MySynth' in text, 'Wirebench' in text)
)",
                                      pipelines);
    EXPECT_EQ(lines(loaded), std::vector<std::string>(6, "True False True True")) << loaded;

    const std::string top = readFile(project() / "CMakeLists.txt");
    EXPECT_EQ(top.find("XX_"), std::string::npos) << top;
    EXPECT_NE(top.find("\"MySynth\""), std::string::npos) << top;

    const auto staticLinks = lines(readFile(resources() / "module_static_link.cpp"));
    EXPECT_NE(std::find(staticLinks.begin(), staticLinks.end(), "INIT_STATIC_FILE(Oscillator);"), staticLinks.end());
    const std::regex form(R"(INIT_STATIC_FILE\([A-Za-z0-9_]+\);)");
    for (const auto& line : staticLinks)
        EXPECT_TRUE(std::regex_match(line, form)) << line;

    const auto compiled = wbtest::runProcess(
        {"g++", "-std=c++17", "-fsyntax-only", "-D_DEBUG", "-x", "c++", (resources() / "parameters.h").string()});
    EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
    EXPECT_NE(readFile(resources() / "parameters.h").find("NUM_PARAMS"), std::string::npos);
}

TEST_F(ExportJuceCli, TheResourcesListNamesTheDataFilesImagesAndPresets)
{
    exportProject();
    const fs::path test = fx.cli.folder() / "listing";
    writeText(test / "stub.cpp", "");
    writeText(test / "CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.16)\nproject(listing NONE)\n") +
                                           juceStubs + "add_subdirectory(\"" + resources().string() + "\" res)\n");
    const std::string recorded = configure(test, test / "build");
    EXPECT_EQ(lines(recorded),
              (std::vector<std::string>{"SOURCES", "dsp.wb.xml", "gui.wb.json", "factory.wb.xml", "database.wb.xml",
                                        "parameters.wb.xml", "default__global.txt", "presets/Lead.xmlpreset"}))
        << recorded;
    // The skin's global.txt as the editor's resource manager serves it.
    EXPECT_EQ(readFile(resources() / "default__global.txt"), exporttest::generatedGlobalTxt(fx, L"default"));
}

TEST_F(ExportJuceCli, ASecondExportLeavesTheProjectFilesAlone)
{
    exportProject();
    const std::vector<fs::path> kept{project() / "CMakeLists.txt", project() / "Source" / "ExtraModules.cpp",
                                     project() / "Source" / "ProcessorFactory.cpp",
                                     project() / "pipelines" / "P_03.yml"};
    writeText(project() / "Source" / "ExtraModules.cpp", "// the user's own modules\n");
    std::vector<std::string> before;
    for (const auto& file : kept)
        before.push_back(readFile(file));

    fx.makeSong("X/WB_Project/Song.wirebench", {{"vst_dll_name", "Other Name.dll"}});
    exportProject();
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(readFile(kept[i]), before[i]) << kept[i];
    EXPECT_EQ(filesUnder(project() / "pipelines").size(), 6u);
    // The generated lists are written again.
    EXPECT_NE(readFile(resources() / "factory.wb.xml").find("Name=\"Other Name\""), std::string::npos);
}

// The project file is what cmake runs, as whoever builds the plug-in: only a regular file of the
// writer's, root's or the project folder owner's makes the project complete; over another user's,
// the project is written whole.
// A build file that is no stranger's makes the project complete, whoever's it is: the team's own
// edits, and what a link of theirs leads to, are never overwritten by the template.
TEST_F(ExportJuceCli, ABuildFileNoStrangersMakesTheProjectComplete)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    const uid_t other = 65534;
    const struct
    {
        const char* name;
        uid_t fileOwner;
        uid_t folderOwner;
        bool link; // CMakeLists.txt a link to the file, which lies beside the project
    } cases[] = {
        {"root's own file", 0, 0, false},
        {"the project folder owner's file", other, other, false},
        {"another user's file in root's project folder, which not every user may write", other, 0, false},
        {"the user's own link to the user's own file", 0, 0, true},
    };
    const std::string earlier = "# the earlier build\n";
    const fs::path linked = fx.cli.folder() / "team-build.cmake";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const char* made : {"CMakeLists.txt", "Source", "pipelines"})
            fs::remove_all(project() / made);
        const fs::path file = c.link ? linked : project() / "CMakeLists.txt";
        writeText(file, earlier);
        if (c.link)
            fs::create_symlink(linked, project() / "CMakeLists.txt");
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(project().c_str(), 0755), 0);
        ASSERT_EQ(::chown(project().c_str(), c.folderOwner, c.folderOwner), 0);

        exportProject();
        EXPECT_FALSE(fs::exists(project() / "Source" / "ProcessorFactory.cpp"));
        EXPECT_FALSE(fs::exists(project() / "pipelines" / "P_05.yml"));
        EXPECT_EQ(readFile(file), earlier);
        EXPECT_EQ(fs::is_symlink(project() / "CMakeLists.txt"), c.link);
        ASSERT_EQ(::chown(project().c_str(), 0, 0), 0);
    }
}

TEST_F(ExportJuceCli, TheProjectFilePassesItsValuesUnchangedToJuce)
{
    for (const std::string name : {"My Synth", "A$B;C)D ${X}"})
    {
        SCOPED_TRACE(name);
        fs::remove_all(project() / "CMakeLists.txt");
        fx.makeSong("X/WB_Project/Song.wirebench", {{"vst_dll_name", name + ".dll"}});
        exportProject();

        const fs::path stubs = fx.cli.folder() / "juce";
        writeText(stubs / "stub.cpp", "");
        writeText(stubs / "CMakeLists.txt", juceStubs);
        const fs::path runtime = fx.cli.folder() / "runtime";
        writeText(runtime / "CMakeLists.txt", "add_library(wb2juce_runtime INTERFACE)\n");
        const fs::path build = fx.cli.folder() / "build";
        fs::remove_all(build);
        const std::string recorded = configure(
            project(), build, {"-DJUCE_SOURCE_DIR=" + stubs.string(), "-DWB2JUCE_RUNTIME_DIR=" + runtime.string()});
        std::string withoutBlanks;
        for (char c : name)
            if (c != ' ')
                withoutBlanks += c;
        const auto values = lines(recorded);
        const std::vector<std::string> expected{"PRODUCT_NAME=" + withoutBlanks, "COMPANY_NAME=Wirebench",
                                                "PLUGIN_MANUFACTURER_CODE=Wrbn", "PLUGIN_CODE=Ab"};
        ASSERT_GE(values.size(), expected.size()) << recorded;
        EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 4), expected) << recorded;
    }
}

namespace
{
// A socket file at the path, bound and left (its name stays once the socket is closed).
bool makeSocketFile(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof(address.sun_path))
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int made = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = made >= 0 && ::bind(made, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (made >= 0)
        ::close(made);
    return bound;
}
} // namespace

TEST_F(ExportJuceCli, SpecialFilesInTheResourcesAreLeftOutWithALineAndTheRestStays)
{
    exportProject();
    writeText(resources() / "assets" / "keep.txt", "the user's asset");
    fs::create_symlink("../presets/Lead.xmlpreset", resources() / "assets" / "lead-link");
    ASSERT_EQ(::mkfifo((resources() / "assets" / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(makeSocketFile(resources() / "sock")) << resources();

    const auto result = fx.run({"X/WB_Project/Song.wirebench", "--autosavejuce", "--dump", "d.json"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    // Named as the export names the project: by the path the document was loaded by.
    for (const fs::path& special : {fs::path("X/Resources/assets/pipe"), fs::path("X/Resources/sock")})
        EXPECT_TRUE(hasOutputLine(result.out, "Left out of the new resources folder (not a regular file or folder): " +
                                                  special.string()))
            << result.out;
    EXPECT_EQ(readFile(resources() / "assets" / "keep.txt"), "the user's asset");
    EXPECT_EQ(readFile(resources() / "presets" / "Lead.xmlpreset"), "<Preset name=\"Lead\"/>\n");
    ASSERT_TRUE(fs::is_symlink(resources() / "assets" / "lead-link"));
    EXPECT_EQ(fs::read_symlink(resources() / "assets" / "lead-link"), "../presets/Lead.xmlpreset");
    // The next export does not meet them again.
    const auto next = fx.run({"X/WB_Project/Song.wirebench", "--autosavejuce", "--dump", "d.json"});
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_EQ(next.out.find("Left out of the new resources folder"), std::string::npos) << next.out;
}

TEST_F(ExportJuceCli, AResourceWhoseNameIsNotUtf8FailsTheExportAndTheResourcesStay)
{
    exportProject();
    const std::string latin1 = std::string("b\xE4") + "d.png";
    writeText(resources() / latin1, "the user's picture");
    const auto before = filesUnder(resources());

    const auto result = fx.run({"X/WB_Project/Song.wirebench", "--autosavejuce", "--dump", "d.json"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_TRUE(hasOutputLine(
        result.out, "Can't copy X/Resources/b\\xE4d.png into the new resources folder (a name that is not valid "
                    "UTF-8); rename or move it and export again."))
        << result.out;
    EXPECT_EQ(filesUnder(resources()), before);
    EXPECT_EQ(readFile(resources() / latin1), "the user's picture");
}

// The user's own assets folder beside the project, Resources2, goes into the build whole, by the
// list's pattern. In a project folder every user may write, what a stranger put there (the folder
// itself, a link to the runner's private folder, an entry inside the user's own) is left out of
// the build with a line naming them, and the files that stay are listed by name. In a project
// folder not every user may write, another user's Resources2 is the team's, and taken.
TEST_F(ExportJuceCli, AStrangersEntriesAtResources2AreLeftOutOfTheBuild)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's entries need root to make";
    const uid_t stranger = 65534;
    const fs::path assets = project() / "Resources2";
    const fs::path privateFolder = fx.cli.folder() / "private";
    writeText(privateFolder / "keep", "the runner's private line\n");
    ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
    const struct
    {
        const char* name;
        mode_t project;                 // the project folder's mode
        const char* made;               // what is made at Resources2: "folder", "link" (to the private folder)
        uid_t owner;                    // whose Resources2 is
        bool strangerInside;            // a stranger's s.bin and sdir/t.bin inside it as well
        bool byPattern;                 // the list takes the folder by its pattern
        std::vector<std::string> taken; // what a configure takes, below Resources2
        std::vector<std::string> named; // what the lines name as left out, below the project
    } cases[] = {
        {"the user's own folder", 0777, "folder", 0, false, true, {"a.bin", "sub/b.bin"}, {}},
        {"a stranger's folder", 0777, "folder", stranger, false, false, {}, {"Resources2"}},
        {"a stranger's link to the runner's private folder", 0777, "link", stranger, false, false, {}, {"Resources2"}},
        {"the user's own folder holding a stranger's entries",
         0777,
         "folder",
         0,
         true,
         false,
         {"a.bin", "sub/b.bin"},
         {"Resources2/s.bin", "Resources2/sdir"}},
        {"another user's folder in a project not every user may write",
         0755,
         "folder",
         stranger,
         false,
         true,
         {"a.bin", "sub/b.bin"},
         {}},
    };
    exportProject();
    ASSERT_EQ(::chmod(fx.cli.folder().path().c_str(), 0755), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(assets);
        ASSERT_EQ(::chmod(project().c_str(), c.project), 0);
        if (std::string(c.made) == "link")
            fs::create_directory_symlink(privateFolder, assets);
        else
        {
            writeText(assets / "a.bin", "a");
            writeText(assets / "sub" / "b.bin", "b");
            ASSERT_EQ(::chmod(assets.c_str(), 0777), 0);
            for (const auto& entry : fs::recursive_directory_iterator(assets))
                ASSERT_EQ(::chown(entry.path().c_str(), c.owner, c.owner), 0);
        }
        ASSERT_EQ(::lchown(assets.c_str(), c.owner, c.owner), 0);
        if (c.strangerInside)
        {
            writeText(assets / "s.bin", "the stranger's");
            writeText(assets / "sdir" / "t.bin", "the stranger's");
            for (const fs::path& entry : {assets / "s.bin", assets / "sdir", assets / "sdir" / "t.bin"})
                ASSERT_EQ(::chown(entry.c_str(), stranger, stranger), 0);
        }

        const auto result = fx.run({"X/WB_Project/Song.wirebench", "--autosavejuce", "--dump", "d.json"});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        const std::string list = readFile(resources() / "CMakeLists.txt");
        EXPECT_EQ(list.rfind("file(GLOB_RECURSE AssetFiles CONFIGURE_DEPENDS "
                             "\"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/*\")\n\n# Don't edit manualy.",
                             0) == 0,
                  c.byPattern)
            << list;
        const fs::path test = fx.cli.folder() / "listing";
        fs::remove_all(test);
        writeText(test / "CMakeLists.txt",
                  std::string("cmake_minimum_required(VERSION 3.16)\nproject(listing NONE)\n") + juceStubs +
                      "add_subdirectory(\"" + resources().string() + "\" res)\n");
        std::vector<std::string> taken;
        for (const std::string& line : lines(configure(test, test / "build")))
            if (const auto at = line.find("/Resources2/"); at != std::string::npos)
                taken.push_back(line.substr(at + std::strlen("/Resources2/")));
        EXPECT_EQ(taken, c.taken) << list;
        std::size_t leftOut = 0;
        for (const std::string& line : lines(result.out))
            leftOut += line.rfind("Left out of the plugin's binary data: ", 0) == 0;
        EXPECT_EQ(leftOut, c.named.size()) << result.out;
        for (const std::string& named : c.named)
            EXPECT_NE(result.out.find("Left out of the plugin's binary data: " + (project() / named).string() +
                                      ": it belongs to nobody"),
                      std::string::npos)
                << result.out;
        // What is there stays as it was.
        EXPECT_EQ(fs::is_symlink(assets), std::string(c.made) == "link");
        if (c.strangerInside)
        {
            EXPECT_EQ(readFile(assets / "sdir" / "t.bin"), "the stranger's");
        }
    }
}
