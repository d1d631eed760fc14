/*
 * Checks how the editor finds resource files and keeps track of those in use. A lookup plans
 * candidate paths from the document's own skin folder down to the fallback skin, takes a file that
 * exists, and can record it under a module's handle. The other tests cover the reverse step, from
 * a full path to the short name stored in a document, and the font text that is generated instead
 * of read from disk. Most tests use a manager of their own; the last needs the shared one.
 */
#include "skins/GmpiResourceManager_editor.h"

#include "ViewsTestEnvironment.h"
#include "core/TextEncoding.h"
#include "interfaces/MpFiles.h"
#include "moduledb/MpString.h"
#include "moduledb/ProgramFolders.h"
#include "skins/SkinManager.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace
{
// A private manager over a temporary folder, so records and paths do not leak between tests. The
// folder is declared before the manager because the constructor body builds both paths from it.
struct EditorResources
{
    wbtest::TempFolder temp;
    GmpiResourceManager_editor manager;

    EditorResources()
    {
        manager.resourceFolder(resourcefolder::skins) = fromFileSystemPath(temp.path() / "skins");
        // The document's path without its extension: "songs/a" makes "songs/a.skin" the folder
        // searched first.
        manager.documentBasePath = fromFileSystemPath(temp.path() / "songs" / "a");
    }
    std::wstring at(const std::string& relative) const { return fromFileSystemPath(temp.path() / relative); }
};
} // namespace

TEST(GmpiResourceManagerEditor, ImageCandidatesStartInTheDocumentsSkinFolder)
{
    EditorResources r;
    std::vector<std::wstring> expected;
    // The order is the priority: the document's skin, the skin asked for, the default skin, then
    // the fallback.
    for (const char* folder : {"songs/a.skin", "skins/dark", "skins/default", "skins/_fallback"})
    {
        const std::wstring stem = r.at(folder) + L"/knob";
        // The bare name comes before the names with extensions, so each folder gives five
        // candidates and the whole plan has 20.
        expected.push_back(stem);
        for (const wchar_t* extension : {L".png", L".bmp", L".jpg", L".svg"})
            expected.push_back(stem + extension);
    }
    // The extension of the requested name is dropped before the image extensions are tried, so
    // "knob.png" may also be found as "knob.svg".
    EXPECT_EQ(r.manager.planLookup("dark", "knob.png", "Image").candidates, expected);

    // "global" is the skin's text; as an image the image extensions replace ".txt".
    EXPECT_EQ(r.manager.planLookup("dark", "global", "").candidates[1], r.at("songs/a.skin") + L"/global.txt");
    EXPECT_EQ(r.manager.planLookup("dark", "global", "Image").candidates[1], r.at("songs/a.skin") + L"/global.png");
    // Absolute names stay out of the skin folders.
    EXPECT_EQ(r.manager.planLookup("dark", "/img/knob.png", "Image").candidates.front(), L"/img/knob.png");
}

TEST(GmpiResourceManagerEditor, FoundResourcesAreRecordedOnlyWhenAsked)
{
    EditorResources r;
    // The file exists only in the default skin, so asking for "dark" has to fall through to it.
    r.temp.write("skins/default/knob.png", "png");
    gmpi_sdk::MpString uri;
    // Finding alone leaves the records untouched; recording takes the last argument of
    // ResolveResource or an explicit registration.
    EXPECT_EQ(r.manager.FindResourceUri(5, "dark", "knob", "Image", &uri), gmpi::result::ok);
    EXPECT_EQ(uri.str(), wideToUtf8(r.at("skins/default/knob.png")));
    EXPECT_TRUE(r.manager.resourceUris.empty());

    EXPECT_EQ(r.manager.ResolveResource(5, "dark", "knob", "Image", &uri, true), gmpi::result::ok);
    // A failed lookup empties the string, so the address found before does not linger, and nothing
    // is recorded for handle 6.
    EXPECT_EQ(r.manager.ResolveResource(6, "dark", "missing", "Image", &uri, true), gmpi::result::fail);
    EXPECT_EQ(uri.str(), "");
    r.manager.RegisterResourceUri(4, "res://x");
    // A multimap, because one module may use several resources.
    const std::multimap<int32_t, std::string> recorded = {{4, "res://x"},
                                                          {5, wideToUtf8(r.at("skins/default/knob.png"))}};
    EXPECT_EQ(r.manager.resourceUris, recorded);
    r.manager.ClearResourceUris(5);
    EXPECT_EQ(r.manager.resourceUris.size(), 1u);
    r.manager.ClearAllResourceUris();
    EXPECT_TRUE(r.manager.resourceUris.empty());

    // The document's service records too.
    IDocumentResources& service = r.manager;
    // This interface has no recording argument; the entry under handle 9 below shows that it
    // records by itself.
    service.ResolveResource(9, "dark", "knob", "Image");
    service.SetDocumentBasePath(L"/elsewhere/b");
    EXPECT_EQ(r.manager.GetDocumentSkinFolder(), L"/elsewhere/b.skin");
    // Moving the document to another base path keeps the entries recorded before.
    ASSERT_EQ(r.manager.resourceUris.size(), 1u);
    EXPECT_EQ(r.manager.resourceUris.begin()->first, 9);
}

TEST(GmpiResourceManagerEditor, StoredImagePathsAreRelativeToTheirSkin)
{
    EditorResources r;
    struct Row
    {
        std::string path;
        std::string stored;
    };
    const std::string root = r.temp.path().string();
    // In a named skin the subfolder is kept, "knobs/k.png", but in the document's own skin only
    // the file name is. The match must end at a folder boundary: "a.skinny" starts with "a.skin"
    // but is another folder. A path in no skin is stored whole.
    const Row rows[] = {
        {root + "/skins/dark/knobs/k.png", "knobs/k.png"},
        {root + "/skins/dark/k.png", "k.png"},
        {root + "/songs/a.skin/knobs/k.png", "k.png"},
        {root + "/skins/k.png", root + "/skins/k.png"}, // in no skin
        {root + "/elsewhere/k.png", root + "/elsewhere/k.png"},
        {root + "/songs/a.skinny/k.png", root + "/songs/a.skinny/k.png"},
        // ".." climbs from where "dark" leads, which may be anywhere: no name in a skin.
        {root + "/skins/dark/../default/k.png", root + "/skins/dark/../default/k.png"},
        {root + "/skins/./dark/k.png", "k.png"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(r.manager.GetRelativeResourcePath(row.path), row.stored);
    }
}

TEST(GmpiResourceManagerEditor, GlobalTextIsServedForTheSkinBeforeIt)
{
    auto& manager = GmpiResourceManager_editor::Instance();
    const std::string expected = SkinManager::Instance().BuildGlobalTxt(L"default");
    // Without this check two empty texts would compare equal and the test would prove nothing.
    ASSERT_NE(expected.find("FONT_CATEGORY \"normal\""), std::string::npos);

    const std::string skins = wideToUtf8(testSkinsFolder());
    // The skin is the folder just before the file name, so a short address and a full path must
    // serve the same text.
    for (const std::string& uri : {std::string("default/global.txt"), skins + "default/global.txt"})
    {
        SCOPED_TRACE(uri);
        gmpi::IProtectedFile2* file = nullptr;
        ASSERT_EQ(manager.OpenUri(uri.c_str(), &file), gmpi::result::ok);
        EXPECT_EQ(wbtest::protectedFileBytes(file), expected);
        // The caller holds the only reference, so releasing it must bring the count to 0.
        EXPECT_EQ(file->release(), 0);
    }
    EXPECT_EQ(skinNameOfGlobalTxtUri("/x/skins/dark/global.txt"), "dark");
    // With no folder before the file name there is no skin to name, and the result is empty.
    EXPECT_EQ(skinNameOfGlobalTxtUri("global.txt"), "");

    // The non-null start value shows that the refused request clears the pointer.
    gmpi::IProtectedFile2* file = reinterpret_cast<gmpi::IProtectedFile2*>(0x1);
    EXPECT_EQ(manager.OpenUri("default/__fontMetrics.txt", &file), gmpi::result::notSupported);
    EXPECT_EQ(file, nullptr);
}
