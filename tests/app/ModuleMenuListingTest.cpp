// The module browser's listing: openings, closings and items in catalogue
// order, the cache behind it, and what plug-in descriptions may not break.

#include "AppTestSupport.h"

#include "app/ModuleMenuListing.h"
#include "app/StagedModules.h"
#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"
#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace
{
using Listing = std::vector<std::wstring>;

// One type to register. The levels of its category may be parted by "/" or by a backslash.
struct TypeRow
{
    std::wstring id;
    std::wstring name;
    std::wstring category;
};

// Builds the listing from a local registry, so the given rows alone decide the result. It hands
// the catalogue straight to AppendModuleMenuListing and so bypasses the cache that
// GetModuleMenuListing uses. The order of registration does not settle the order of the listing,
// because the catalogue sorts.
Listing listingOf(const std::vector<TypeRow>& types, const std::vector<std::wstring>& prefabs, bool includePrefabs)
{
    ModuleRegistry registry;
    for (const auto& row : types)
    {
        auto record = std::make_unique<Module_Info>(row.id);
        record->setName(row.name);
        record->setCategory(row.category);
        registry.registerModule(std::move(record));
    }
    for (const auto& path : prefabs)
        registry.addPrefab(path);
    Listing listing;
    AppendModuleMenuListing(buildModuleCatalogue(registry), listing, includePrefabs);
    return listing;
}

// Clears the cache first, so the result shows the registry as it is now and the cache is then
// filled with it. Tests of the cache itself call GetModuleMenuListing directly instead.
Listing freshListing(bool includePrefabs)
{
    ClearModuleMenuCache();
    Listing listing;
    GetModuleMenuListing(listing, includePrefabs);
    return listing;
}

// Compares whole lines, so an item must be given with its id, both carriage returns and its final
// digit.
bool lists(const Listing& listing, const std::wstring& item)
{
    return std::find(listing.begin(), listing.end(), item) != listing.end();
}

// The process's own registry loses what a test added, and the cache forgets it.
struct RegistryCleanup
{
    // Tests declare this object first, so it is destroyed last, after the application and the
    // listeners, and also when an ASSERT leaves the test early. The cache is cleared at the end,
    // once the registry has lost its additions, so the next test cannot be given a listing that
    // still names them.
    ~RegistryCleanup()
    {
        for (const auto& id : ids)
            ModuleRegistry::instance().removeModule(id);
        retireFileModules(false);
        clearRetiredModules();
        clearScannedModuleFolders();
        ModuleRegistry::instance().clearPrefabs();
        ClearModuleMenuCache();
    }
    // Ids of types that a test registered itself through registerXml. One that is not entered here
    // stays in the process's registry for the tests that follow.
    std::vector<std::wstring> ids;
};

// The program run by CliRunner and this process see the same folders.
class SharedFolders
{
public:
    // Points this process's environment at the runner's folders. It must exist before the
    // application reads its folders, and the old values come back when it is destroyed.
    explicit SharedFolders(const wbtest::CliRunner& cli)
    {
        save("WIREBENCH_DATA_DIR", cli.dataDir());
        save("WIREBENCH_DOCUMENTS_DIR", cli.documentsDir());
    }
    ~SharedFolders()
    {
        for (const auto& [name, value] : saved_)
        {
            // A variable that was unset before is removed again, since setting it to an empty text
            // would leave a different state.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void save(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv is called, because that call may invalidate the
        // pointer getenv returned. An empty optional means the variable was unset, which differs
        // from being set to nothing.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
} // namespace

// In a listing "+:" opens a category, "-" closes the innermost one, and an item is name, id and a
// digit parted by carriage returns. Categories still open after the last item are not closed: the
// first case ends inside Oscillators with no "-" behind it.
TEST(ModuleMenuListing, OpensClosesAndListsInCatalogueOrder)
{
    const std::wstring pad = L"*P=Synths\\Pad\\Pad.wirebenchprefab";
    struct Case
    {
        const char* what;
        std::vector<TypeRow> types;
        std::vector<std::wstring> prefabs;
        bool includePrefabs;
        Listing expected;
    };
    // Between two entries only the levels past their common start change. In the third case B lies
    // in X\W and A in X\Y\Z: X is shared, so one "-" closes W, then Y and Z open. In the first
    // case Filters\Special and Oscillators share nothing, so two "-" come before the next opening.
    const Case cases[] = {
        {"a nested category opens inside its parent and both close before the next",
         {{L"f1", L"Moog", L"Filters"}, {L"f2", L"State", L"Filters/Special"}, {L"o1", L"Saw", L"Oscillators"}},
         {},
         false,
         {L"+:Filters", L"Moog\rf1\r0", L"+:Special", L"State\rf2\r0", L"-", L"-", L"+:Oscillators", L"Saw\ro1\r0"}},
        {"entries of one category follow each other",
         {{L"a", L"Alpha", L"Mix"}, {L"b", L"Beta", L"Mix"}},
         {},
         false,
         {L"+:Mix", L"Alpha\ra\r0", L"Beta\rb\r0"}},
        {"only the levels that differ close and open",
         {{L"a", L"A", L"X/Y/Z"}, {L"b", L"B", L"X/W"}}, // X\W sorts first
         {},
         false,
         {L"+:X", L"+:W", L"B\rb\r0", L"-", L"+:Y", L"+:Z", L"A\ra\r0"}},
        {"a trailing separator adds no level",
         {{L"t1", L"One", L"Tail/"}, {L"t2", L"Two", L"Tail"}},
         {},
         false,
         {L"+:Tail", L"One\rt1\r0", L"Two\rt2\r0"}},
        {"an uncategorised type opens nothing",
         {{L"z", L"Zed", L""}, {L"a", L"Amp", L"Mix"}},
         {},
         false,
         {L"Zed\rz\r0", L"+:Mix", L"Amp\ra\r0"}},
        {"without prefabs a category of prefabs alone opens nothing",
         {{L"g", L"Gain", L"Mixers"}},
         {L"Synths\\Pad\\Pad.wirebenchprefab"},
         false,
         {L"+:Mixers", L"Gain\rg\r0"}},
        {"a prefab is listed under its path without the level of its own name",
         {{L"g", L"Gain", L"Mixers"}},
         {L"Synths\\Pad\\Pad.wirebenchprefab"},
         true,
         {L"+:Mixers", L"Gain\rg\r0", L"-", L"+:Synths", L"Pad\r" + pad + L"\r0"}},
        {"a prefab directly in the prefab folder keeps its file name as category",
         {},
         {L"Pad.wirebenchprefab"},
         true,
         {L"+:Pad.wirebenchprefab", L"Pad\r*P=Pad.wirebenchprefab\r0"}},
        {"a CR in a name or a level becomes a blank; an id holding one is left out",
         {{L"cr1", L"Two\rLines", L"Odd\rGroup"}, {L"cr2\rx", L"Hidden", L"Odd\rGroup"}},
         {},
         false,
         {L"+:Odd Group", L"Two Lines\rcr1\r0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listingOf(c.types, c.prefabs, c.includePrefabs), c.expected) << c.what;
}

// Only a separator at the very end is dropped. A leading or doubled one yields an empty level, so
// "a\\b" with two backslashes gives three levels.
TEST(ModuleMenuListing, SplitPathLevelsTakesEitherSeparator)
{
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L"", {}},
        {L"Filters", {L"Filters"}},
        {L"Filters\\Analog/Moog", {L"Filters", L"Analog", L"Moog"}},
        {L"\\Filters", {L"", L"Filters"}},
        {L"Filters\\", {L"Filters"}},
        {L"a\\\\b", {L"a", L"", L"b"}},
    };
    // Starts filled and is reused from case to case. The first case expects no levels, so it fails
    // if SplitPathLevels appends to its output instead of replacing it.
    std::vector<std::wstring> levels{L"left over"};
    for (const auto& [path, expected] : cases)
    {
        SplitPathLevels(path, levels);
        EXPECT_EQ(levels, expected) << std::string(path.begin(), path.end());
    }
}

// Checks the form of each line rather than its content, as the real catalogue may grow. The depth
// may not fall below zero but may be above it at the end, since the last categories stay open.
TEST(ModuleMenuListing, EveryItemOfTheRealCatalogueHasTwoCarriageReturnsAndAKind)
{
    const Listing listing = freshListing(true);
    ASSERT_FALSE(listing.empty());
    int depth = 0;
    int items = 0;
    for (const auto& line : listing)
    {
        if (line == L"-")
        {
            --depth;
            ASSERT_GE(depth, 0);
            continue;
        }
        if (line.rfind(L"+:", 0) == 0)
        {
            // A carriage return is what tells an item from an opening, so a category name may not
            // contain one.
            EXPECT_EQ(line.find(L'\r'), std::wstring::npos);
            ++depth;
            continue;
        }
        ++items;
        ASSERT_EQ(std::count(line.begin(), line.end(), L'\r'), 2) << std::string(line.begin(), line.end());
        const auto last = line.rfind(L'\r');
        // Exactly one character follows the last carriage return. In "A\ra\r0" that return is at
        // index 3 and the size is 5.
        EXPECT_EQ(line.size(), last + 2);
        EXPECT_TRUE(line.back() == L'0' || line.back() == L'1' || line.back() == L'2');
    }
    // The catalogue is counted with its prefabs, which is why the listing above was asked for them
    // too. An entry dropped on the way would make the counts differ.
    EXPECT_EQ(static_cast<std::size_t>(items), buildModuleCatalogue().size());
}

// Compares this process's listing with the file written by a separate run of the program. The ids
// are compared as counted collections, so an id listed twice but written once also shows up as a
// difference.
TEST(ModuleMenuListing, WithoutPrefabsItListsExactlyTheTypesListModulesWritesOutsideDebug)
{
    RegistryCleanup cleanup;
    const Listing listing = freshListing(false);
    wbtest::CliRunner cli;
    {
        // Binary mode, and newline='' in the script, keep the carriage returns inside the items
        // from being altered as line ends. The inner block closes the stream, so the file is
        // complete before the script reads it.
        std::ofstream out(cli.folder() / "listing.txt", std::ios::binary);
        for (const auto& line : listing)
            out << wideToUtf8(line) << '\n';
    }
    const auto run = cli.run({"--list-modules", "modules.xml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    cli.folder().write("compare.py", R"(import collections, sys
import xml.etree.ElementTree as ET
lines = open('listing.txt', encoding='utf-8', newline='').read().split('\n')[:-1]
items = [line.split('\r') for line in lines if '\r' in line]
listed = collections.Counter(item[1] for item in items)
written = collections.Counter(p.get('id') for p in ET.parse('modules.xml').getroot().iter('Plugin')
                              if p.get('category') != 'Debug')
print(len(items), 'items')
print('listing only:', sorted((listed - written).elements()))
print('list-modules only:', sorted((written - listed).elements()))
)");
    const std::string report = wbtest::captureInFolder(cli, "python3 compare.py");
    EXPECT_NE(report.find("listing only: []\nlist-modules only: []\n"), std::string::npos) << report;
    // Two empty sides would also agree, so an empty listing must fail here. Only the start of the
    // report is compared, which lets "10 items" pass.
    EXPECT_EQ(report.rfind("0 items", 0), std::string::npos) << report;
}

// Follows a prefab across processes: one run saves it, a second rescans, this process loads the
// result and lists it, and a last run inserts it by the id taken from the listing.
TEST(ModuleMenuListing, APrefabSavedAndRescannedByTheProgramIsListedAndInserts)
{
    RegistryCleanup cleanup;
    wbtest::CliRunner cli;
    const std::string prefab = cli.documentsDir() + "/Wirebench Projects/Prefabs/Synths/Pad/Pad.wirebenchprefab";
    fs::create_directories(fs::path(prefab).parent_path());
    auto run = cli.run({"--new", "--add-module", "Oscillator", "0,0", "--save-as", prefab});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    run = cli.run({"--rescan"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    SharedFolders shared(cli);
    // Emptied first, so a prefab found in the listing below can only have come from
    // InitialiseModules.
    ModuleRegistry::instance().clearPrefabs();
    WirebenchApp application;
    testing::internal::CaptureStdout();
    application.InitialiseModules();
    testing::internal::GetCapturedStdout();

    // The id is "*P=" followed by the path below the Prefabs folder, with backslashes. The folder
    // Pad bears the prefab's own name and is therefore not listed as a level, which leaves Synths
    // as the category.
    const std::wstring id = L"*P=Synths\\Pad\\Pad.wirebenchprefab";
    const Listing listing = freshListing(true);
    const auto item = std::find(listing.begin(), listing.end(), L"Pad\r" + id + L"\r0");
    ASSERT_NE(item, listing.end());
    EXPECT_EQ(*std::prev(item), L"+:Synths");
    EXPECT_FALSE(lists(listing, L"+:Pad"));

    run = cli.run({"--new", "--add-module", wideToUtf8(id), "0,0"});
    const auto lines = wbtest::jsonLines(run.out);
    // One line answers each command, so the second, at index 1, belongs to --add-module.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(lines[1]["ok"].boolean) << run.out;
}

// Registering a type directly does not renew the listing. Only OnModuleListChanged does so here,
// and it also sends the listeners one notification.
TEST(ModuleMenuListing, TheCacheHoldsUntilTheModuleListChanges)
{
    RegistryCleanup cleanup;
    apptest::AppFolders folders;
    WirebenchApp application;
    apptest::RecordingListener listener;
    application.AddListener(&listener);

    const Listing first = freshListing(false);
    ModuleRegistry::instance().registerXml(
        R"(<PluginList><Plugin id="WBT Listed Late" name="Late" category="Test"/></PluginList>)");
    cleanup.ids.push_back(L"WBT Listed Late");
    Listing second;
    GetModuleMenuListing(second, false);
    EXPECT_EQ(second, first); // nothing was built again

    application.OnModuleListChanged();
    EXPECT_EQ(listener.count(66), 1);
    Listing third;
    GetModuleMenuListing(third, false);
    EXPECT_TRUE(lists(third, L"Late\rWBT Listed Late\r0"));
    // The listener was declared after the application and is destroyed before it, so it is taken
    // off while both still exist.
    application.RemoveListener(&listener);
}

// Installing and rescanning must each renew the listing and notify once by themselves. The
// listener's count is never reset, so it reads 1 after the install and 2 after the rescan.
TEST(ModuleMenuListing, ARescanOrAStagedInstallRenewsTheListing)
{
    RegistryCleanup cleanup;
    apptest::AppFolders folders;
    const fs::path modules = folders.temp / "modules";
    const fs::path staging = folders.temp / "staging";
    fs::create_directories(modules);
    fs::create_directories(staging);
    WirebenchApp application;
    application.dialogsToConsole = true;
    application.settings.modulePath = apptest::wide(modules);
    addScannedModuleFolder(apptest::wide(modules));
    apptest::RecordingListener listener;
    application.AddListener(&listener);
    const std::wstring plainGain = L"Plain Gain\rWBT Plain Gain\r0";
    const fs::path built = fs::path(WB_TEST_PLUGIN_DIR) / "Plain.wbm";

    // Besides checking the starting point, this fills the cache with a listing that lacks the
    // module, so finding it later proves a renewal.
    EXPECT_FALSE(lists(freshListing(false), plainGain));
    fs::copy_file(built, staging / "Plain.wbm");
    testing::internal::CaptureStdout();
    EXPECT_EQ(InstallStagedModules(application, apptest::wide(staging)), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listener.count(66), 1);
    Listing afterInstall;
    // Read through the cache on purpose: freshListing would clear it and hide an install that
    // failed to do so.
    GetModuleMenuListing(afterInstall, false);
    EXPECT_TRUE(lists(afterInstall, plainGain));

    // Gone from the registry, then found again by a rescan of the module folder.
    retireFileModules(false);
    clearRetiredModules();
    ClearModuleMenuCache();
    // The installed file is still in the module folder, so the rescan can find it. This call also
    // caches a listing without the module, as before the install.
    EXPECT_FALSE(lists(freshListing(false), plainGain));
    testing::internal::CaptureStdout();
    application.Rescan(true, false, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listener.count(66), 2);
    Listing afterRescan;
    GetModuleMenuListing(afterRescan, false);
    EXPECT_TRUE(lists(afterRescan, plainGain));
    application.RemoveListener(&listener);
}

// The carriage returns are written as character references because an XML parser turns a literal
// one into a line feed. The id holds none, so the item is kept, and after the replacement its line
// again has just the two returns that part its fields.
TEST(ModuleMenuListing, ACarriageReturnWrittenInADescriptionIsListedAsABlank)
{
    RegistryCleanup cleanup;
    ModuleRegistry::instance().registerXml(
        R"(<PluginList><Plugin id="WBT Two Lines" name="Two&#13;Lines" category="Odd&#13;Group"/></PluginList>)");
    cleanup.ids.push_back(L"WBT Two Lines");
    const Listing listing = freshListing(false);
    const auto item = std::find(listing.begin(), listing.end(), L"Two Lines\rWBT Two Lines\r0");
    ASSERT_NE(item, listing.end());
    EXPECT_EQ(*std::prev(item), L"+:Odd Group");
}
