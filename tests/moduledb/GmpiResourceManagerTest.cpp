#include "moduledb/GmpiResourceManager.h"

#include "MessageCapture.h"
#include "core/TextEncoding.h"
#include "interfaces/MpFiles.h"
#include "moduledb/MpString.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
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

// The manager as the editor has it (the editor's own class lives above this library).
struct EditorManager final : GmpiResourceManager
{
    bool IsEditor() override { return true; }
};

// A document kept in a home folder beside its key, with a skin folder of its own, and a skins
// folder with the skins "dark" and "default". Each skin file is "<where> art"; the links point
// out of their folders.
struct HomeDocument
{
    wbtest::TempFolder temp;
    EditorManager manager;
    fs::path home = temp.path() / "home";
    fs::path documentSkin = home / "doc.skin";
    fs::path skins = temp.path() / "skins";

    HomeDocument()
    {
        for (const fs::path& folder : {home / ".ssh", documentSkin / "knobs", skins / "dark", skins / "default"})
            fs::create_directories(folder);
        temp.write("home/.ssh/id_rsa", "key");
        temp.write("home/.ssh/key.png", "key");
        temp.write("home/bg.png", "home art");
        temp.write("home/doc.skin/knob.png", "document art");
        temp.write("home/doc.skin/knobs/big.png", "document art");
        temp.write("skins/default/knob.png", "default art");
        temp.write("skins/default/dial.png", "default art");
        temp.write("skins/default/bg.png", "default art");
        temp.write("skins/default/panel.png", "default art");
        temp.write("skins/dark/dial.png", "dark art");
        fs::create_symlink("../.ssh/id_rsa", documentSkin / "background.png");
        fs::create_symlink("../bg.png", documentSkin / "bg.png");
        fs::create_symlink("knobs/big.png", documentSkin / "knob2.png");
        fs::create_symlink(home / ".ssh", documentSkin / "keys");
        fs::create_symlink("../default/panel.png", skins / "dark" / "panel.png");
        fs::create_symlink(home / ".ssh" / "id_rsa", skins / "dark" / "id_rsa.png");
        manager.resourceFolder(resourcefolder::skins) = wide(skins);
        manager.documentBasePath = wide(home / "doc");
    }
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

TEST(GmpiResourceManager, SkinFilesComeFromTheFolderTheyAreLookedUpIn)
{
    HomeDocument d;
    struct Case
    {
        const char* name;
        fs::path found; // empty: not found
    };
    const std::vector<Case> cases{
        {"knob", d.documentSkin / "knob.png"},
        {"knob2", d.documentSkin / "knob2.png"}, // a link inside the document's skin folder
        {"knobs/big", d.documentSkin / "knobs" / "big.png"},
        {"dial", d.skins / "dark" / "dial.png"},
        // Links out of the document's skin folder into the home folder: the skins are looked at next.
        {"background", ""},
        {"keys/key", ""},
        {"bg", d.skins / "default" / "bg.png"},
        // Links out of a skin: the key outside the skins folder, and another skin's file.
        {"id_rsa", ""},
        {"panel", d.skins / "default" / "panel.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gmpi_sdk::MpString uri;
        d.manager.ResolveResource(7, "dark", c.name, "Image", &uri, true);
        EXPECT_EQ(uri.str(), c.found.string());

        const std::wstring file = d.manager.FindSkinFile(utf8ToWide(c.name) + L".png", L"dark");
        EXPECT_EQ(file, c.found.empty() ? wide(d.skins / "default" / (std::string(c.name) + ".png")) : wide(c.found));
    }
}

// The user's own link at the document's skin folder keeps the skin elsewhere: it is followed, as
// the export follows it, and only what lies inside where it leads counts.
TEST(GmpiResourceManager, ADocumentsSkinFolderThatIsTheUsersOwnLinkGivesItsImages)
{
    HomeDocument d;
    const fs::path shared = d.temp.path() / "art" / "shared.skin";
    fs::create_directories(shared);
    d.temp.write("art/shared.skin/dial.png", "shared art");
    d.temp.write("art/bg.png", "art");
    fs::create_symlink("../bg.png", shared / "bg.png");
    fs::remove_all(d.documentSkin);
    fs::create_directory_symlink(shared, d.documentSkin);

    gmpi_sdk::MpString uri;
    d.manager.ResolveResource(7, "dark", "dial", "Image", &uri, true);
    EXPECT_EQ(uri.str(), (d.documentSkin / "dial.png").string());
    EXPECT_EQ(d.manager.FindSkinFile(L"dial.png", L"dark"), wide(d.documentSkin / "dial.png"));
    // A link out of where it leads counts no more than one out of the folder itself.
    d.manager.ResolveResource(7, "dark", "bg", "Image", &uri, true);
    EXPECT_EQ(uri.str(), (d.skins / "default" / "bg.png").string());
}

// Another user's link at the document's skin folder, leading to what is not theirs and not every
// user may read, is not followed: the walk names it, and the skins are looked at next.
TEST(GmpiResourceManager, AnotherUsersLinkAtADocumentsSkinFolderGivesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    HomeDocument d;
    fs::create_directories(d.home / "shared.skin");
    d.temp.write("home/shared.skin/dial.png", "shared art");
    fs::remove_all(d.documentSkin);
    fs::create_directory_symlink("shared.skin", d.documentSkin);
    ASSERT_EQ(::lchown(d.documentSkin.c_str(), wbtest::nobody, wbtest::nogroup), 0);

    MessageCapture capture;
    gmpi_sdk::MpString uri;
    d.manager.ResolveResource(7, "dark", "dial", "Image", &uri, true);
    EXPECT_EQ(uri.str(), (d.skins / "dark" / "dial.png").string());
    EXPECT_EQ(d.manager.FindSkinFile(L"dial.png", L"dark"), wide(d.skins / "dark" / "dial.png"));
    EXPECT_EQ(capture.texts(),
              std::vector<std::wstring>{L"Not followed: the link " + wide(d.documentSkin) +
                                        L" (to shared.skin) belongs to another user and leads to what is not theirs, "
                                        L"which not everyone may read (a link of root's or of the file's owner, or "
                                        L"the file's own name, reads it)."});
}

TEST(GmpiResourceManager, APathInASkinFolderMustStayInIt)
{
    HomeDocument d;
    struct Case
    {
        fs::path path;
        bool enclosed;
    };
    const std::vector<Case> cases{
        {d.documentSkin / "knob.png", true},
        {d.documentSkin / "knob2.png", true},
        {d.documentSkin / "background.png", false},
        {d.documentSkin / "keys" / "id_rsa", false},
        {d.skins / "dark" / "dial.png", true},
        {d.skins / "dark" / "panel.png", false},
        {d.skins / "dark" / "id_rsa.png", false},
        // Outside both skin folders the path is not judged here.
        {d.home / "bg.png", true},
        {d.home / ".ssh" / "id_rsa", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmpiResourceManager::openEnclosed(d.manager.enclosureOf(wide(c.path))).ok(), c.enclosed) << c.path;
}

TEST(GmpiResourceManager, ASkinThatIsALinkServesOnlyFilesInsideTheSkinsFolder)
{
    HomeDocument d;
    fs::create_directory_symlink(d.home / ".ssh", d.skins / "evil");
    fs::create_directory_symlink("dark", d.skins / "alias");
    struct Case
    {
        const char* skin;
        const char* name;
        fs::path found; // empty: not found
    };
    const std::vector<Case> cases{
        {"evil", "key", ""},
        {"evil", "id_rsa", ""},
        {"alias", "dial", d.skins / "alias" / "dial.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.skin) + "/" + c.name);
        gmpi_sdk::MpString uri;
        d.manager.ResolveResource(7, c.skin, c.name, "Image", &uri, true);
        EXPECT_EQ(uri.str(), c.found.string());

        const std::wstring file = d.manager.FindSkinFile(utf8ToWide(c.name) + L".png", utf8ToWide(c.skin));
        EXPECT_EQ(file, c.found.empty() ? wide(d.skins / "default" / (std::string(c.name) + ".png")) : wide(c.found));
        const fs::path inSkin = d.skins / c.skin / (std::string(c.name) + ".png");
        EXPECT_EQ(GmpiResourceManager::openEnclosed(d.manager.enclosureOf(wide(inSkin))).ok(), !c.found.empty());
    }
}

// What a lookup judged is what OpenUri reads: the file the lookup opened is kept, and a link swapped
// in at its name afterwards leads nowhere. A URI no lookup answered is judged as a lookup would
// judge it.
TEST(GmpiResourceManager, OpenUriReadsTheFileTheLookupOpened)
{
    HomeDocument d;
    const auto read = [&](const std::string& uri)
    {
        gmpi::IProtectedFile2* file = nullptr;
        if (d.manager.OpenUri(uri.c_str(), &file) != gmpi::result::ok || !file)
            return std::string("(not opened)");
        std::string bytes = wbtest::protectedFileBytes(file);
        file->release();
        return bytes;
    };
    const auto swapForTheKey = [&](const std::string& uri)
    {
        fs::remove(uri);
        fs::create_symlink(d.home / ".ssh" / "id_rsa", uri);
    };
    struct Case
    {
        const char* lookup;
        std::function<std::string()> find;
        std::string bytes;
    };
    const Case cases[] = {
        {"ResolveResource",
         [&]
         {
             gmpi_sdk::MpString uri;
             d.manager.ResolveResource(7, "dark", "dial", "Image", &uri, false);
             return uri.str();
         },
         "dark art"},
        {"FindSkinFile", [&] { return wideToUtf8(d.manager.FindSkinFile(L"knob.png", L"dark")); }, "document art"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lookup);
        const std::string uri = c.find();
        ASSERT_FALSE(uri.empty());
        swapForTheKey(uri);
        EXPECT_EQ(read(uri), c.bytes);
        EXPECT_EQ(read(uri), c.bytes) << "a second open reads from the start";
    }
    // Never looked up: a link out of its skin is refused as the lookup refuses it; a file outside
    // both skin folders is the file at that path.
    EXPECT_EQ(read((d.skins / "dark" / "id_rsa.png").string()), "(not opened)");
    EXPECT_EQ(read((d.home / "bg.png").string()), "home art");
}

// Two files handed out for one URI read at positions of their own.
TEST(GmpiResourceManager, TwoOpensOfOneUriReadOnTheirOwn)
{
    PluginResources r;
    r.temp.write("wav/loop.wav", "0123456789");
    const std::string uri = r.resolve("", "loop", "Audio");
    ASSERT_EQ(uri, r.path("wav/loop.wav"));
    gmpi::IProtectedFile2* first = nullptr;
    gmpi::IProtectedFile2* second = nullptr;
    ASSERT_EQ(r.manager.OpenUri(uri.c_str(), &first), gmpi::result::ok);
    ASSERT_EQ(r.manager.OpenUri(uri.c_str(), &second), gmpi::result::ok);
    char bytes[4] = {};
    int64_t count = 0;
    first->read(bytes, 4, &count);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), "0123");
    second->read(bytes, 3, &count);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), "012");
    first->read(bytes, 2, &count);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), "45");
    first->release();
    second->release();
}

// The document's skin folder is looked for in the folder the document holds: whatever is put at
// its name after the document was read, the lookup finds the document's own files.
TEST(GmpiResourceManager, TheDocumentsSkinComesFromTheFolderTheDocumentHolds)
{
    HomeDocument d;
    wb::platform::PathProblem problem;
    d.manager.setDocumentFolder(wb::platform::Folder::open(d.home, problem));
    fs::rename(d.home, d.temp.path() / "moved");
    fs::create_directories(d.documentSkin);
    d.temp.write("home/doc.skin/knob.png", "art put in its place");

    gmpi_sdk::MpString uri;
    d.manager.ResolveResource(7, "dark", "knob", "Image", &uri, false);
    ASSERT_EQ(uri.str(), (d.documentSkin / "knob.png").string());
    gmpi::IProtectedFile2* file = nullptr;
    ASSERT_EQ(d.manager.OpenUri(uri.str().c_str(), &file), gmpi::result::ok);
    EXPECT_EQ(wbtest::protectedFileBytes(file), "document art");
    file->release();
}
