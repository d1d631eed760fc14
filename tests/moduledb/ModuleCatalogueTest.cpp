/*
 * Checks the catalogue that buildModuleCatalogue makes from a registry: an ordered map from a
 * folded category-and-name key to an entry with id, name, category and kind. Most tests fill a
 * ModuleRegistry of their own with types, XML or prefab names, build the catalogue and look
 * entries up by key or by id. One test calls the builder without a registry to check the built-in
 * types. The last one covers the fixed legacy tables of category names, display names and
 * successor ids.
 */
#include "moduledb/ModuleCatalogue.h"

#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3_internal.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
// The raw pointer is taken before the move empties the unique_ptr. The registry owns the record
// from then on, so the result may be used to change the type, but not after the registry is gone.
Module_Info* addType(ModuleRegistry& registry, const std::wstring& id, const std::wstring& name,
                     const std::wstring& category)
{
    auto record = std::make_unique<Module_Info>(id);
    record->setName(name);
    record->setCategory(category);
    Module_Info* result = record.get();
    registry.registerModule(std::move(record));
    return result;
}

// The map is keyed by category and name, so finding an id means walking it; null means no entry
// has that id. The result points into the catalogue, which must outlive it.
const ModuleCatalogueEntry* entryWithId(const ModuleCatalogue& catalogue, const std::wstring& id)
{
    for (const auto& [key, entry] : catalogue)
        if (entry.id == id)
            return &entry;
    return nullptr;
}
} // namespace

TEST(ModuleCatalogue, KeysAreLowerCaseCategoryAndName)
{
    ModuleRegistry registry;
    // The slash in the category becomes a backslash in both the key and the entry, but lower case
    // is applied to the key alone.
    addType(registry, L"ladder", L"Ladder", L"Filters/Analog");
    addType(registry, L"plain", L"Zed", L"");
    const ModuleCatalogue catalogue = buildModuleCatalogue(registry);
    ASSERT_EQ(catalogue.size(), 2u);
    auto it = catalogue.begin();
    EXPECT_EQ(it->first, L"aaaaaaaaa\\zed"); // uncategorised types come first
    // The prefix that sorts uncategorised types first is part of the key; the entry's own category
    // stays empty.
    EXPECT_EQ(it->second.category, L"");
    ++it;
    EXPECT_EQ(it->first, L"filters\\analog\\ladder");
    EXPECT_EQ(it->second.category, L"Filters\\Analog");
    EXPECT_EQ(it->second.name, L"Ladder");
    EXPECT_EQ(it->second.id, L"ladder");
}

TEST(ModuleCatalogue, CaseFoldingIsAsciiOnlyWhateverTheLocale)
{
    ModuleRegistry registry;
    addType(registry, L"b", L"Gain", L"Mixers");
    addType(registry, L"a", L"GAIN", L"MIXERS"); // same key: the smaller id wins
    addType(registry, L"c", L"\u00C9cho", L"Effects");
    // A null result means the platform lacks this locale and nothing was changed, so there is
    // nothing to reset. Otherwise the result names the locale just set, not the former one, which
    // is why the reset names C outright.
    const char* previous = std::setlocale(LC_ALL, "C.UTF-8");
    const ModuleCatalogue catalogue = buildModuleCatalogue(registry);
    if (previous)
        std::setlocale(LC_ALL, "C");
    // Mixers with Gain and MIXERS with GAIN fold to one key, so three types make two entries.
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue.at(L"mixers\\gain").id, L"a");
    EXPECT_EQ(catalogue.count(L"effects\\\u00C9cho"), 1u); // only A-Z fold
}

TEST(ModuleCatalogue, DebugTypesAndPlaceholdersAreLeftOut)
{
    ModuleRegistry registry;
    addType(registry, L"debug", L"D", L"Debug");
    // Leaving out applies to the category Debug itself; a category below it is kept.
    addType(registry, L"sub", L"S", L"Debug/Sub");
    addType(registry, L"gone", L"G", L"Tools")->available = false;
    // A legacy type gets its name and category through its numbers: 131 is the key that the legacy
    // table test finds as Old/Sub-Controls.
    registry.registerModule(std::make_unique<Module_Info>(L"legacy", 505, 131, nullptr, 0));
    const ModuleCatalogue catalogue = buildModuleCatalogue(registry);
    EXPECT_EQ(entryWithId(catalogue, L"debug"), nullptr);
    EXPECT_EQ(entryWithId(catalogue, L"gone"), nullptr);
    ASSERT_NE(entryWithId(catalogue, L"sub"), nullptr);
    EXPECT_EQ(entryWithId(catalogue, L"sub")->category, L"Debug\\Sub");
    const ModuleCatalogueEntry* legacy = entryWithId(catalogue, L"legacy");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->name, L"Denormal Detector");
    EXPECT_EQ(legacy->category, L"Old\\Sub-Controls");
}

TEST(ModuleCatalogue, KindFollowsGuiPinsPanelAndGraphics)
{
    ModuleRegistry registry;
    // No GUI pins gives kind 0. GUI pins with HWND give 1, GmpiGui raises that to 2, and
    // DisplayOnPanel="false" brings it back to 1.
    registry.registerXml(R"(<PluginList>
      <Plugin id="none" category="K"><Audio><Pin name="a"/></Audio></Plugin>
      <Plugin id="gui" category="K" graphicsApi="HWND"><GUI><Pin name="g"/></GUI></Plugin>
      <Plugin id="gmpi" category="K" graphicsApi="GmpiGui"><GUI><Pin name="g"/></GUI></Plugin>
      <Plugin id="hidden" category="K" graphicsApi="GmpiGui"><GUI DisplayOnPanel="false"><Pin name="g"/></GUI></Plugin>
    </PluginList>)");
    const ModuleCatalogue catalogue = buildModuleCatalogue(registry);
    EXPECT_EQ(entryWithId(catalogue, L"none")->kind, 0);
    EXPECT_EQ(entryWithId(catalogue, L"gui")->kind, 1);
    EXPECT_EQ(entryWithId(catalogue, L"gmpi")->kind, 2);
    EXPECT_EQ(entryWithId(catalogue, L"hidden")->kind, 1);
}

TEST(ModuleCatalogue, Prefabs)
{
    ModuleRegistry registry;
    addType(registry, L"knob", L"My Knob", L"Controls"); // same key as the prefab: the module stays
    registry.addPrefab(L"Controls\\My_Knob.wirebench");
    registry.addPrefab(L"Pad.wirebench");
    registry.addPrefab(L"Synths/Big_Pad.v2.wirebenchprefab");
    registry.addPrefab(L"Synths/Raw");
    const ModuleCatalogue catalogue = buildModuleCatalogue(registry);

    EXPECT_EQ(catalogue.at(L"controls\\my knob").id, L"knob");
    // A prefab outside any folder has its file name as category, extension included, while its
    // display name drops the extension.
    const ModuleCatalogueEntry& pad = catalogue.at(L"pad.wirebench\\pad");
    EXPECT_EQ(pad.id, L"*P=Pad.wirebench");
    EXPECT_EQ(pad.category, L"Pad.wirebench");
    EXPECT_EQ(pad.name, L"Pad");
    EXPECT_EQ(pad.kind, 0);
    // Underscores become spaces and just the last extension goes, so Big_Pad.v2.wirebenchprefab is
    // listed as Big Pad.v2. The id keeps the path as written behind its prefix.
    const ModuleCatalogueEntry& big = catalogue.at(L"synths\\big pad.v2");
    EXPECT_EQ(big.category, L"Synths");
    EXPECT_EQ(big.id, L"*P=Synths/Big_Pad.v2.wirebenchprefab");
    EXPECT_EQ(catalogue.at(L"synths\\raw").name, L"Raw");

    // With no module holding the key, the same prefab now gets an entry of its own. Its kind is 1
    // where Pad, outside the Controls folder, had 0.
    ModuleRegistry prefabsOnly;
    prefabsOnly.addPrefab(L"Controls\\My_Knob.wirebench");
    const ModuleCatalogue prefabCatalogue = buildModuleCatalogue(prefabsOnly);
    const ModuleCatalogueEntry& knob = prefabCatalogue.at(L"controls\\my knob");
    EXPECT_EQ(knob.id, L"*P=Controls\\My_Knob.wirebench");
    EXPECT_EQ(knob.name, L"My Knob");
    EXPECT_EQ(knob.category, L"Controls");
    EXPECT_EQ(knob.kind, 1);
}

TEST(ModuleCatalogue, BuiltinCatalogueHasNoDebugEntries)
{
    const ModuleCatalogue catalogue = buildModuleCatalogue();
    EXPECT_FALSE(catalogue.empty());
    // The whole category is compared, so an entry in a category below Debug would be accepted
    // here.
    for (const auto& [key, entry] : catalogue)
        EXPECT_NE(entry.category, L"Debug") << std::string(entry.id.begin(), entry.id.end());
    EXPECT_NE(entryWithId(catalogue, L"WB Patch Point in"), nullptr);
    EXPECT_EQ(entryWithId(catalogue, L"Line"), nullptr);
    EXPECT_EQ(entryWithId(catalogue, L"ContainerX"), nullptr);
}

TEST(LegacyTables, SizesAndSuccessors)
{
    EXPECT_EQ(legacyCategoryNames().size(), 16u);
    EXPECT_EQ(legacyDisplayNames().size(), 84u);
    // The table keeps the forward slash; the catalogue turns it into a backslash, as the legacy
    // entry in the placeholder test shows.
    EXPECT_EQ(legacyCategoryNames().at(131), L"Old/Sub-Controls");
    EXPECT_EQ(legacyDisplayNames().at(438), L"Switch (1->Many)");
    const auto& successors = moduleSuccessorIds();
    EXPECT_EQ(successors.size(), 17u);
    EXPECT_EQ(successors.at(L"KeyBoard"), L"WB Keyboard (MIDI)");
    EXPECT_EQ(successors.at(L"Inverter"), L"Wirebench Inverter2");
    EXPECT_EQ(successors.at(L"WB Structure Group"), L"WB Structure Group2");
    // The lookup is case-sensitive: KeyBoard has a successor, keyboard has none.
    EXPECT_EQ(successors.count(L"keyboard"), 0u);
}
