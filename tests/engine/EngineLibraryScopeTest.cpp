// Module libraries stay loaded while an engine master exists: the modules it runs may be their code.

#include "engine/WbAudioMaster.h"
#include "moduledb/ModuleLibrary.h"
#include "moduledb/ScannedModuleFolders.h"
#include "support/MappedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace
{
using wbtest::isMapped;

// Checks that a module library asked to unload stays mapped until the last engine master is gone.
// The fixture copies a plugin into a temporary folder and registers that folder as scanned, then
// clears the registration when it ends so that it does not reach the next test.
class EngineLibraryScope : public ::testing::Test
{
protected:
    EngineLibraryScope()
    {
        fs::copy_file(WB_TEST_PLAIN_PLUGIN, library);
        addScannedModuleFolder(temp.path().wstring());
    }
    ~EngineLibraryScope() override { clearScannedModuleFolders(); }

    wbtest::TempFolder temp;
    // Declared after temp because its initialiser uses it.
    const fs::path library = temp / "Plain.wbm";
};

TEST_F(EngineLibraryScope, ALibraryOutlivesItsRecordUntilTheLastEngineIsGone)
{
    auto first = std::make_unique<WbAudioMaster>(44100.0f, nullptr, 0);
    auto second = std::make_unique<WbAudioMaster>(48000.0f, nullptr, 0);
    {
        ModuleLibrary holder(library.wstring());
        holder.load();
        ASSERT_TRUE(holder.isLoaded());
        // The refused unload must leave the holder loaded, and the file then stays mapped after
        // the holder itself is gone.
        EXPECT_FALSE(holder.unload());
        EXPECT_TRUE(holder.isLoaded());
    }
    EXPECT_TRUE(isMapped(library));
    first.reset();
    EXPECT_TRUE(isMapped(library));
    second.reset();
    EXPECT_FALSE(isMapped(library));

    ModuleLibrary holder(library.wstring());
    holder.load();
    ASSERT_TRUE(holder.isLoaded());
    EXPECT_TRUE(holder.unload()); // no engine left
    EXPECT_FALSE(isMapped(library));
}
} // namespace
