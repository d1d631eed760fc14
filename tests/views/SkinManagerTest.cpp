#include "skins/SkinManager.h"

#include "core/TextEncoding.h"
#include "moduledb/GmpiResourceManager.h"
#include "moduledb/MessageCapture.h"
#include "moduledb/ProgramFolders.h"
#include "platform/ReadBounds.h"
#include "support/FileBytes.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
        f.projectFolder = temp.path() / "docs";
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
    std::wstring skinsFolder() const { return appendPath(fromFileSystemPath(temp.path() / "docs" / "skins"), L""); }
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

std::wstring wide(const fs::path& path)
{
    return utf8ToWide(path.string());
}

constexpr uid_t nobody = 65534;

// A symbolic link that belongs to another user, as one planted in a shared documents folder; false
// when this process may not give a link away (only root may).
bool plantForeignLink(const fs::path& target, const fs::path& link)
{
    fs::create_directories(link.parent_path());
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), nobody, nobody) == 0;
}

mode_t permissionsOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}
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
    EXPECT_EQ(manager.GetSkinsFolder(), f.skinsFolder());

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
    // The faces alone first (as global.txt is written), then the categories with their metrics.
    const auto& faces = manager.GetSkin(L"default")->fontFaces();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].actualFace, L"DejaVu Serif");
    const auto& categories = manager.GetSkin(L"default")->fontCategories();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].name, L"title");
    EXPECT_EQ(categories[0].size, 11);
    EXPECT_EQ(categories[0].actualFace, L"DejaVu Serif");
    EXPECT_GT(categories[0].averageCharWidth, 0);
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
    // The second line tells the consequence of the first, not to re-install the program.
    EXPECT_EQ(capture.texts(),
              (std::vector<std::wstring>{
                  L"The skins could not be installed: " + wide(f.temp / "docs") + L": not a folder",
                  L"The skins are missing from " + f.skinsFolder() + L", since they could not be installed there.",
              }));
    ASSERT_EQ(manager.skins().size(), 1u);
    EXPECT_EQ(manager.GetSkin(L"default")->name, L"global");
}

TEST(SkinManager, MissingDefaultSkinIsToldOnceWithTheFolderInSlashes)
{
    SkinFolders f;
    f.userFile("dark/global.txt", "");
    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(capture.texts(), std::vector<std::wstring>{noDefaultSkin + f.skinsFolder()});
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

// A user who may write the documents folder plants links there to files of the user running the
// program: no link is written through. The one at the version file is replaced by the file; one on
// the way to the skins folder is refused, named on a line, and nothing is installed through it.
TEST(SkinManager, LinksOfAnotherUserAtTheInstallsTargetsAreNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    for (const char* planted : {"docs", "docs/skins", "docs/.resource_version"})
    {
        SCOPED_TRACE(planted);
        SkinFolders f;
        f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
        const bool file = std::string(planted).find("resource_version") != std::string::npos;
        f.temp.write("victim/file", "precious");
        fs::create_directories(f.temp / "victim/folder");
        const fs::path link = f.temp / planted;
        ASSERT_TRUE(plantForeignLink(f.temp / (file ? "victim/file" : "victim/folder"), link));

        MessageCapture capture;
        SkinManager manager(f.folders(), &f.resources);
        EXPECT_EQ(wbtest::fileBytes(f.temp / "victim/file"), "precious");
        EXPECT_TRUE(fs::is_empty(f.temp / "victim/folder"));
        EXPECT_EQ(fs::is_symlink(link), !file);
        if (file)
        {
            EXPECT_EQ(f.version(), "109");
            EXPECT_EQ(f.userText("default/global.txt"), "FONT_CATEGORY normal\n");
        }
        EXPECT_TRUE(saidLine(capture, L"The link " + wide(link) + L" ") ||
                    saidLine(capture, L"Not followed: the link " + wide(link) + L" "))
            << wideToUtf8(capture.texts().empty() ? L"(nothing said)" : capture.texts().front());
    }
}

// The user's own links at the skins folder and at the version file are followed: the user keeps
// them elsewhere.
TEST(SkinManager, TheUsersOwnLinkAtTheSkinsFolderIsFollowed)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
    fs::create_directories(f.temp / "elsewhere/skins");
    f.temp.write("elsewhere/version", "108");
    fs::create_directories(f.temp / "docs");
    fs::create_directory_symlink(f.temp / "elsewhere/skins", f.temp / "docs/skins");
    fs::create_symlink(f.temp / "elsewhere/version", f.temp / "docs/.resource_version");

    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_TRUE(fs::is_symlink(f.temp / "docs/skins"));
    EXPECT_EQ(wbtest::fileBytes(f.temp / "elsewhere/skins/default/global.txt"), "FONT_CATEGORY normal\n");
    EXPECT_NE(manager.GetSkin(L"default"), nullptr);
    EXPECT_EQ(manager.GetSkin(L"default")->name, L"default");
    EXPECT_TRUE(fs::is_symlink(f.temp / "docs/.resource_version"));
    EXPECT_EQ(wbtest::fileBytes(f.temp / "elsewhere/version"), "109");
    EXPECT_TRUE(capture.texts().empty());
}

// A link inside the skins folder where the copy would go is named and not written through.
TEST(SkinManager, ALinkInTheSkinsFolderIsNamedAndNotWrittenThrough)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
    f.factoryFile("default/knob.png", "png");
    fs::create_directories(f.temp / "elsewhere");
    fs::create_directories(f.temp / "docs/skins");
    fs::create_directory_symlink(f.temp / "elsewhere", f.temp / "docs/skins/default");

    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_TRUE(fs::is_empty(f.temp / "elsewhere"));
    EXPECT_TRUE(saidLine(capture, L"The skins install passed over " + wide(f.temp / "docs/skins/default") +
                                      L": a symbolic link is in the way"));
}

// What the install copies is made as anything new is at the run's umask, not with the factory
// file's mode: whoever may remove what is made in the documents folder may remove it.
TEST(SkinManager, InstalledFilesTakeTheUmask)
{
    const struct
    {
        mode_t umask;
        unsigned file;
        unsigned folder;
    } cases[] = {{077, 0600, 0700}, {000, 0666, 0777}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.umask);
        SkinFolders f;
        f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
        ::chmod((f.temp / "program/Resources/skins/default/global.txt").c_str(), 0644);
        ::chmod((f.temp / "program/Resources/skins/default").c_str(), 0755);
        {
            wbtest::ScopedUmask mask(c.umask);
            SkinManager manager(f.folders(), &f.resources);
        }
        EXPECT_EQ(permissionsOf(f.temp / "docs/skins/default/global.txt"), c.file);
        EXPECT_EQ(permissionsOf(f.temp / "docs/skins/default"), c.folder);
    }
}

// A global.txt that cannot be read is named with its skin; the skin stays, with the default
// skin's categories, as a skin without a global.txt of its own.
TEST(SkinManager, AGlobalTxtThatCannotBeReadIsNamedAndTheDefaultsIsUsed)
{
    struct Case
    {
        const char* name;
        void (*make)(const SkinFolders& f, const fs::path& file);
        bool readable;
    };
    const Case cases[] = {
        {"too large",
         [](const SkinFolders&, const fs::path& file)
         { std::filesystem::resize_file(file, wb::platform::globalTxtBound.bytes + 1); },
         false},
        {"a link out of the skin folder",
         [](const SkinFolders& f, const fs::path& file)
         {
             f.temp.write("outside.txt", "FONT_CATEGORY normal\nfont-size 14\n");
             fs::remove(file);
             fs::create_symlink(f.temp / "outside.txt", file);
         },
         false},
        {"a FIFO",
         [](const SkinFolders&, const fs::path& file)
         {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         false},
        {"a folder",
         [](const SkinFolders&, const fs::path& file)
         {
             fs::remove(file);
             fs::create_directory(file);
         },
         false},
        {"a link inside the skin folder",
         [](const SkinFolders& f, const fs::path& file)
         {
             f.userFile("odd/fonts.txt", "FONT_CATEGORY normal\nfont-size 14\n");
             fs::remove(file);
             fs::create_symlink("fonts.txt", file);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinFolders f;
        f.factoryFile("default/global.txt", "FONT_CATEGORY normal\nfont-size 10\n");
        f.userFile("odd/global.txt", "FONT_CATEGORY normal\nfont-size 14\n");
        const fs::path file = f.temp / "docs/skins/odd/global.txt";
        c.make(f, file);

        MessageCapture capture;
        SkinManager manager(f.folders(), &f.resources);
        Skin* odd = manager.GetSkin(L"odd");
        ASSERT_EQ(odd->name, L"odd");
        ASSERT_EQ(odd->fontCategories().size(), 1u);
        EXPECT_EQ(odd->fontCategories()[0].size, c.readable ? 14 : 10);
        const std::wstring named = L"The skin odd goes on without its global.txt " + wide(file) + L" (";
        EXPECT_EQ(saidLine(capture, named), !c.readable);
        EXPECT_EQ(capture.texts().size(), c.readable ? 0u : 1u);
    }
}

// Skin folders become skins by name: a name that is not UTF-8 has no name of its own to give
// (two such names would read alike), and two names that differ only in letter case are one skin
// name. Each one passed over is named; the first in byte order is kept.
TEST(SkinManager, SkinFoldersWithoutANameOfTheirOwnArePassedOverAndNamed)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "");
    for (const char* name : {"a\xE4", "a\xF6", "Dark", "dark"})
        fs::create_directories(f.temp / "docs/skins" / name);

    MessageCapture capture;
    SkinManager manager(f.folders(), &f.resources);
    EXPECT_EQ(f.skinNames(manager), (std::vector<std::wstring>{L"global", L"Dark", L"default"}));
    const std::wstring skins = wide(f.temp / "docs/skins");
    EXPECT_EQ(capture.texts(), (std::vector<std::wstring>{
                                   L"The skin folder " + skins + L"/a\\xE4 is passed over: its name is not valid UTF-8",
                                   L"The skin folder " + skins + L"/a\\xF6 is passed over: its name is not valid UTF-8",
                                   L"The skin folder " + skins + L"/dark is passed over: the skin folder " + skins +
                                       L"/Dark has the same name but for letter case",
                               }));
}

// A version file that is no regular file is never waited on: it is named and counts as missing. A
// FIFO or folder there, or the user's own link to a FIFO, is left as it is.
TEST(SkinManager, AVersionFileThatIsNoRegularFileIsNamedAndCountsAsMissing)
{
    struct Case
    {
        const char* name;
        const char* why;
        bool link;
    };
    const Case cases[] = {
        {"a FIFO", "not a regular file", false},
        {"a link to a FIFO", "not a regular file", true},
        {"a folder", "Is a directory", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinFolders f;
        f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
        fs::create_directories(f.temp / "docs");
        const fs::path version = f.temp / "docs/.resource_version";
        const fs::path fifo = c.link ? f.temp / "fifo" : version;
        if (std::string(c.name) == "a folder")
            fs::create_directory(version);
        else
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (c.link)
            fs::create_symlink(fifo, version);
        const auto kindBefore = fs::symlink_status(version).type();

        MessageCapture capture;
        SkinManager manager(f.folders(), &f.resources);
        std::vector<std::wstring> said{L"The resource version file " + wide(version) + L" cannot be read (" +
                                       utf8ToWide(c.why) + L"): it counts as missing"};
        EXPECT_EQ(capture.texts(), said);
        EXPECT_EQ(f.userText("default/global.txt"), "FONT_CATEGORY normal\n");
        EXPECT_EQ(fs::symlink_status(version).type(), kindBefore);
        EXPECT_TRUE(!c.link || fs::is_fifo(fifo));
    }
}

namespace
{
fs::path swappedIn; // where the link put in place of the checked skins folder leads

// Puts the checked skins folder aside and a link to `swappedIn` at its name.
void swapForALink(const fs::path& skins)
{
    fs::rename(skins, skins.parent_path() / "checked");
    fs::create_directory_symlink(swappedIn, skins);
}

struct SwapAfterTheCheck
{
    SwapAfterTheCheck() { SkinManager::setAfterSkinsFolderCheckedForTests(swapForALink); }
    ~SwapAfterTheCheck() { SkinManager::setAfterSkinsFolderCheckedForTests(nullptr); }
};
} // namespace

// The skins are copied into the folder that was checked, held open: one swapped for a link after
// its check leads the copy nowhere else.
TEST(SkinManager, TheSkinsGoIntoTheFolderThatWasCheckedWhateverIsSwappedInAfter)
{
    SkinFolders f;
    f.factoryFile("default/global.txt", "FONT_CATEGORY normal\n");
    f.factoryFile("default/knob.png", "png");
    swappedIn = f.temp / "elsewhere";
    fs::create_directories(swappedIn);
    {
        const SwapAfterTheCheck swap;
        SkinManager manager(f.folders(), &f.resources);
    }
    EXPECT_TRUE(fs::is_empty(swappedIn));
    EXPECT_EQ(wbtest::fileBytes(f.temp / "docs/checked/default/global.txt"), "FONT_CATEGORY normal\n");
    EXPECT_EQ(wbtest::fileBytes(f.temp / "docs/checked/default/knob.png"), "png");
}

namespace
{
void (*swapAfterHold)(const fs::path& skinFolder) = nullptr; // what a test does once a skin is held

void swapOnce(const fs::path& skinFolder)
{
    if (skinFolder.filename() == "odd" && swapAfterHold)
        std::exchange(swapAfterHold, nullptr)(skinFolder);
}

struct SwapAfterTheHold
{
    SwapAfterTheHold() { SkinManager::setAfterSkinFolderHeldForTests(swapOnce); }
    ~SwapAfterTheHold()
    {
        SkinManager::setAfterSkinFolderHeldForTests(nullptr);
        swapAfterHold = nullptr;
    }
};
} // namespace

// A skin's global.txt is read from the skin's folder as it was held, and only from inside it: what
// is swapped in by its name after the hold leads the read nowhere else.
TEST(SkinManager, AGlobalTxtIsReadFromInsideTheSkinFolderAsHeld)
{
    struct Case
    {
        const char* name;
        void (*swap)(const fs::path& skinFolder);
        int size; // the font size the skin ends with: 14 its own, 10 the default skin's
        bool named;
    };
    const Case cases[] = {
        {"global.txt swapped for a link out of the skin",
         [](const fs::path& skin)
         {
             fs::rename(skin / "global.txt", skin / "old.txt");
             fs::create_symlink(skin.parent_path().parent_path().parent_path() / "outside" / "global.txt",
                                skin / "global.txt");
         },
         10, true},
        {"the skin folder moved and a link out put at its name",
         [](const fs::path& skin)
         {
             fs::rename(skin, skin.parent_path() / "moved");
             fs::create_directory_symlink(skin.parent_path().parent_path().parent_path() / "outside", skin);
         },
         14, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinFolders f;
        f.factoryFile("default/global.txt", "FONT_CATEGORY normal\nfont-size 10\n");
        f.userFile("odd/global.txt", "FONT_CATEGORY normal\nfont-size 14\n");
        f.temp.write("outside/global.txt", "FONT_CATEGORY normal\nfont-size 20\n");
        const SwapAfterTheHold seam;
        swapAfterHold = c.swap;

        MessageCapture capture;
        SkinManager manager(f.folders(), &f.resources);
        EXPECT_EQ(swapAfterHold, nullptr) << "the skin was not held";
        Skin* odd = manager.GetSkin(L"odd");
        ASSERT_EQ(odd->name, L"odd");
        ASSERT_EQ(odd->fontCategories().size(), 1u);
        EXPECT_EQ(odd->fontCategories()[0].size, c.size);
        const fs::path file = f.temp / "docs/skins/odd/global.txt";
        EXPECT_EQ(capture.texts(), c.named ? std::vector<std::wstring>{L"The skin odd goes on without its global.txt " +
                                                                       wide(file) + L" (a link out of its folder)"}
                                           : std::vector<std::wstring>{});
    }
}
