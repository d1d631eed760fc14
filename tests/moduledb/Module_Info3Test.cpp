/*
 * Runs Module_Info3 against test plug-in libraries copied into a temporary module folder: it
 * creates objects, refuses to load, fetches late descriptions and builds DSP modules through the
 * engine's hooks. A test gets its type either from record(), which builds one by hand outside the
 * registry, or by scanning the folder and looking the id up. The folder has to be registered as
 * scanned before a type in it is loaded. Counts of live objects inside the library then show
 * whether objects and factories were released.
 */
#include "PluginFolderFixture.h"

#include "interfaces/ControllerInterfaces.h"
#include "interfaces/GuiInterfaces.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/PluginInterfaces.h"
#include "interfaces/ProcessorApi.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PluginPtr.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"
#include "support/TestPlugins.h"

namespace fs = std::filesystem;

namespace
{
// The count of live objects inside a loaded test plug-in.
using wbtest::liveObjectsIn;

class Module_Info3Test : public PluginFolderFixture
{
protected:
    Module_Info3Test() : mods(folder("mods")) { addScannedModuleFolder(wide(mods)); }

    // The caller owns the result, and the registry does not know it. The id is not checked here
    // against the library, so a test can pass one that the factory does not make.
    std::unique_ptr<Module_Info3> record(const std::string& plugin, const std::wstring& id)
    {
        auto type = std::make_unique<Module_Info3>(wide(copyPlugin(plugin, mods)));
        type->setId(id);
        // Without this flag createDspModule() returns null before it reaches the engine's hook.
        type->hasDsp = true;
        return type;
    }

    // The cast gives null for a record of another class too, so callers assert on the result
    // before using it.
    Module_Info3* scannedType(const std::wstring& id)
    {
        return dynamic_cast<Module_Info3*>(ModuleRegistry::instance().findModule(id));
    }

    fs::path mods;
};
} // namespace

TEST_F(Module_Info3Test, CreatesObjectsThroughWhicheverFactoryFaceTheLibraryHas)
{
    struct Row
    {
        const char* plugin;
        const wchar_t* id;
        fs::path library; // relative to the module folder
        // In the rows below 0 asks for the processor, 2 for the user interface and 4 for the
        // controller.
        int subType;
        gmpi::MpGuid made; // the interface the made object answers
    };
    const Row rows[] = {
        // wide and UTF-8 faces
        {"Plain.wbm", L"WBT Plain Gain", "Plain.wbm", 0, gmpi::iid::IMpPlugin2},
        {"Plain.wbm", L"WBT Plain Gain", "Plain.wbm", 4, gmpi::iid::IMpController},
        {"Plain.wbm", L"WBT Plain Meter", "Plain.wbm", 2, gmpi::iid::IMpUserInterface2},
        // UTF-8 face only
        {"Section.gmpi", L"WBT Section Osc", "Section.gmpi", 0, gmpi::api::IProcessorIid},
        {"Section.gmpi", L"WBT Section Osc", "Section.gmpi", 4, gmpi::api::IControllerIid},
        // wide only
        {"Bundle.gmpi", L"WBT Bundle Filter", "Bundle.gmpi/Contents/x86_64-linux/Bundle.gmpi", 0, gmpi::iid::IMpPlugin},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.plugin) + " sub-type " + std::to_string(row.subType));
        auto type = record(row.plugin, row.id);
        {
            // Takes over the one reference that createInstance() returns. The inner block ends its
            // life, so the count falls from 1 to 0 before the check after the block.
            gmpi_sdk::PluginPtr<gmpi::IMpUnknown> object(
                static_cast<gmpi::IMpUnknown*>(type->createInstance(row.subType, false)));
            ASSERT_TRUE(object);
            // Only the object itself is alive: the factory was released.
            EXPECT_EQ(liveObjectsIn(mods / row.library), 1);
            EXPECT_TRUE(gmpi_sdk::queryPluginInterface<gmpi::IMpUnknown>(object.get(), row.made));
            // A controller or user interface must not pass for a processor. Rows with sub-type 0
            // short-circuit to false and are exempt.
            EXPECT_FALSE(row.subType != 0 &&
                         gmpi_sdk::queryPluginInterface<gmpi::IMpUnknown>(object.get(), gmpi::iid::IMpPlugin2));
        }
        EXPECT_EQ(liveObjectsIn(mods / row.library), 0);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Module_Info3Test, AnIdTheFactoryDoesNotMakeIsReportedUnlessQuiet)
{
    auto type = record("Plain.wbm", L"WBT Nothing");
    // The quiet call comes first, so the single message counted further down can only stem from
    // the second call.
    EXPECT_EQ(type->createInstance(0, true), nullptr);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(type->createInstance(0, false), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              L"Fail to instansiate module class (WBT Nothing). check RegisterPlugin() matches XML file module id");
    EXPECT_EQ(messages.messages[0].type, 0x10);
    EXPECT_EQ(liveObjectsIn(mods / "Plain.wbm"), 0);
}

TEST_F(Module_Info3Test, ALibraryOutsideTheScannedFoldersNeverLoads)
{
    // This path lies outside the scanned folder while the id is one the library makes, so the
    // location alone causes the refusal.
    Module_Info3 type(wide(builtPlugin("Plain.wbm")));
    type.setId(L"WBT Plain Gain");
    EXPECT_FALSE(type.ensureLoaded());
    EXPECT_EQ(type.getFactory(), nullptr);
    EXPECT_EQ(type.createInstance(0, true), nullptr);
}

TEST_F(Module_Info3Test, ADescriptionThatDiffersFromTheInstalledOneNeverLoads)
{
    auto type = record("Plain.wbm", L"WBT Plain Gain");
    // Folder and id are both valid here, which leaves this flag as the only reason to refuse. The
    // refusal comes before the library is opened.
    type->descriptionMismatch = true;
    EXPECT_FALSE(type->ensureLoaded());
    EXPECT_FALSE(type->library().isLoaded());
}

TEST_F(Module_Info3Test, AShellTypeFetchesItsDescriptionOnFirstLoad)
{
    copyPlugin("Shell.wbm", mods);
    scanModuleFolder(wide(mods), moduleFileExtensions, {}, true);
    Module_Info3* delay = scannedType(L"WBT Shell Delay");
    ASSERT_NE(delay, nullptr);
    // The scan registers a shell type by id alone; its pins and name arrive with the first
    // ensureLoaded().
    ASSERT_TRUE(delay->isDescriptionEmpty());

    EXPECT_TRUE(delay->ensureLoaded());
    EXPECT_EQ(delay->getDspPins().size(), 2u);
    EXPECT_EQ(delay->getName(), L"Shell Delay");
    EXPECT_TRUE(delay->ensureLoaded());
}

TEST_F(Module_Info3Test, AShellTypeWhoseDescriptionFailedStaysFailed)
{
    copyPlugin("Shell.wbm", mods);
    scanModuleFolder(wide(mods), moduleFileExtensions, {}, true);
    Module_Info3* broken = scannedType(L"WBT Shell Broken");
    ASSERT_NE(broken, nullptr);

    EXPECT_FALSE(broken->ensureLoaded());
    // The library opens and only the description fails, so a loaded library is no proof that the
    // type is ready.
    EXPECT_TRUE(broken->library().isLoaded());
    EXPECT_FALSE(broken->ensureLoaded()); // not a type without pins reported as ready
    EXPECT_TRUE(broken->isDescriptionEmpty());
    EXPECT_EQ(broken->getFactory(), nullptr);
    EXPECT_EQ(broken->createDspModule(), nullptr);
}

TEST_F(Module_Info3Test, DspModulesAreMadeByTheEngineFromTheLibrarysFactory)
{
    auto type = record("Plain.wbm", L"WBT Plain Gain");
    EXPECT_EQ(type->createDspModule(), nullptr); // no engine installed

    // Static, so that the lambda reaches them without a capture.
    static Module_Info3_base* seenType;
    static bool factoryMakesObjects;
    const EngineHooks saved = engineHooks();
    EngineHooks hooks = saved;
    hooks.hostPluginFactory = [](Module_Info3_base& forType, gmpi::IMpUnknown* factory) -> ug_base*
    {
        seenType = &forType;
        factoryMakesObjects = static_cast<bool>(
            gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryWide>(factory, gmpi::iid::IModuleFactoryWide));
        // The marker is only compared, not dereferenced.
        return reinterpret_cast<ug_base*>(&seenType); // any non-null marker
    };
    installEngineHooks(hooks);
    EXPECT_EQ(type->createDspModule(), reinterpret_cast<ug_base*>(&seenType));
    EXPECT_EQ(seenType, type.get());
    EXPECT_TRUE(factoryMakesObjects);
    EXPECT_EQ(liveObjectsIn(mods / "Plain.wbm"), 0);

    type->hasDsp = false;
    // Reset so that a null afterwards proves the hook was not called.
    seenType = nullptr;
    EXPECT_EQ(type->createDspModule(), nullptr);
    EXPECT_EQ(seenType, nullptr);
    installEngineHooks(saved);
}
