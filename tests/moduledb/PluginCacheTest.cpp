/*
 * Checks that the registry's module types and prefabs survive a trip through the XML cache file,
 * and that stale, foreign or unreadable caches are refused. The usual path is to copy a plug-in,
 * scan the folder, save the cache, forget the file modules and load the cache again. The
 * forgetting matters because the registry outlives each step: a type left over from the scan would
 * hide whether the cache supplied it. Other tests change the file, the library or the scanned
 * folders between saving and loading. The registry, the scanned folders and the serialisation mode
 * are shared state, so several tests set them up afresh.
 */
#include "PluginFolderFixture.h"

#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"
#include "moduledb/SerialisationMode.h"

#include <tinyxml2.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Lower case without leading zeros, as the cache's file name has it. The largest value gives 16
// digits, which with the terminator fills the 17 characters.
std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Takes out what a scan or a cache load added, as a fresh process would start.
void forgetPluginFiles()
{
    retireFileModules(false);
    retireFileModules(true);
    clearRetiredModules();
    // A load leaves the prefabs alone if the registry has some, so leftovers would keep the cached
    // ones out.
    ModuleRegistry::instance().clearPrefabs();
}

class PluginCache : public PluginFolderFixture
{
protected:
    PluginCache() : mods(folder("mods")) { addScannedModuleFolder(wide(mods)); }

    // Worked out on each call, because the path follows the overridden plug-in folder and the data
    // directory, and tests change the latter while running.
    fs::path cacheFile() const { return toFileSystemPath(pluginCachePath()); }

    // Sets one attribute of the cache's root.
    void rewriteRoot(const char* name, int value) const
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(cacheFile().c_str()), tinyxml2::XML_SUCCESS);
        document.RootElement()->SetAttribute(name, value);
        ASSERT_EQ(document.SaveFile(cacheFile().c_str()), tinyxml2::XML_SUCCESS);
    }

    fs::path mods;
};
} // namespace

// The hash becomes part of a file name, so it has to give the same value in each run and build.
// std::hash makes no such promise.
TEST(PluginCacheName, Fnv1a64KnownValues)
{
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST_F(PluginCache, FileNameCarriesTheHashOfAnOverriddenFactoryFolder)
{
    auto& bundle = BundleInfo::instance();
    // Clears an override left in the shared instance, since the plain name is expected first.
    bundle.pluginsFolderOverridden = false;
    EXPECT_EQ(pluginCacheFileName(), L"Plugin-Cache-16.xml");
    EXPECT_EQ(fs::path(pluginCachePath()).parent_path(), temp.path() / "data" / "Wirebench");

    bundle.overridePluginsFolder(L"/m\U0001F600");
    // UTF-16LE units: '/' 'm' and the surrogate pair D83D DE00.
    const std::string units("/\0m\0\x3d\xd8\x00\xde", 8);
    // The hash covers all 8 bytes: 2F 00, 6D 00, 3D D8, 00 DE. The text holds zero bytes, hence
    // its explicit length; without it the string would end after the slash.
    EXPECT_EQ(pluginCacheFileName(), L"Plugin-Cache-16-override-" + utf8ToWide(hex(fnv1a64(units))) + L".xml");
    const std::wstring first = pluginCacheFileName();
    EXPECT_EQ(pluginCacheFileName(), first);
    bundle.overridePluginsFolder(L"/m2");
    // Another folder has to lead to another file, so that programs with different plug-in folders
    // do not share a cache.
    EXPECT_NE(pluginCacheFileName(), first);
    bundle.overridePluginsFolder(L""); // an empty folder changes nothing
    EXPECT_EQ(bundle.pluginsFolder, L"/m2");
}

TEST_F(PluginCache, SavedCacheHoldsEveryAvailableTypeWithItsFileAndThePrefabs)
{
    copyPlugin("Section.gmpi", mods);
    scanModuleFolder(wide(mods), moduleFileExtensions, {}, false);
    auto& registry = ModuleRegistry::instance();
    // The two names are expected back in this order, which is both the order added and plain
    // character order ('C' sorts before 'b').
    registry.addPrefab(L"Controls\\Knob.wirebench");
    registry.addPrefab(L"b.wirebenchprefab");
    auto placeholder = std::make_unique<Module_Info>(L"WBT Placeholder");
    // Puts a record in the registry that the cache must leave out. Without it, the count below
    // would not tell available types from all types.
    placeholder->available = false;
    registry.registerModule(std::move(placeholder));

    savePluginCache();
    // Saving must leave the shared mode as ordinary, or later serialising would run in the wrong
    // one.
    EXPECT_EQ(serialisationMode(), serialisation::ordinary);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(cacheFile().c_str()), tinyxml2::XML_SUCCESS);
    ASSERT_NE(document.FirstChild()->ToDeclaration(), nullptr);
    const auto* root = document.RootElement();
    EXPECT_STREQ(root->Name(), "Document");
    EXPECT_EQ(root->IntAttribute("file_format"), 150000);
    EXPECT_EQ(root->IntAttribute("build_number"), pluginCacheBuildNumber);

    const auto* list = root->FirstChildElement("PluginList");
    ASSERT_NE(list, nullptr);
    std::size_t plugins = 0;
    // Starts empty, so the first id passes the ascending check as long as it is not empty itself.
    std::string previous;
    std::map<std::string, std::string> files;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        ++plugins;
        const std::string id = plugin->Attribute("id");
        EXPECT_LT(previous, id); // ascending id
        previous = id;
        // Types without a library have no file attribute and stay out of the map, though they
        // still count as plug-ins.
        if (const char* file = plugin->Attribute("file"))
            files[id] = file;
    }
    // Counted from the registry rather than written as a number, since built-in types are in it as
    // well.
    std::size_t available = 0;
    for (const auto& [id, record] : registry.modules())
        available += record->isAvailable() ? 1 : 0;
    EXPECT_EQ(plugins, available);
    const std::string library = (mods / "Section.gmpi").string();
    // Comparing the whole map also proves that no other type claims a file. Both types of the one
    // library carry the same path.
    EXPECT_EQ(files,
              (std::map<std::string, std::string>{{"WBT Section Noise", library}, {"WBT Section Osc", library}}));

    std::vector<std::string> prefabs;
    for (const auto* prefab = root->FirstChildElement("Prefabs")->FirstChildElement("Prefab"); prefab;
         prefab = prefab->NextSiblingElement("Prefab"))
        prefabs.push_back(prefab->Attribute("name"));
    EXPECT_EQ(prefabs, (std::vector<std::string>{"Controls\\Knob.wirebench", "b.wirebenchprefab"}));
    EXPECT_EQ(root->LastChildElement()->Name(), std::string("Prefabs"));

    // Written whole through a temporary file, which is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(cacheFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PluginCache, LoadedCacheRegistersTheCachedTypesWithoutLoadingThem)
{
    copyPlugin("Section.gmpi", mods);
    copyPlugin("Bundle.gmpi", mods);
    scanModuleFolder(wide(mods), moduleFileExtensions, {}, false);
    ModuleRegistry::instance().addPrefab(L"a.wirebench");
    savePluginCache();
    forgetPluginFiles();
    // Proves the scan's type is gone, so what is found after the load comes from the cache.
    ASSERT_EQ(fileType(L"WBT Section Osc"), nullptr);

    ASSERT_TRUE(loadPluginCache());
    EXPECT_EQ(serialisationMode(), serialisation::ordinary);
    Module_Info3* osc = fileType(L"WBT Section Osc");
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->getLibraryPath(), wide(mods / "Section.gmpi"));
    EXPECT_EQ(osc->getSdkVersion(), 3);
    EXPECT_EQ(osc->getDspPins().size(), 2u);
    EXPECT_TRUE(osc->isAvailable());
    EXPECT_TRUE(osc->current);
    // Has to be asked before ensureLoaded() below, which opens the library. The path, version and
    // pins checked above were thus read from the cache alone.
    EXPECT_FALSE(osc->library().isLoaded());
    EXPECT_TRUE(osc->ensureLoaded());
    EXPECT_EQ(fileType(L"WBT Bundle Filter")->getParameters().size(), 1u);
    EXPECT_EQ(ModuleRegistry::instance().prefabs(), std::vector<std::wstring>{L"a.wirebench"});
    EXPECT_TRUE(messages.messages.empty()); // built-in types of the cache stay as registered

    // A registry that has prefabs keeps them.
    forgetPluginFiles();
    // With one prefab already present, the cached a.wirebench is not merged in; the load still
    // succeeds.
    ModuleRegistry::instance().addPrefab(L"mine.wirebench");
    ASSERT_TRUE(loadPluginCache());
    EXPECT_EQ(ModuleRegistry::instance().prefabs(), std::vector<std::wstring>{L"mine.wirebench"});
}

TEST_F(PluginCache, TheCachedCopyOfAnInstalledTypeIsNotRead)
{
    // The installed description wins over the cache's: a copy edited into something else, with a
    // description the reader would warn about, changes nothing and says nothing.
    savePluginCache();
    auto& registry = ModuleRegistry::instance();
    std::string id;
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(cacheFile().c_str()), tinyxml2::XML_SUCCESS);
        auto* list = document.RootElement()->FirstChildElement("PluginList");
        ASSERT_NE(list, nullptr);
        // The empty id keeps the loop going, so it stops after the first entry it edits.
        for (auto* plugin = list->FirstChildElement("Plugin"); plugin && id.empty();
             plugin = plugin->NextSiblingElement("Plugin"))
        {
            const Module_Info* installed = registry.findModule(utf8ToWide(plugin->Attribute("id")));
            // Picks an entry whose type is registered and has no file, so it is built in. A type
            // already called Edited would make the change invisible.
            if (installed && !plugin->Attribute("file") && installed->getName() != L"Edited")
            {
                id = plugin->Attribute("id");
                plugin->SetAttribute("name", "Edited");
                plugin->SetAttribute("windowType", "HWND");
                plugin->SetAttribute("polyphonicSource", "true");
            }
        }
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(document.SaveFile(cacheFile().c_str()), tinyxml2::XML_SUCCESS);
    }
    // The pointer shows whether the record was replaced; the copies of name and flags show whether
    // it was changed in place.
    const Module_Info* before = registry.findModule(utf8ToWide(id));
    const std::wstring name = before->getName();
    const int32_t flags = before->getFlags();

    ASSERT_TRUE(loadPluginCache());
    EXPECT_EQ(registry.findModule(utf8ToWide(id)), before);
    EXPECT_EQ(before->getName(), name);
    EXPECT_EQ(before->getFlags(), flags);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PluginCache, CachedLibrariesOutsideTheScannedFoldersBecomePlaceholders)
{
    const auto elsewhere = folder("elsewhere");
    copyPlugin("Section.gmpi", elsewhere);
    // The folder must count as scanned while the cache is made, or the type could not be saved as
    // available.
    addScannedModuleFolder(wide(elsewhere));
    scanModuleFolder(wide(elsewhere), moduleFileExtensions, {}, false);
    savePluginCache();
    forgetPluginFiles();
    // Drops the fixture's folder along with the other one, so mods is added back.
    clearScannedModuleFolders();
    addScannedModuleFolder(wide(mods));

    ASSERT_TRUE(loadPluginCache());
    Module_Info3* osc = fileType(L"WBT Section Osc");
    // The record still exists, so its id can be found, but it is neither available nor loadable.
    ASSERT_NE(osc, nullptr);
    EXPECT_FALSE(osc->isAvailable());
    EXPECT_FALSE(osc->ensureLoaded());
    EXPECT_FALSE(osc->library().isLoaded());
}

// A cached library is matched to the module folders by identity: the folder held (device and
// inode), the file found there (device, inode, size, modification time). A library replaced, moved
// or gone makes the cache stale, so the folders are scanned again; one whose folder is not held is
// not matched to whatever now has its path.
TEST_F(PluginCache, CachedLibrariesAreMatchedToTheModuleFoldersByIdentity)
{
    // A change to make between saving and loading, with its expected outcome. The changes are
    // plain function pointers, so they get the folders as arguments instead of capturing them.
    struct Case
    {
        const char* change;
        void (*make)(const fs::path& modules, const fs::path& spare);
        // False means that the load reports a stale cache and registers no type from it.
        bool cacheRead;
        bool available;
    };
    // There are three outcomes: read and available, refused, and read with an unavailable
    // placeholder. The replacement has the same content and name but another inode. The rewritten
    // file keeps its inode and grows by one byte.
    const Case cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, true, true},
        {"replaced under the same name",
         [](const fs::path& modules, const fs::path& spare)
         { fs::rename(spare / "Section.gmpi", modules / "Section.gmpi"); },
         false, false},
        {"moved under another name",
         [](const fs::path& modules, const fs::path&) { fs::rename(modules / "Section.gmpi", modules / "Moved.gmpi"); },
         false, false},
        {"rewritten in place",
         [](const fs::path& modules, const fs::path&)
         { std::filesystem::resize_file(modules / "Section.gmpi", fs::file_size(modules / "Section.gmpi") + 1); },
         false, false},
        {"the module folder moved, a copy at its path",
         [](const fs::path& modules, const fs::path& spare)
         {
             // Renaming keeps the folder's inode, so the folder created next at the old path is a
             // different one, even with a copy of the same library in it.
             fs::rename(modules, spare / "moved-mods");
             fs::create_directory(modules);
             fs::copy_file(spare / "moved-mods" / "Section.gmpi", modules / "Section.gmpi");
         },
         true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        // Each change leaves the folders altered, so every case starts from new ones. The spare
        // folder also holds the module folder that the last case moves.
        fs::remove_all(mods);
        fs::remove_all(temp / "spare");
        const fs::path spare = folder("spare");
        copyPlugin("Section.gmpi", mods);
        copyPlugin("Section.gmpi", spare);
        // The folder was just deleted and made again, so the one held from before no longer
        // matches the path and has to be registered anew.
        clearScannedModuleFolders();
        addScannedModuleFolder(wide(mods));
        scanModuleFolder(wide(mods), moduleFileExtensions, {}, false);
        savePluginCache();
        forgetPluginFiles();

        c.make(mods, spare);
        // A new start holds the module folder as its settings name it.
        clearScannedModuleFolders();
        addScannedModuleFolder(wide(mods));
        ASSERT_EQ(loadPluginCache(), c.cacheRead);
        Module_Info3* osc = fileType(L"WBT Section Osc");
        EXPECT_EQ(osc != nullptr, c.cacheRead);
        // When the cache is refused there is no type. The null check then yields false, which
        // matches the expected value in those rows.
        EXPECT_EQ(osc && osc->isAvailable(), c.available);
        EXPECT_EQ(osc && osc->ensureLoaded(), c.available);
        // Leaves the registry without file types, so the next case's scan does not meet this one's
        // records.
        forgetPluginFiles();
    }
}

TEST_F(PluginCache, ACacheOfAnotherBuildOrFormatIsRefused)
{
    struct Row
    {
        const char* attribute;
        int value;
        bool accepted;
    };
    // The build number has to match exactly, so older and newer are both refused. The format is
    // only a minimum: 149999 fails, while 150001 passes against the 150000 that is written.
    const Row rows[] = {
        {"build_number", pluginCacheBuildNumber - 1, false},
        {"build_number", pluginCacheBuildNumber + 1, false},
        {"file_format", 149999, false},
        {"file_format", 150001, true},
        {"build_number", pluginCacheBuildNumber, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.attribute) + "=" + std::to_string(row.value));
        // Saved again for each row, so that only the row's own attribute differs from a good
        // cache.
        savePluginCache();
        rewriteRoot(row.attribute, row.value);
        EXPECT_EQ(loadPluginCache(), row.accepted);
        // The mode has to be back to ordinary after a refusal as well as after a load.
        EXPECT_EQ(serialisationMode(), serialisation::ordinary);
    }
}

TEST_F(PluginCache, MissingOrForeignFilesAreRefusedWithoutAMessage)
{
    ASSERT_TRUE(deletePluginCache());
    EXPECT_FALSE(loadPluginCache());
    fs::create_directories(cacheFile().parent_path());
    const std::string build = std::to_string(pluginCacheBuildNumber);
    // An empty file, a root tag that is not closed, and a well-formed document with another root
    // name. The last two carry the right numbers, so the structure alone gets them refused.
    for (const std::string& text : {std::string(), "<Document file_format=\"150000\" build_number=\"" + build + "\"",
                                    "<Other file_format=\"150000\" build_number=\"" + build + "\"/>"})
    {
        SCOPED_TRACE(text);
        // The fixture's write takes a path relative to the temporary folder.
        temp.write(fs::relative(cacheFile(), temp.path()).string(), text);
        EXPECT_FALSE(loadPluginCache());
    }
    EXPECT_TRUE(messages.messages.empty());
}

// A cache that is no regular file is never waited on: it counts as missing, said on a line naming
// it. A device says nothing: a link to /dev/null is how the cache is switched off.
TEST_F(PluginCache, ACacheThatIsNoRegularFileIsNamedAndCountsAsMissing)
{
    struct Case
    {
        const char* name;
        const char* why; // null: nothing is said
    };
    const Case cases[] = {
        {"a FIFO", "not a regular file"},
        {"a link to a FIFO", "not a regular file"},
        {"a folder", "Is a directory"},
        {"a link to a null device", nullptr},
    };
    fs::create_directories(cacheFile().parent_path());
    // Remembers that the device case could not be set up, so the other cases still run and the
    // skip is reported at the end.
    bool leftOut = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not its target, so the target is removed
        // separately. Both names must be free, because mkfifo, mknod and create_symlink fail on an
        // existing one.
        fs::remove_all(cacheFile());
        fs::remove_all(temp / "odd");
        const std::string kind = c.name;
        if (kind == "a folder")
            fs::create_directory(cacheFile());
        else if (kind == "a FIFO")
            ASSERT_EQ(::mkfifo(cacheFile().c_str(), 0600), 0);
        else if (kind == "a link to a FIFO")
        {
            ASSERT_EQ(::mkfifo((temp / "odd").c_str(), 0600), 0);
            fs::create_symlink(temp / "odd", cacheFile());
        }
        else
        {
            // Made in the test's own folder, like /dev/null.
            if (::mknod((temp / "odd").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            {
                leftOut = true;
                continue;
            }
            fs::create_symlink(temp / "odd", cacheFile());
        }
        messages.messages.clear();
        // Opening a FIFO for reading normally blocks until a writer turns up. None does here, so a
        // load that opened it that way would hang the test instead of failing it.
        EXPECT_FALSE(loadPluginCache());
        if (c.why)
            EXPECT_EQ(messages.texts(),
                      std::vector<std::wstring>{L"The module cache " + wide(cacheFile()) + L" cannot be read (" +
                                                utf8ToWide(c.why) + L"): it counts as missing"});
        else
            EXPECT_TRUE(messages.messages.empty());
    }
    if (leftOut)
        GTEST_SKIP() << "a device: this process may not make device nodes";
}

// Each failure is one line that names the cache (or its folder) and the reason.
TEST_F(PluginCache, AFailedWriteIsOneLineNamingTheFileAndTheReason)
{
    // A folder where the cache goes.
    fs::create_directories(cacheFile());
    // A file cannot take the place of a folder, so the write fails and the system's reason ends up
    // in the message.
    savePluginCache();
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>{L"Could not write the module cache file " +
                                                          wide(cacheFile()) + L": Is a directory"});

    // The data folder is a file: no cache folder can be made in it; said once a run.
    messages.messages.clear();
    temp.write("blocked", "");
    // The cache path follows this variable, so from here on the cache folder would have to lie
    // inside a plain file.
    setenv("WIREBENCH_DATA_DIR", (temp.path() / "blocked").c_str(), 1);
    savePluginCache();
    // The second attempt fails too but must add no line. The one expected below names both the
    // folder wanted and the part of the path that stood in the way.
    savePluginCache();
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>{L"Could not create the module cache folder " +
                                                          wide(temp / "blocked" / "Wirebench") + L" (" +
                                                          wide(temp / "blocked") + L": Not a directory)"});
    EXPECT_FALSE(loadPluginCache());
}

TEST_F(PluginCache, DeleteRemovesTheFile)
{
    savePluginCache();
    ASSERT_TRUE(fs::exists(cacheFile()));
    EXPECT_TRUE(deletePluginCache());
    EXPECT_FALSE(fs::exists(cacheFile()));
    // Success means that no cache is left, not that one was removed, so a second call also returns
    // true.
    EXPECT_TRUE(deletePluginCache());
}
