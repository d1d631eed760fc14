/*
 * Checks what BundleInfo works out from a program's path: its folders, whether the program is an
 * editor, and the plug-in metadata beside it. The constructor does this work and looks at the
 * disk, so tests that need files create them first and build a new object after each change. The
 * other metadata cases pass XML straight to readMetadata on an object already built. The documents
 * folder also depends on an environment variable, which one test sets and puts back.
 */
#include "moduledb/BundleInfo.h"

#include "PluginFolderFixture.h"

#include "moduledb/ProgramFolders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(BundleInfo, FoldersOfAProgramInsideAndOutsideABundle)
{
    struct Row
    {
        const wchar_t* executable;
        bool inBundle;
        const wchar_t* contents;
        // Outside a bundle this is the folder above Contents if there is one, as C:\x, and
        // otherwise the program's own path.
        const wchar_t* bundle;
        const wchar_t* resources;
        const wchar_t* plugins;
    };
    // Paths are compared as text. The given separators are kept and added folder names follow a
    // forward slash, so C:\p.vst3\Contents becomes C:\p.vst3\Contents/Resources/.
    const Row rows[] = {
        {L"C:\\p.vst3\\Contents\\x86_64-win\\p.vst3", true, L"C:\\p.vst3\\Contents", L"C:\\p.vst3",
         L"C:\\p.vst3\\Contents/Resources/", L"C:\\p.vst3\\Contents/Plugins/"},
        {L"/opt/p.vst3/Contents/x86_64-linux/p.so", true, L"/opt/p.vst3/Contents", L"/opt/p.vst3",
         L"/opt/p.vst3/Contents/Resources/", L"/opt/p.vst3/Contents/Plugins/"},
        // "x" has no extension: a folder called Contents, not a bundle.
        {L"C:\\x\\Contents\\p.exe", false, L"C:\\x\\Contents", L"C:\\x", L"C:\\x\\Contents\\",
         L"C:\\x\\Contents/PlugIns/"},
        {L"C:\\tools\\WirebenchCL.exe", false, L"C:\\tools", L"C:\\tools\\WirebenchCL.exe", L"C:\\tools\\",
         L"C:\\tools/PlugIns/"},
    };
    for (const auto& row : rows)
    {
        const BundleInfo info(row.executable);
        SCOPED_TRACE(testing::PrintToString(fs::path(info.getBundleFolder()).string()));
        EXPECT_EQ(info.inBundle, row.inBundle);
        EXPECT_EQ(info.getContentsFolder(), row.contents);
        EXPECT_EQ(info.getBundleFolder(), row.bundle);
        EXPECT_EQ(info.getResourceFolder(), row.resources);
        EXPECT_EQ(info.getPluginsFolder(), row.plugins);
    }
}

// The stages go from the weakest choice to the strongest: neither folder exists, then one in an
// ancestor, then one beside the program as well. The first answer names a folder that is not
// there.
TEST(BundleInfo, FactoryModuleFolderIsBesideTheProgramOrInAnAncestorsWirebench2)
{
    wbtest::TempFolder temp;
    const auto program = temp.path() / "app" / "build" / "bin" / "WirebenchCL";
    fs::create_directories(program.parent_path());
    EXPECT_EQ(BundleInfo(wide(program)).pluginsFolder, wide(program.parent_path() / "PlugIns") + L"/");

    // The search climbs from bin through build to app before it meets this folder.
    fs::create_directories(temp.path() / "app" / "Wirebench2" / "PlugIns");
    EXPECT_EQ(BundleInfo(wide(program)).pluginsFolder, wide(temp.path() / "app" / "Wirebench2" / "PlugIns") + L"/");

    fs::create_directories(program.parent_path() / "PlugIns");
    EXPECT_EQ(BundleInfo(wide(program)).pluginsFolder, wide(program.parent_path() / "PlugIns") + L"/");
}

TEST(BundleInfo, AnOverriddenFactoryFolderWinsOutsideABundle)
{
    BundleInfo info(L"/tools/WirebenchCL");
    info.overridePluginsFolder(L"/mods/factory");
    EXPECT_TRUE(info.pluginsFolderOverridden);
    EXPECT_EQ(info.getPluginsFolder(), L"/mods/factory");
    // With the field empty the getter falls back to the program's folder, even after an override.
    info.pluginsFolder.clear();
    EXPECT_EQ(info.getPluginsFolder(), L"/tools/"); // the program's own folder
}

// The match heeds case and is no plain prefix test: wirebenchcl.exe and WirebenchX are refused.
// MARL counts at the start of a name, as in MARLrunner.exe, but not at the end, as in xMARL.
TEST(BundleInfo, EditorModeComesFromTheProgramFileName)
{
    for (const wchar_t* name : {L"Wirebench2.exe", L"WirebenchCL.exe", L"WirebenchCL", L"Wirebench.exe", L"Wirebench",
                                L"my_tests.exe", L"moduledb_tests", L"MARLrunner.exe"})
        EXPECT_TRUE(isEditorFileName(name)) << fs::path(name).string();
    for (const wchar_t* name : {L"wirebenchcl.exe", L"Host.exe", L"WirebenchX", L"xMARL"})
        EXPECT_FALSE(isEditorFileName(name)) << fs::path(name).string();
    EXPECT_TRUE(BundleInfo::instance().isEditor);
}

TEST(BundleInfo, UserDocumentsFolderEndsInASeparator)
{
    const std::wstring folder = BundleInfo(L"/x/WirebenchCL").getUserDocumentsFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
}

TEST(BundleInfo, ResourceDataIsTheFileInTheResourceFolder)
{
    wbtest::TempFolder temp;
    // The length is given because a string made from the literal alone would end at the zero byte.
    temp.write("data.bin", std::string("a\0b", 3));
    const BundleInfo info(wide(temp.path() / "WirebenchCL"));
    EXPECT_EQ(info.getResourceData("data.bin"), std::string("a\0b", 3));
    EXPECT_EQ(info.getResourceData("absent.bin"), "");
}

TEST(BundleInfo, APlugInReadsItsMetadataFile)
{
    wbtest::TempFolder temp;
    // Written before the object is built, since the constructor reads it. The file name need not
    // match Synth.so, and the second Plugin must not replace values of the first.
    temp.write("factory.wb.xml", R"(<Root><Vendor Name="Acme"/><Plugins>
        <Plugin Name="Synth" subCategories="Instrument" ManufacturerId="Acme" PluginID="1234abc"
                outputsAsStereoPairs="true" monoUseOk="true" emulateIgnorePC="1" numMidiIn="1" vst316ChanCc="true"
                latencyCompensation="2" inputCount="2" outputCount="4" outputNames="L,R"/>
        <Plugin Name="Second"/></Plugins></Root>)");
    const BundleInfo info(wide(temp.path() / "Synth.so"));
    EXPECT_FALSE(info.isEditor);
    EXPECT_EQ(info.vendorName, "Acme");
    EXPECT_EQ(info.pluginName, "Synth");
    EXPECT_EQ(info.subCategories, "Instrument");
    EXPECT_EQ(info.manufacturerId, "Acme");
    EXPECT_EQ(info.pluginId, 1234);
    EXPECT_TRUE(info.outputsAsStereoPairs);
    EXPECT_TRUE(info.monoUseOk);
    EXPECT_TRUE(info.emulateIgnorePC);
    EXPECT_EQ(info.numMidiIn, 1);
    EXPECT_TRUE(info.vst316ChanCc);
    EXPECT_EQ(info.latencyCompensation, 2);
    EXPECT_EQ(info.inputCount, 2);
    EXPECT_EQ(info.outputCount, 4);
    EXPECT_EQ(info.outputNames, (std::vector<std::string>{"L", "R"}));
    EXPECT_TRUE(info.nativePresetsFolder.empty()); // not inside a ".component/"
}

TEST(BundleInfo, MetadataValuesByCase)
{
    struct Row
    {
        const char* attributes;
        // 1 here and 2 in the test above are kept; 3 and text that is no number read as 0.
        int32_t latency;
        bool vst316ChanCc;
    };
    const Row rows[] = {
        {R"(latencyCompensation="1")", 1, false},
        {R"(latencyCompensation="3")", 0, false},
        {R"(latencyCompensation="x")", 0, false},
        {R"(vst316ChanCc="true")", 0, false}, // no MIDI input: ignored
        {R"(numMidiIn="0" vst316ChanCc="true")", 0, false},
        {R"(numMidiIn="2" vst316ChanCc="true")", 0, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        BundleInfo info(L"/x/WirebenchCL");
        info.readMetadata(std::string("<R><Plugins><Plugin ") + row.attributes + "/></Plugins></R>");
        EXPECT_EQ(info.latencyCompensation, row.latency);
        EXPECT_EQ(info.vst316ChanCc, row.vst316ChanCc);
    }
}

TEST(BundleInfo, MissingPartsOfTheMetadataReadAsEmpty)
{
    // The last three texts are empty, cut short or no XML at all; they must give the same defaults
    // as well-formed XML with nothing in it.
    for (const char* text :
         {"<R/>", "<R><Vendor/><Plugins/></R>", "<R><Plugins><Plugin/></Plugins></R>", "", "<R", "not xml"})
    {
        SCOPED_TRACE(text);
        BundleInfo info(L"/x/WirebenchCL");
        info.readMetadata(text);
        EXPECT_EQ(info.vendorName, "");
        EXPECT_EQ(info.pluginName, "");
        EXPECT_EQ(info.pluginId, -1);
        EXPECT_TRUE(info.outputNames.empty());
        EXPECT_EQ(info.latencyCompensation, 0);
    }
}

TEST(BundleInfo, PlugInIdText)
{
    struct Row
    {
        const char* text;
        int32_t id;
    };
    // 3000000000 fits in 32 unsigned bits, so it is kept and wraps to 3000000000 - 4294967296 =
    // -1294967296. 4294967296 needs a 33rd bit and gives -1, as does text that starts with no
    // number.
    const Row rows[] = {
        {"1234abc", 1234}, {"  42", 42}, {"+7", 7},           {"-5", -5},         {"3000000000", -1294967296},
        {"abc", -1},       {"", -1},     {"99999999999", -1}, {"4294967296", -1}, {nullptr, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parsePluginIdText(row.text), row.id) << (row.text ? row.text : "(null)");
}

TEST(BundleInfo, AComponentKeepsItsPresetsInTheDocumentsFolder)
{
    const char* saved = std::getenv("WIREBENCH_DOCUMENTS_DIR");
    // Copied before setenv, which may invalidate the text getenv points to; afterwards the pointer
    // is only tested for null.
    const std::string previous = saved ? saved : "";
    setenv("WIREBENCH_DOCUMENTS_DIR", "/home/u/Documents", 1);
    BundleInfo info(L"/Library/Audio/Plug-Ins/Components/Synth.component/Contents/MacOS/Synth");
    info.readMetadata(R"(<R><Vendor Name="Acme"/></R>)");
    // The documents folder ends in a separator and the added part starts with one, hence the
    // double slash. Acme comes from the metadata, Synth from the path, as the XML names no
    // plug-in.
    EXPECT_EQ(info.nativePresetsFolder, L"/home/u/Documents//Library/Audio/Presets/Acme/Synth/");
    // Reached even after a mismatch, because EXPECT_EQ goes on. A variable that was unset is
    // removed again, not left empty.
    if (saved)
        setenv("WIREBENCH_DOCUMENTS_DIR", previous.c_str(), 1);
    else
        unsetenv("WIREBENCH_DOCUMENTS_DIR");
}
