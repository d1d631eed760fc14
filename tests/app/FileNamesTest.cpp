// File names made relative to their kind's last folder, and resolved into a
// caller's buffer.

#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "skins/GmpiResourceManager_editor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(FileNames, RelativeToTheKindsLastFolderOnlyWhenInside)
{
    wbtest::TempFolder folder;
    WirebenchApp application;
    application.BuildFileKinds();
    const std::string samples = (folder / "samples").string();
    application.GetFileKind(L"wav")->lastFolder = utf8ToWide(samples);
    // A name is made by comparing paths as written: a link to the folder is not resolved.
    std::filesystem::create_directories(samples);
    std::filesystem::create_directory_symlink(samples, folder / "alias");
    const std::string alias = (folder / "alias").string();
    struct Case
    {
        std::string path;
        std::string kind;
        std::string expected;
    };
    const Case cases[] = {
        {samples + "/kick.wav", "", "kick.wav"},
        // ".." is no text to take away: after a link it climbs from where the link leads.
        {samples + "/drums/../drums/snare.wav", "", "drums/../drums/snare.wav"},
        {samples + "/./kick.wav", "", "kick.wav"},
        {samples + "/kick", "wav", "kick"},
        {samples + "/../other/kick.wav", "", samples + "/../other/kick.wav"},
        {samples + "/kick.mid", "wav", samples + "/kick.mid"},
        {samples + "/knob.png", "", samples + "/knob.png"},
        {samples, "wav", "."},
        {alias + "/kick.wav", "", alias + "/kick.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(application.ToRelativeFilename(c.path, c.kind), c.expected) << c.path;
}

TEST(FileNames, ResolveIntoABufferThatMustHoldTheTerminator)
{
    WirebenchApp application;
    const std::wstring path = L"/abs/sound.wav";
    ASSERT_EQ(application.ResolveFilename(path, L""), path);
    wchar_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, static_cast<int>(path.size()), buffer), -1);
    EXPECT_EQ(buffer[0], L'\0');
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, static_cast<int>(path.size()) + 1, buffer), 0);
    EXPECT_EQ(std::wstring(buffer), path);
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, 0, buffer), -1);
}

TEST(FileNames, ImagesAreFoundAndStoredThroughTheSkins)
{
    wbtest::TempFolder folder;
    auto& resources = GmpiResourceManager_editor::Instance();
    const std::wstring savedSkins = resources.resourceFolder(resourcefolder::skins);
    const std::wstring savedDocument = resources.documentBasePath;
    resources.resourceFolder(resourcefolder::skins) = utf8ToWide((folder / "skins").string());
    resources.documentBasePath.clear();
    folder.write("skins/default/knob.png", "png");
    WirebenchApp application;
    application.BuildFileKinds();

    // A relative image name is the default skin's file, also without a kind.
    EXPECT_EQ(application.ResolveFilename(L"knob.png", L""), utf8ToWide((folder / "skins/default/knob.png").string()));
    EXPECT_EQ(application.ResolveFilename(L"knob", L"png"), utf8ToWide((folder / "skins/default/knob.png").string()));
    EXPECT_EQ(application.ResolveFilename(L"res://knob.png", L""), L"res://knob.png");
    // Stored: the path inside its skin.
    EXPECT_EQ(application.ToRelativeFilename((folder / "skins/dark/knobs/k.png").string(), ""), "knobs/k.png");
    EXPECT_EQ(application.ToRelativeFilename((folder / "skins/dark/k").string(), "svg"), "k");
    // The form a file button stores is the same skin-relative name.
    EXPECT_EQ(application.ResolveFilenameUtf8((folder / "skins/default/knob.png").string(), "png"), "knob.png");
    EXPECT_EQ(application.ResolveFilenameUtf8((folder / "skins/dark/knobs/k.png").string(), ""), "knobs/k.png");

    resources.resourceFolder(resourcefolder::skins) = savedSkins;
    resources.documentBasePath = savedDocument;
}

TEST(FileNames, TheStoredFormResolvesBackToTheChosenFile)
{
    wbtest::TempFolder folder;
    WirebenchApp application;
    application.BuildFileKinds();
    const std::string samples = (folder / "samples").string();
    application.GetFileKind(L"wav")->defaultFolder = utf8ToWide(samples);
    // "drums" is a link into the kit: drums/.. is the kit, whose own "drums" holds the snare.
    std::filesystem::create_directories(folder / "samples" / "kit" / "deep");
    folder.write("samples/kit/drums/snare.wav", "snare");
    folder.write("samples/kit/deep/snare.wav", "another snare");
    std::filesystem::create_directory_symlink("kit/deep", folder / "samples" / "drums");
    struct Case
    {
        std::string path;
        std::string kind;
        std::string stored;
    };
    const Case cases[] = {
        {samples + "/kick.wav", "wav", "kick.wav"},
        {samples + "/drums/../drums/snare.wav", "", "drums/../drums/snare.wav"},
        {samples + "/kick.mid", "wav", "kick.mid"},    // the kind asked for wins, as when resolving
        {samples + "/kick", "wav", samples + "/kick"}, // resolving would add ".wav"
        {samples + "/../other/kick.wav", "wav", samples + "/../other/kick.wav"},
        {samples, "wav", samples},
        {"res://kick.wav", "wav", "res://kick.wav"},
        {"", "wav", ""},
    };
    for (const auto& c : cases)
    {
        const std::string stored = application.ResolveFilenameUtf8(c.path, c.kind);
        EXPECT_EQ(stored, c.stored) << c.path;
        if (stored == c.path)
            continue;
        const std::wstring back = application.ResolveFilename(utf8ToWide(stored), utf8ToWide(c.kind));
        EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::path(wideToUtf8(back))),
                  std::filesystem::weakly_canonical(std::filesystem::path(c.path)))
            << c.path;
    }
}
