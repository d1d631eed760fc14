#include "moduledb/GmpiResourceManager.h"

#include "core/TextEncoding.h"
#include "interfaces/MpFiles.h"
#include "moduledb/MpString.h"
#include "moduledb/ProgramFolders.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::wstring wide(const fs::path& path)
{
    return fromFileSystemPath(path);
}

// The manager as an exported plug-in has it, over a skins folder and a wav folder in a temporary folder.
struct PluginResources
{
    wbtest::TempFolder temp;
    GmpiResourceManager manager;

    PluginResources()
    {
        fs::create_directories(temp.path() / "skins");
        fs::create_directories(temp.path() / "wav");
        manager.resourceFolder(resourcefolder::skins) = wide(temp.path() / "skins");
        manager.resourceFolder(resourcefolder::audio) = wide(temp.path() / "wav");
    }

    void touch(const fs::path& relative) const
    {
        fs::create_directories((temp.path() / relative).parent_path());
        temp.write(relative.string(), "x");
    }

    std::string resolve(const std::string& skin, const std::string& name, const std::string& type,
                        int32_t* result = nullptr)
    {
        gmpi_sdk::MpString uri;
        const int32_t answer = manager.ResolveResource(7, skin, name, type, &uri, true);
        if (result)
            *result = answer;
        return uri.str();
    }

    std::string path(const fs::path& relative) const { return (temp.path() / relative).string(); }
};

// Not a text receiver.
struct NotAString final : gmpi::IMpUnknown
{
    int32_t queryInterface(const gmpi::MpGuid&, void** out) override
    {
        *out = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
};

} // namespace

TEST(GmpiResourceManager, APluginLooksForSkinFilesUnderTheirFlatNames)
{
    PluginResources r;
    const auto plan = r.manager.planLookup("dark", "knob.png", "Image");
    const std::wstring skins = wide(r.temp.path() / "skins");
    std::vector<std::wstring> expected;
    for (const wchar_t* prefix : {L"PSS", L"dark", L"default", L"_fallback"})
    {
        const std::wstring stem = skins + L"/" + prefix + L"__knob";
        expected.push_back(stem);
        for (const wchar_t* extension : {L".png", L".bmp", L".jpg", L".svg"})
            expected.push_back(stem + extension);
    }
    EXPECT_EQ(plan.candidates, expected);

    r.touch("skins/default__knob.png");
    EXPECT_EQ(r.resolve("dark", "knob.png", "Image"), r.path("skins/default__knob.png"));
    r.touch("skins/dark__knob.jpg");
    EXPECT_EQ(r.resolve("dark", "knob.png", "Image"), r.path("skins/dark__knob.jpg"));
}

TEST(GmpiResourceManager, AudioLooksOnlyInTheWavFolder)
{
    PluginResources r;
    const auto plan = r.manager.planLookup("dark", "loop.wav", "Audio");
    const std::wstring wav = wide(r.temp.path() / "wav");
    EXPECT_EQ(plan.candidates, (std::vector<std::wstring>{wav + L"/loop", wav + L"/loop.wav"}));

    r.touch("skins/loop.wav");
    int32_t result = 0;
    EXPECT_EQ(r.resolve("dark", "loop.wav", "Audio", &result), "");
    EXPECT_EQ(result, gmpi::result::fail);
    r.touch("wav/loop.wav");
    EXPECT_EQ(r.resolve("dark", "loop.wav", "Audio", &result), r.path("wav/loop.wav"));
    EXPECT_EQ(result, gmpi::result::ok);
}

TEST(GmpiResourceManager, ATypeOutsideTheTableTriesOnlyTheNameWithoutItsExtension)
{
    PluginResources r;
    r.touch("skins/x.dat");
    EXPECT_EQ(r.manager.planLookup("", "x.dat", "data").candidates,
              std::vector<std::wstring>{wide(r.temp.path() / "skins") + L"/x"});
    EXPECT_EQ(r.resolve("", "x.dat", "data"), "");
    r.touch("skins/x");
    EXPECT_EQ(r.resolve("", "x.dat", "data"), r.path("skins/x"));
}

TEST(GmpiResourceManager, OnlyRegularFilesMatch)
{
    PluginResources r;
    fs::create_directories(r.temp.path() / "wav" / "knock.wav");
    EXPECT_EQ(r.resolve("", "knock", "Audio"), "");

    gmpi::IProtectedFile2* file = reinterpret_cast<gmpi::IProtectedFile2*>(0x1);
    EXPECT_EQ(r.manager.OpenUri(r.path("wav/knock.wav").c_str(), &file), gmpi::result::fail);
    EXPECT_EQ(file, nullptr);
}

TEST(GmpiResourceManager, NamesNeverLeaveTheirFolders)
{
    PluginResources r;
    r.touch("secret.wav");
    r.touch("skins/secret__knob.png");
    r.touch("skins/default__knob.png");
    // A relative name that climbs out of the wav folder is not found, though the file is there.
    EXPECT_EQ(r.resolve("", "../secret.wav", "Audio"), "");
    EXPECT_EQ(r.resolve("", "sub/../../secret.wav", "Audio"), "");
    // A skin name that is a path is no skin: the lookup goes on with "default".
    EXPECT_EQ(r.resolve("../secret", "knob", "Image"), r.path("skins/default__knob.png"));
    EXPECT_EQ(r.resolve("a/b", "knob", "Image"), r.path("skins/default__knob.png"));
    // Absolute names are allowed.
    EXPECT_EQ(r.resolve("", r.path("secret.wav"), "Audio"), r.path("secret.wav"));
}

TEST(GmpiResourceManager, ResolvingWithoutATextReceiverAnswersNotSupported)
{
    PluginResources r;
    NotAString receiver;
    EXPECT_EQ(r.manager.ResolveResource(1, "", "knob", "Image", &receiver, true), gmpi::result::notSupported);
    EXPECT_EQ(r.manager.ResolveResource(1, "", "knob", "Image", nullptr, true), gmpi::result::notSupported);
}

TEST(GmpiResourceManager, APluginNeverRecordsWhichModuleUsesAResource)
{
    PluginResources r;
    r.touch("wav/loop.wav");
    EXPECT_FALSE(r.resolve("", "loop", "Audio").empty());
    EXPECT_EQ(r.manager.RegisterResourceUri(3, "x"), gmpi::result::ok);
    EXPECT_TRUE(r.manager.resourceUris.empty());
}

TEST(GmpiResourceManager, DocumentSkinFolderSitsBesideTheDocument)
{
    GmpiResourceManager manager;
    EXPECT_EQ(manager.GetDocumentSkinFolder(), L"");
    manager.documentBasePath = L"/home/me/songs/a";
    EXPECT_EQ(manager.GetDocumentSkinFolder(), L"/home/me/songs/a.skin");
}

TEST(GmpiResourceManager, FindSkinFileTakesTheFirstRegularFile)
{
    wbtest::TempFolder temp;
    GmpiResourceManager manager;
    manager.resourceFolder(resourcefolder::skins) = wide(temp.path() / "skins");
    manager.documentBasePath = wide(temp.path() / "songs" / "a");
    const auto skins = temp.path() / "skins";
    fs::create_directories(skins / "default");
    fs::create_directories(skins / "dark" / "knob.png"); // a folder is no file
    EXPECT_EQ(manager.FindSkinFile(L"knob.png", L"dark"), wide(skins / "default" / "knob.png"));

    temp.write("skins/_fallback/knob.png", "x");
    EXPECT_EQ(manager.FindSkinFile(L"knob.png", L"dark"), wide(skins / "_fallback" / "knob.png"));
    fs::create_directories(temp.path() / "songs" / "a.skin");
    temp.write("songs/a.skin/knob.png", "x");
    EXPECT_EQ(manager.FindSkinFile(L"knob.png", L"dark"), wide(temp.path() / "songs" / "a.skin" / "knob.png"));

    EXPECT_EQ(manager.FindSkinFile(L"/abs/knob.png", L"dark"), L"/abs/knob.png");
    EXPECT_EQ(manager.FindSkinFile(L"../knob.png", L"dark"), L"");
}

TEST(GmpiResourceManager, OpenUriServesFilesAndTheProgramsOwnResources)
{
    wbtest::TempFolder temp;
    temp.write("plain.txt", "plain bytes");
    GmpiResourceManager manager;
    gmpi::IProtectedFile2* file = nullptr;
    ASSERT_EQ(manager.OpenUri((temp.path() / "plain.txt").string().c_str(), &file), gmpi::result::ok);
    EXPECT_EQ(wbtest::protectedFileBytes(file), "plain bytes");
    EXPECT_EQ(file->release(), 0);

    ASSERT_EQ(manager.OpenUri("res://note.txt", &file), gmpi::result::ok);
    EXPECT_EQ(wbtest::protectedFileBytes(file), "embedded note\n");
    file->release();

    // The resource folder is the test program's; the build folder above it holds CMakeCache.txt.
    for (const char* refused :
         {"res://missing.txt", "res://../CMakeCache.txt", "res:///etc/passwd", "", "/no/such/file"})
    {
        SCOPED_TRACE(refused);
        file = reinterpret_cast<gmpi::IProtectedFile2*>(0x1);
        EXPECT_EQ(manager.OpenUri(refused, &file), gmpi::result::fail);
        EXPECT_EQ(file, nullptr);
    }
}
