#include "skins/SkinManager.h"

#include "core/TextEncoding.h"
#include "moduledb/GmpiResourceManager.h"
#include "moduledb/MessageCapture.h"
#include "moduledb/ProgramFolders.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// A documents folder and a program folder with factory skins, in a temporary folder.
struct SkinFolders
{
    wbtest::TempFolder temp;
    GmpiResourceManager resources; // answers the document's own skin folder

    SkinManager::Folders folders() const
    {
        SkinManager::Folders f;
        f.skinsFolder = appendPath(fromFileSystemPath(temp.path() / "docs" / "skins"), L"");
        f.versionFile = temp.path() / "docs" / ".resource_version";
        f.factorySkins = temp.path() / "program" / "Resources" / "skins";
        return f;
    }
    void factoryFile(const std::string& relative, const std::string& text) const
    {
        temp.write("program/Resources/skins/" + relative, text);
    }
    void userFile(const std::string& relative, const std::string& text) const
    {
        temp.write("docs/skins/" + relative, text);
    }
    std::string userText(const std::string& relative) const
    {
        return wbtest::fileBytes(temp.path() / "docs/skins" / relative);
    }
    std::string version() const { return wbtest::fileBytes(temp.path() / "docs" / ".resource_version"); }

    std::vector<std::wstring> skinNames(const SkinManager& manager) const
    {
        std::vector<std::wstring> names;
        for (const auto& skin : manager.skins())
            names.push_back(skin->name);
        return names;
    }
};

bool saidLine(const MessageCapture& capture, const std::wstring& start)
{
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return text.compare(0, start.size(), start) == 0; });
}

const std::wstring noDefaultSkin =
    L"Error: Can't find the default skin directory.  You may need to re-install Wirebench.  ";
} // namespace

TEST(SkinManager, FirstUseInstallsTheFactorySkinsAndRecordsTheVersion)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\nfont-size 10\n");
    f.factoryFile("default/knob.png", "png");
    f.factoryFile("dark/global.txt", "FONT_CATEGORY normal\nfont-size 14\n");
    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(f.version(), "109");
    EXPECT_EQ(f.userText("default/knob.png"), "png");
    EXPECT_EQ(manager.GetSkinsFolder(), f.folders().skinsFolder);

    auto names = f.skinNames(manager);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], L"global");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"global", L"dark", L"default"}));
    for (std::size_t i = 0; i < manager.skins().size(); ++i)
        EXPECT_EQ(manager.skins()[i]->index, static_cast<int32_t>(i));
    // "global" has no file of its own and takes the default skin's.
    ASSERT_EQ(manager.skins()[0]->fontCategories().size(), 1u);
    EXPECT_EQ(manager.skins()[0]->fontCategories()[0].size, 10);
    EXPECT_EQ(manager.GetSkin(L"dark")->fontCategories()[0].size, 14);
}

TEST(SkinManager, FontCategoriesAreTheFilesAsScannedResolvedWhenFirstAskedFor)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY title\nfont-size 11\nfont-family \"DejaVu Serif\"\n");
    SkinManager manager(f.folders(), &f.resources);
    // Skins are read once: a file changed after the scan is not read again.
    f.userFile("default/global.txt", "FONT_CATEGORY other\nfont-size 20\n");
    const auto& categories = manager.GetSkin(L"default")->fontCategories();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].name, L"title");
    EXPECT_EQ(categories[0].size, 11);
    EXPECT_EQ(categories[0].actualFace, L"DejaVu Serif");
    EXPECT_GT(categories[0].charHeight, 0);
    EXPECT_EQ(&manager.GetSkin(L"default")->fontCategories(), &categories);
}

TEST(SkinManager, TheUsersFilesAreNeverOverwritten)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "factory\n");
    f.factoryFile("default/knob.png", "png");
    {
        SkinManager first(f.folders(), &f.resources);
    }
    f.userFile("default/global.txt", "edited\n");

    // The same version: nothing is installed.
    {
        SkinManager second(f.folders(), &f.resources);
    }
    EXPECT_EQ(f.userText("default/global.txt"), "edited\n");

    // Another version: missing files come back, edited ones stay, the version is recorded again.
    f.temp.write("docs/.resource_version", "108");
    fs::remove(f.temp.path() / "docs/skins/default/knob.png");
    {
        SkinManager third(f.folders(), &f.resources);
    }
    EXPECT_EQ(f.userText("default/global.txt"), "edited\n");
    EXPECT_EQ(f.userText("default/knob.png"), "png");
    EXPECT_EQ(f.version(), "109");
}

TEST(SkinManager, FileSystemTroubleIsReportedAndTheRunGoesOn)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
    f.temp.write("docs", "a file where the documents folder should be");
    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_TRUE(saidLine(capture, L"Error: the skins could not be installed: "));
    EXPECT_TRUE(saidLine(capture, noDefaultSkin));
    EXPECT_EQ(capture.texts().size(), 2u);
    ASSERT_EQ(manager.skins().size(), 1u);
    EXPECT_EQ(manager.GetSkin(L"default")->name, L"global");
}

TEST(SkinManager, MissingDefaultSkinIsToldOnceWithTheFolderInSlashes)
{
    SkinFolders f;
    f.userFile("dark/global.txt", "");
    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(capture.texts(), std::vector<std::wstring>{noDefaultSkin + f.folders().skinsFolder});
}

TEST(SkinManager, SkinsAreFoundByNameInAnyCaseAndMissingOnesAreToldOnce)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "");
    f.factoryFile("dark/global.txt", "");
    SkinManager manager(f.folders(), &f.resources);
    Skin* standard = manager.GetSkin(L"default");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->name, L"default");

    MessageCapture capture;
    EXPECT_EQ(manager.GetSkin(L"DEFAULT"), standard);
    EXPECT_EQ(manager.GetSkin(L"Dark")->name, L"dark");
    EXPECT_TRUE(capture.messages.empty());

    EXPECT_EQ(manager.GetSkin(L"x"), standard);
    EXPECT_EQ(manager.GetSkin(L"X"), standard);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, L"Can't find skin 'x'. Using default");
    EXPECT_EQ(capture.messages[0].caption, L"");
    EXPECT_EQ(capture.messages[0].type, messagetype::warning);

    manager.GetSkin(L"y");
    manager.GetSkin(L"x");
    EXPECT_EQ(capture.texts(),
              (std::vector<std::wstring>{L"Can't find skin 'x'. Using default", L"Can't find skin 'y'. Using default",
                                         L"Can't find skin 'x'. Using default"}));
}

TEST(SkinManager, SkinsByIndexFallBackToTheDefault)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "");
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(manager.GetSkinByIndex(0)->name, L"global");
    EXPECT_EQ(manager.GetSkinByIndex(1)->name, L"default");
    EXPECT_EQ(manager.GetSkinByIndex(2)->name, L"default");
    EXPECT_EQ(manager.GetSkinByIndex(-1)->name, L"default");
    manager.ClearSkins();
    EXPECT_TRUE(manager.skins().empty());
    EXPECT_EQ(manager.GetSkin(L"default"), nullptr);
}

TEST(SkinManager, GlobalTextGathersTheSkinThenTheDefault)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n"
                                        "font-family \"DejaVu Sans\"\n"
                                        "font-size 11\n"
                                        "font-color #102030\n"
                                        "FONT_CATEGORY title\n"
                                        "font-size 30\n");
    f.factoryFile("fixture/global.txt", "; the fixture skin\n"
                                        "FONT_CATEGORY Title\n"
                                        "font-family \"Segoe UI\", \"DejaVu Sans\"\n"
                                        "font-size 14\n"
                                        "font-weight bold\n"
                                        "text-align center\n"
                                        "FONT_CATEGORY label\n"
                                        "font-family Arial ; not installed: stays Arial\n"
                                        "font-color #FFFFFF\n"
                                        "background-color #00112233\n"
                                        "vst3-vertical-offset -2\n"
                                        "legacy-vertical-offset 0\n"
                                        "text-decoration underline\n"
                                        "font-style italic\n"
                                        "font-weight 300\n"
                                        "text-align right\n");
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(manager.BuildGlobalTxt(L"fixture"), "\nFONT_CATEGORY \"label\"\n"
                                                  "font-size 12\n"
                                                  "vst3-vertical-offset -2\n"
                                                  "legacy-vertical-offset 0\n"
                                                  "font-weight light\n"
                                                  "text-align right\n"
                                                  "text-decoration underline\n"
                                                  "font-style italic\n"
                                                  "font-family \"DejaVu Sans\" \n"
                                                  "\nFONT_CATEGORY \"normal\"\n"
                                                  "font-size 11\n"
                                                  "font-color #102030\n"
                                                  "font-family \"DejaVu Sans\" \n"
                                                  "\nFONT_CATEGORY \"title\"\n"
                                                  "font-size 14\n"
                                                  "font-weight bold\n"
                                                  "text-align center\n"
                                                  "font-family \"DejaVu Sans\" \n");
}

TEST(SkinManager, TheDocumentsOwnSkinFolderWins)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY title\nfont-size 30\n");
    f.temp.write("songs/a.skin/global.txt", "FONT_CATEGORY TITLE\nfont-size 20\nfont-family \"DejaVu Serif\"\n");
    f.resources.documentBasePath = fromFileSystemPath(f.temp.path() / "songs" / "a");
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(manager.BuildGlobalTxt(L"default"), "\nFONT_CATEGORY \"title\"\n"
                                                  "font-size 20\n"
                                                  "font-family \"DejaVu Serif\" \n");
}
