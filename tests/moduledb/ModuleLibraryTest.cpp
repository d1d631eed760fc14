/*
 * Exercises ModuleLibrary on plug-in files that each test copies into a temporary folder through
 * the fixture. A test builds a holder from a wide path, calls load(), then reads the outcome from
 * isLoaded(), getFactoryFunction() or getPath(). Loading depends on the folder having been passed
 * to addScannedModuleFolder(), so that call comes before each load that is expected to work.
 * isMapped() looks at the process instead of the holder, which lets the unloading test tell a
 * holder's state from that of the code it loaded.
 */
#include "PluginFolderFixture.h"
#include "support/MappedLibrary.h"

#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleLibrary.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"

namespace fs = std::filesystem;

namespace
{
using wbtest::isMapped;

using ModuleLibraryTest = PluginFolderFixture;
} // namespace

TEST_F(ModuleLibraryTest, LoadsOnlyInsideScannedModuleFolders)
{
    const auto mods = folder("mods");
    const auto library = copyPlugin("Plain.wbm", mods);
    ModuleLibrary holder(wide(library));
    holder.load();
    EXPECT_FALSE(holder.isLoaded());
    EXPECT_EQ(holder.getFactoryFunction(), nullptr);

    addScannedModuleFolder(wide(mods));
    // The same holder is used again: a refused load must leave it able to succeed once the folder
    // is added.
    holder.load();
    EXPECT_TRUE(holder.isLoaded());
    EXPECT_NE(holder.getFactoryFunction(), nullptr);

    // ".." cannot lead out of a scanned folder.
    copyPlugin("Section.gmpi", temp.path());
    // Comparing just the leading text would let this path through, since it begins with the
    // scanned folder's own path.
    ModuleLibrary escaping(wide(mods / ".." / "Section.gmpi"));
    escaping.load();
    EXPECT_FALSE(escaping.isLoaded());
}

TEST_F(ModuleLibraryTest, RelativePathsLoadFromTheFactoryModuleFolder)
{
    const auto factory = folder("factory");
    copyPlugin("Plain.wbm", factory);
    copyPlugin("Bundle.gmpi", factory);
    // Relative names are resolved against this folder, so it must be set before the loads below.
    // getPath() then returns the full path.
    BundleInfo::instance().overridePluginsFolder(wide(factory));
    addScannedModuleFolder(wide(factory));

    ModuleLibrary plain(L"Plain.wbm");
    plain.load();
    EXPECT_TRUE(plain.isLoaded());
    EXPECT_EQ(plain.getPath(), wide(factory / "Plain.wbm"));

    // A bundle folder loads Contents/x86_64-linux/<bundle name>; the stored path stays the bundle's.
    ModuleLibrary bundle(L"Bundle.gmpi");
    bundle.load();
    EXPECT_TRUE(bundle.isLoaded());
    EXPECT_EQ(bundle.getPath(), wide(factory / "Bundle.gmpi"));
}

TEST_F(ModuleLibraryTest, ABundleLoadsTheLibraryOfItsOwnNameOnly)
{
    const auto mods = folder("mods");
    // The library inside is still called Bundle.gmpi: not the one this bundle names.
    copyPlugin("Bundle.gmpi", mods, "Renamed.gmpi");
    addScannedModuleFolder(wide(mods));
    ModuleLibrary holder(wide(mods / "Renamed.gmpi"));
    holder.load();
    EXPECT_FALSE(holder.isLoaded());
}

TEST_F(ModuleLibraryTest, NoLibraryIsFreedWhileAnEngineExists)
{
    const auto mods = folder("mods");
    const auto library = copyPlugin("Duplicate.wbm", mods);
    addScannedModuleFolder(wide(mods));
    {
        auto engine = std::make_unique<ModuleLibrary::EngineScope>();
        {
            ModuleLibrary holder(wide(library));
            holder.load();
            ASSERT_TRUE(holder.isLoaded());
            // While an EngineScope exists, unload() refuses and the holder stays loaded.
            EXPECT_FALSE(holder.unload());
            EXPECT_TRUE(holder.isLoaded());
        }
        EXPECT_TRUE(isMapped(library)); // the record is gone, its code stays
        // The holder is already destroyed here, so ending the scope has to free libraries that no
        // holder refers to any more.
        engine.reset();
        EXPECT_FALSE(isMapped(library));
    }
    ModuleLibrary holder(wide(library));
    holder.load();
    EXPECT_TRUE(holder.unload());
    EXPECT_FALSE(holder.isLoaded());
    EXPECT_FALSE(isMapped(library));
}

TEST_F(ModuleLibraryTest, AnEmptyOrMissingPathLoadsNothing)
{
    // With the folder scanned, absent.wbm fails because it is missing and not because of where it
    // lies.
    addScannedModuleFolder(wide(temp.path()));
    for (const std::wstring& path : {std::wstring(), wide(temp.path() / "absent.wbm")})
    {
        ModuleLibrary holder(path);
        holder.load();
        EXPECT_FALSE(holder.isLoaded());
        // Unloading with nothing loaded counts as success.
        EXPECT_TRUE(holder.unload());
    }
}
