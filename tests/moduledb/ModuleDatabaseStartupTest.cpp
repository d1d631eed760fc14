/*
 * Runs initialiseModuleDatabase and rescanModuleDatabase over temporary user, factory and prefab
 * folders, and checks the printed lines, callback counts, messages and registered types. A start
 * without a usable cache rescans the folders and writes a cache; a start with a valid one prints
 * nothing. Most tests lean on that difference by comparing what start() returns with rescanLines()
 * or with empty text. The registry and the factory folder override belong to the whole process, so
 * start() clears what the run before left in the registry.
 */
#include "PluginFolderFixture.h"

#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleDatabaseStartup.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"

#include <tinyxml2.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The folders are made first, as the settings are filled from their paths. The factory folder is
// not a setting: it goes through the BundleInfo singleton and is overridden anew for each test.
// The callbacks count into this fixture, so they must not be called after it is gone.
class ModuleDatabaseStartup : public PluginFolderFixture
{
protected:
    ModuleDatabaseStartup() : user(folder("user")), factory(folder("factory")), prefabs(folder("prefabs"))
    {
        settings.modulePath = wide(user);
        settings.prefabFolder = wide(prefabs);
        BundleInfo::instance().overridePluginsFolder(wide(factory));
        events.installFactoryPrefabs = [this] { ++prefabInstalls; };
        events.refreshOpenDocument = [this] { ++documentRefreshes; };
        events.moduleListChanged = [this] { ++listChanges; };
    }

    // Runs the start-up as a new process would: without the plug-in types of the last run.
    std::string start()
    {
        // The registry outlives a start, so file types are retired for both values of the flag and
        // the retired list is then emptied. Otherwise a type left from the last run could pass for
        // one that this run registered. The counters are zeroed as well, so tests read them per
        // start.
        retireFileModules(false);
        retireFileModules(true);
        clearRetiredModules();
        ModuleRegistry::instance().clearPrefabs();
        prefabInstalls = documentRefreshes = listChanges = 0;
        testing::internal::CaptureStdout();
        initialiseModuleDatabase(settings, events);
        return testing::internal::GetCapturedStdout();
    }

    // The exact output of a full rescan. The user folder is an argument because the line shows the
    // path as it was set, trailing slash included.
    std::string rescanLines(const std::wstring& userFolder) const
    {
        return "RESCAN: start...\nScanning for 3rd-party WBMs in: " + wideToUtf8(userFolder) +
               "\nScanning for factory WBMs in: " + factory.string() + "\nRESCAN: end.\n";
    }

    fs::path user, factory, prefabs;
    ModuleDatabaseSettings settings;
    ModuleDatabaseEvents events;
    int prefabInstalls = 0, documentRefreshes = 0, listChanges = 0;
};
} // namespace

TEST_F(ModuleDatabaseStartup, FirstStartRescansEveryFolderAndWritesTheCache)
{
    for (const char* name : {"Plain.wbm", "Section.gmpi", "Bundle.gmpi"})
        copyPlugin(name, user);
    // Duplicate.wbm describes the id WBT Section Osc, which Section.gmpi in the user folder has
    // too. The user folder is scanned first, so its library keeps the type.
    copyPlugin("Duplicate.wbm", factory);
    temp.write("prefabs/Controls/Knob.wirebenchprefab", "<Document/>");

    EXPECT_EQ(start(), rescanLines(wide(user)));
    EXPECT_EQ(prefabInstalls, 1);
    EXPECT_EQ(documentRefreshes, 1);
    EXPECT_EQ(listChanges, 2); // once by the rescan, once by the start-up
    EXPECT_TRUE(fs::exists(toFileSystemPath(pluginCachePath())));
    EXPECT_EQ(fileType(L"WBT Plain Gain")->getLibraryPath(), wide(user / "Plain.wbm"));
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(user / "Section.gmpi"));
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getSdkVersion(), 3);
    // Prefabs are listed by their path below the prefab folder, with backslashes.
    EXPECT_EQ(ModuleRegistry::instance().prefabs(), std::vector<std::wstring>{L"Controls\\Knob.wirebenchprefab"});

    // The first count goes by the opening words and the second by the whole text, which names the
    // refused file before the kept one. Together with the total of 1 they show that no other
    // message was raised.
    EXPECT_EQ(countMessages(L"Module FOUND TWICE!"), 1);
    EXPECT_EQ(countMessages(L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  Name='Older Osc' "
                            L"id='WBT Section Osc'\n\t" +
                            wide(factory / "Duplicate.wbm") + L"\n\t" + wide(user / "Section.gmpi")),
              1);
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(ModuleDatabaseStartup, TheMacSiblingComesBetweenTheUserAndTheFactoryFolder)
{
    // The sibling folder is named after the user folder with _mac added. Its library is found
    // before the factory one, so the message names the factory file as the refused one.
    const auto mac = copyPlugin("Section.gmpi", folder("user_mac"), "Mac.gmpi");
    copyPlugin("Duplicate.wbm", factory);
    // The trailing slash must be dropped when the sibling's name is formed, or user/_mac would be
    // searched; the printed line still shows it.
    settings.modulePath = wide(user) + L"/";
    EXPECT_EQ(start(), rescanLines(wide(user) + L"/"));
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(mac));
    EXPECT_EQ(countMessages(L"\n\t" + wide(factory / "Duplicate.wbm") + L"\n\t" + wide(mac)), 1);
}

TEST_F(ModuleDatabaseStartup, SecondStartLoadsTheCacheAndDeletingItRescans)
{
    copyPlugin("Section.gmpi", user);
    temp.write("prefabs/a.wirebench", "<Document/>");
    ASSERT_EQ(start(), rescanLines(wide(user)));

    // Empty output means no folder was scanned: types and prefabs came from the cache, and the one
    // list change is the start-up's own.
    EXPECT_EQ(start(), "");
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(documentRefreshes, 0);
    ASSERT_NE(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getLibraryPath(), wide(user / "Section.gmpi"));
    // A description from the cache must still lead to its library, so loading it is tried too.
    EXPECT_TRUE(fileType(L"WBT Section Osc")->ensureLoaded());
    EXPECT_EQ(ModuleRegistry::instance().prefabs(), std::vector<std::wstring>{L"a.wirebench"});

    // Without its file the cache is rebuilt by a full rescan, which makes the start after that one
    // silent again.
    ASSERT_TRUE(deletePluginCache());
    EXPECT_EQ(start(), rescanLines(wide(user)));
    EXPECT_EQ(start(), "");
}

// The cache knows each library by the file the scan found: one replaced under the same name since is
// scanned again at the next start, and its own types are the ones registered.
TEST_F(ModuleDatabaseStartup, ALibraryReplacedSinceTheCacheWasWrittenIsScannedAgain)
{
    const auto library = copyPlugin("Section.gmpi", user);
    ASSERT_EQ(start(), rescanLines(wide(user)));
    ASSERT_EQ(start(), "");
    // The new file is made elsewhere and renamed over the library, so the path stays the same
    // while the file behind it is another. It describes the Osc under a different name and has no
    // Noise type, which tells the two apart below.
    const auto replacement = copyPlugin("Duplicate.wbm", folder("built"));
    fs::rename(replacement, library);

    EXPECT_EQ(start(), rescanLines(wide(user)));
    ASSERT_NE(fileType(L"WBT Section Osc"), nullptr);
    EXPECT_EQ(fileType(L"WBT Section Osc")->getName(), L"Older Osc"); // the replacement's own description
    EXPECT_EQ(fileType(L"WBT Section Noise"), nullptr);
    EXPECT_TRUE(fileType(L"WBT Section Osc")->ensureLoaded());
    EXPECT_EQ(start(), "");
}

TEST_F(ModuleDatabaseStartup, ACacheOfAnotherBuildMakesTheNextStartRescan)
{
    copyPlugin("Plain.wbm", user);
    ASSERT_EQ(start(), rescanLines(wide(user)));
    const auto cache = toFileSystemPath(pluginCachePath());
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(cache.c_str()), tinyxml2::XML_SUCCESS);
    // One attribute of a cache that is otherwise valid is changed, so the build number alone
    // accounts for the rescan.
    document.RootElement()->SetAttribute("build_number", 108);
    ASSERT_EQ(document.SaveFile(cache.c_str()), tinyxml2::XML_SUCCESS);

    EXPECT_EQ(start(), rescanLines(wide(user)));
    EXPECT_EQ(start(), ""); // the rescan wrote this build's cache again
}

TEST_F(ModuleDatabaseStartup, EachFactoryFolderOverrideHasACacheOfItsOwn)
{
    ASSERT_EQ(start(), rescanLines(wide(user)));
    const auto other = folder("other factory");
    // The cache written for the first factory folder must not serve the second. If both shared
    // one, this start would print nothing and the scanning line would be missing.
    BundleInfo::instance().overridePluginsFolder(wide(other));
    const std::string output = start();
    EXPECT_NE(output.find("Scanning for factory WBMs in: " + other.string() + "\n"), std::string::npos);
}

TEST_F(ModuleDatabaseStartup, AnEmptyModulePathScansNothingInTheCurrentFolder)
{
    const auto current = folder("current");
    // An empty path with _mac added would name a folder relative to the current one, so a plug-in
    // is put exactly there to show that it is not picked up.
    copyPlugin("Plain.wbm", current / "_mac");
    const auto saved = fs::current_path();
    fs::current_path(current);
    settings.modulePath.clear();
    const std::string output = start();
    // The current folder belongs to the whole process, so it is put back before any expectation is
    // checked.
    fs::current_path(saved);

    EXPECT_EQ(output, "RESCAN: start...\nScanning for 3rd-party WBMs in: \nScanning for factory WBMs in: " +
                          factory.string() + "\nRESCAN: end.\n");
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
}

TEST_F(ModuleDatabaseStartup, TheMacSiblingDropsTrailingSeparators)
{
    struct Row
    {
        const wchar_t* modulePath;
        const wchar_t* mac;
    };
    // Trailing separators of either kind go before _mac is added, so /m// gives /m_mac. If nothing
    // remains, as with an empty path or a lone slash, there is no sibling.
    const Row rows[] = {
        {L"C:\\Mods\\", L"C:\\Mods_mac"}, {L"/m//", L"/m_mac"}, {L"/m", L"/m_mac"}, {L"", L""}, {L"/", L""},
    };
    for (const auto& row : rows)
    {
        const auto folders = moduleFolders({row.modulePath, L""});
        EXPECT_EQ(folders.user, row.modulePath);
        EXPECT_EQ(folders.userMac, row.mac);
        EXPECT_EQ(folders.factory, wide(factory));
    }
}

TEST_F(ModuleDatabaseStartup, APrefabRescanPrintsNoScanningLinesAndRewritesTheCache)
{
    ASSERT_EQ(start(), rescanLines(wide(user)));
    ASSERT_TRUE(deletePluginCache());
    temp.write("prefabs/new.wirebench", "<Document/>");
    testing::internal::CaptureStdout();
    // With just the last flag true, prefabs are scanned and no module folder is announced. The
    // cache was deleted beforehand, so finding it afterwards shows that this rescan wrote it.
    rescanModuleDatabase(settings, events, false, false, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "RESCAN: start...\nRESCAN: end.\n");
    EXPECT_TRUE(fs::exists(toFileSystemPath(pluginCachePath())));
    EXPECT_EQ(ModuleRegistry::instance().prefabs(), std::vector<std::wstring>{L"new.wirebench"});
}

TEST_F(ModuleDatabaseStartup, AFileRemovedSinceTheLastScanStaysAsAPlaceholder)
{
    const auto library = copyPlugin("Section.gmpi", user);
    ASSERT_EQ(start(), rescanLines(wide(user)));
    fs::remove(library);
    testing::internal::CaptureStdout();
    rescanModuleDatabase(settings, events, true, false, true);
    testing::internal::GetCapturedStdout();

    // With its file gone nothing describes the type again, yet it stays registered as unavailable,
    // and the retired list ends empty.
    const Module_Info3* osc = fileType(L"WBT Section Osc");
    ASSERT_NE(osc, nullptr);
    EXPECT_FALSE(osc->isAvailable());
    EXPECT_TRUE(retiredModules().empty());
}

TEST_F(ModuleDatabaseStartup, AnUnwritableCacheFolderIsReportedAndStartUpGoesOn)
{
    // A plain file stands where the data folder should be, so making a folder inside it fails even
    // for root, whom permission bits would not stop.
    temp.write("blocked", "");
    setenv("WIREBENCH_DATA_DIR", (temp.path() / "blocked").c_str(), 1);
    copyPlugin("Plain.wbm", user);
    EXPECT_EQ(start(), rescanLines(wide(user)));
    EXPECT_NE(fileType(L"WBT Plain Gain"), nullptr);
    EXPECT_EQ(countMessages(L"Could not create the module cache folder " + wide(temp / "blocked" / "Wirebench") +
                            L" (" + wide(temp / "blocked") + L": Not a directory)"),
              1);
}

// A module folder named through another user's link the rule refuses is not scanned, and no line
// says it is: the refusal's own line is what the user reads.
TEST_F(ModuleDatabaseStartup, AModuleFolderBehindARefusedLinkIsNotSaidToBeScanned)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link needs root to make";
    copyPlugin("Plain.wbm", user);
    const fs::path link = temp.path() / "theirs";
    fs::create_symlink(user, link);
    // lchown changes the owner of the link itself; chown would follow the link and change the user
    // folder instead.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    settings.modulePath = wide(link);

    EXPECT_EQ(start(), "RESCAN: start...\nScanning for factory WBMs in: " + factory.string() + "\nRESCAN: end.\n");
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Plain Gain"), nullptr);
}
