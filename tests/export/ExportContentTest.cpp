// The exporter's generated texts and names: the static-link list, the
// parameter header, the resources list, preset kinds, program names as file
// names and the flattened names of skin files.

#include "export/JuceProject.h"
#include "export/PluginIdentity.h"
#include "export/PresetsAndImages.h"
#include "moduledb/ModuleRegistry.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// A type with a DSP part (an audio pin), a GUI part (a GUI section) or both.
std::string pluginXml(const std::string& id, bool dsp, bool gui)
{
    // The id also serves as the name and goes into the XML unescaped, so a test id must not hold
    // characters such as & or a quote. With both flags false, the plug-in has neither an Audio nor
    // a GUI section.
    std::string xml = "<Plugin id=\"" + id + "\" name=\"" + id + "\" category=\"Test\">";
    if (dsp)
        xml += "<Audio><Pin name=\"Out\" datatype=\"float\" rate=\"audio\" direction=\"out\"/></Audio>";
    if (gui)
        xml += "<GUI><Pin name=\"Value\" datatype=\"float\"/></GUI>";
    return xml + "</Plugin>";
}

TEST(MakeStaticLinkFile, ListsTheDspAndGuiPartsOfTypesInUse)
{
    ModuleRegistry registry;
    // The types are registered in another order than the expected lines, so the comparison also
    // pins the sorting by name.
    const std::string list = "<PluginList>" + pluginXml("WB Oscillator", true, true) +
                             pluginXml("Level Gui", false, true) + pluginXml("Wirebench Wave Shaper", true, false) +
                             pluginXml("Unused", true, true) + "</PluginList>";
    registry.registerXml(list.c_str());
    for (const wchar_t* id : {L"WB Oscillator", L"Level Gui", L"Wirebench Wave Shaper"})
    {
        // The pointer is written through just below, so a failed lookup has to end the test here.
        // "Unused" is registered but never marked, and so must be missing from both lists.
        Module_Info* type = registry.findModule(id);
        ASSERT_NE(type, nullptr);
        type->inUse = true;
    }
    // A type with both parts gives two lines, the second with _Gui; "Level Gui" has only a GUI
    // part and gives one line without that suffix. Spaces and the leading "WB" or "Wirebench" are
    // dropped, so "Wirebench Wave Shaper" becomes WaveShaper.
    EXPECT_EQ(makeStaticLinkFile(registry, true), "INIT_STATIC_FILE(LevelGui);\n"
                                                  "INIT_STATIC_FILE(Oscillator);\n"
                                                  "INIT_STATIC_FILE(Oscillator_Gui);\n"
                                                  "INIT_STATIC_FILE(WaveShaper);\n");
    // Without GUI parts the Oscillator_Gui line goes, and so does the whole entry of the GUI-only
    // type.
    EXPECT_EQ(makeStaticLinkFile(registry, false), "INIT_STATIC_FILE(Oscillator);\nINIT_STATIC_FILE(WaveShaper);\n");
    ModuleRegistry empty;
    EXPECT_EQ(makeStaticLinkFile(empty, true), "");
}

TEST(MakeParametersHeader, NamesEveryParameterAndCompilesOnItsOwn)
{
    // The ids leave a gap on purpose: each enumerator must carry its own id, not its position.
    // NUM_PARAMS, written without a value, then becomes 4 here, one past the highest id, although
    // there are two parameters.
    const std::map<int32_t, std::pair<std::string, int32_t>> names{{0, {"PARAM_GAIN", 6}}, {3, {"PARAM_NAME", 1}}};
    const std::string header = makeParametersHeader(names);
    // Searching backwards from position 0 can match only at the start, so this checks the header's
    // opening text.
    EXPECT_EQ(header.rfind("#pragma once\n#include <cstdint>\n#include <map>\n\nnamespace WbParameters {\nenum {\n"
                           "PARAM_GAIN = 0, // (float)\nPARAM_NAME = 3, // (string)\nNUM_PARAMS\n};\n",
                           0),
              0u)
        << header;
    EXPECT_NE(header.find("{PARAM_GAIN, \"PARAM_GAIN\"},\n{PARAM_NAME, \"PARAM_NAME\"},\n"), std::string::npos);
    EXPECT_EQ(header.back(), '}');
}

TEST(MakeResourcesCMakeList, QuotesEveryNameAndRefusesControlCharacters)
{
    std::string text;
    ASSERT_TRUE(makeResourcesCMakeList({"dsp.wb.xml", "a;b$c\"d.png"}, text));
    // Inside a quoted CMake argument a plain quote would end the name and $ could begin a variable
    // reference, while a bare semicolon would split the list; each therefore gets a backslash.
    EXPECT_NE(text.find("juce_add_binary_data(BinaryData SOURCES \n${AssetFiles}\n\"dsp.wb.xml\"\n"
                        "\"a\\;b\\$c\\\"d.png\"\n)\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(makeResourcesCMakeList({"line\nbreak"}, text));
}

TEST(PresetTypeFromExtension, ExactExtensionsOnly)
{
    // 3 is the answer for whatever matches none of the three: another case, a missing dot, a
    // longer extension or an empty string.
    const std::pair<const char*, int> cases[] = {{".vstpreset", 0}, {".aupreset", 1},  {".xmlpreset", 2},
                                                 {".XMLPRESET", 3}, {".txt", 3},       {"", 3},
                                                 {"vstpreset", 3},  {".vstpreset2", 3}};
    for (const auto& [extension, kind] : cases)
        EXPECT_EQ(presetTypeFromExtension(extension), kind) << extension;
}

TEST(SanitiseFileName, DropsTheCharactersAFileNameCannotHold)
{
    // Characters are removed, not replaced, and the space stays: "A/B: C?" loses the slash, the
    // colon and the question mark.
    EXPECT_EQ(sanitiseFileName(L"A/B: C?"), L"AB C");
    EXPECT_EQ(sanitiseFileName(L"<x>|\"y\"*^\\z"), L"xyz");
    // A name of dots alone would mean the parent folder; it comes back empty.
    EXPECT_EQ(sanitiseFileName(L".."), L"");
}

TEST(ImageResourceName, FlattensPathsIntoOneName)
{
    // This prefix ends with a separator and the document's skin folder does not. That is why
    // "default/knob.bmp" remains of the first case, while the second keeps its slash and gives
    // "PSS" followed by "__knob.png".
    const std::string skins = "/home/u/Wirebench Projects/skins/";
    const std::string own = "/home/u/songs/Song.skin";
    struct Case
    {
        std::string uri;
        std::string documentSkinFolder;
        std::string name;
    };
    // Either kind of slash becomes two underscores and a colon one, so "C:\" turns into "C___".
    const Case cases[] = {
        {skins + "default/knob.bmp", own, "default__knob.bmp"},
        {own + "/knob.png", own, "PSS__knob.png"},
        // Without a separator after it, a longer folder name is not the document's skin folder.
        {own + "2/knob.png", own, "__home__u__songs__Song.skin2__knob.png"},
        // An unsaved document has no skin folder: nothing starts with "PSS".
        {"/tmp/knob.png", "", "__tmp__knob.png"},
        {"C:\\skins\\x.png", own, "C___skins__x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageResourceName(c.uri, skins, c.documentSkinFolder), c.name) << c.uri;
}

TEST(CollectImageFiles, ReadsEachNameOnceWithTheMaskOfABitmap)
{
    wbtest::TempFolder folder;
    const std::string skins = folder.path().string() + "/";
    std::filesystem::create_directories(folder / "default");
    std::ofstream(folder / "default" / "knob.bmp") << "knob";
    std::ofstream(folder / "default" / "knob_mask.bmp") << "mask";
    std::ofstream(folder / "default" / "face.png") << "face";
    // The second and third URIs differ only in the slash, and both flatten to default__face.png.
    const std::multimap<int32_t, std::string> uris{{1, skins + "default/knob.bmp"},
                                                   {2, skins + "default/face.png"},
                                                   {3, skins + "default\\face.png"},
                                                   {4, skins + "default/missing.bmp"}};
    std::vector<std::string> opened;
    const auto images =
        collectImageFiles(uris, skins, "",
                          [&](const std::string& uri, std::string& bytes)
                          {
                              // Noted before the file is opened, so that failed attempts are
                              // counted too.
                              opened.push_back(uri);
                              std::ifstream in(uri, std::ios::binary);
                              if (!in)
                                  return false;
                              bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                              return true;
                          });
    const std::map<std::string, std::string> expected{
        {"default__face.png", "face"}, {"default__knob.bmp", "knob"}, {"default__knob_mask.bmp", "mask"}};
    // The missing bitmap leaves no entry. The map cannot tell a URI that was skipped from one that
    // failed to open, hence the counts of attempts below.
    EXPECT_EQ(images, expected);
    // The second URI of a name is not opened; a missing bitmap's mask is still tried.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), skins + "default\\face.png"), 0);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), skins + "default/missing_mask.bmp"), 1);
}
} // namespace
