/*
 * Checks how ModuleRegistry builds, merges and refuses module records, and how the record types
 * behave by themselves. Records arrive as finished objects, static tables, callbacks, XML text or
 * bare factories, and tests then find them by id and compare pins, flags, parameters and
 * factories. Class types tell the kinds apart: 1 for Module_Info, 2 for SDK records and 0 for
 * plug-in file records, and a registration for an id held by another kind is refused. Tests that
 * expect reports create a MessageCapture before the calls that raise them. Each test uses its own
 * registry or standalone records, while engine hooks are installed and must be put back.
 */
#include "moduledb/ModuleRegistry.h"

#include "MessageCapture.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The fake factories return distinct non-null addresses with no object behind them. They serve for
// comparison and must not be dereferenced.
ug_base* fakeModuleA()
{
    return reinterpret_cast<ug_base*>(0x10);
}
ug_base* fakeModuleB()
{
    return reinterpret_cast<ug_base*>(0x20);
}
void* sdkObjectA()
{
    return reinterpret_cast<void*>(0x30);
}
void* sdkObjectB()
{
    return reinterpret_cast<void*>(0x40);
}

// The order matters: B stands between A and C, so a run that stops at B shows as A present and C
// absent.
const char* const twoPlugins = R"(<PluginList>
  <Plugin id="A"><Audio><Pin name="x" datatype="int"/></Audio></Plugin>
  <Plugin id="B"><GUI/></Plugin>
  <Plugin id="C"><GUI/></Plugin>
</PluginList>)";
} // namespace

TEST(ModuleRegistry, DuplicateRegistrationKeepsTheFirstAndSaysSo)
{
    ModuleRegistry registry;
    MessageCapture capture;
    auto first = std::make_unique<Module_Info>(L"Osc", L"First", L"Cat", nullptr, 0x100);
    // Ownership moves into the registry on the next line, so the address is kept to prove later
    // that the stored record is this very object.
    const Module_Info* firstRecord = first.get();
    EXPECT_EQ(registry.registerModule(std::move(first)), RegisterOutcome::inserted);
    EXPECT_EQ(registry.registerModule(std::make_unique<Module_Info>(L"Osc", L"Second", L"Cat", nullptr, 0x100)),
              RegisterOutcome::duplicate);
    EXPECT_EQ(registry.findModule(L"Osc"), firstRecord);
    EXPECT_EQ(registry.findModule(L"Osc")->getName(), L"First");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, L"RegisterModule Error. Module found twice. Osc");
    EXPECT_EQ(capture.messages[0].type, 0x10);
    EXPECT_EQ(capture.messages[0].caption, L"");

    // An empty id is refused without a message: the capture still holds just the one from the
    // duplicate, and no record is added.
    EXPECT_EQ(registry.registerModule(std::make_unique<Module_Info>(L"")), RegisterOutcome::emptyId);
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(registry.modules().size(), 1u);
}

TEST(ModuleRegistry, LegacyRecordWithoutFactoryHasNoPins)
{
    Module_Info line(L"Line", 32829, 32829, nullptr, 0x100);
    // The constructor adds 0x1000 to the flags it is given: 0x100 becomes 0x1100.
    EXPECT_EQ(line.getFlags(), 0x1100);
    EXPECT_TRUE(line.hasDsp);
    EXPECT_TRUE(line.current);
    EXPECT_TRUE(line.getDspPins().empty());
    EXPECT_EQ(line.createDspModule(), nullptr);
    EXPECT_EQ(line.getClassType(), 1);
    EXPECT_EQ(line.getFilename(), L"Wirebench.exe");
}

TEST(ModuleRegistry, ListedPinsAreNumberedAndSortedIntoSections)
{
    Module_Info record(L"Slider", 405, 144, nullptr, 0x180);
    InterfaceObjectArray pins;
    int member = 0;
    // The variable and buffer addresses point at a local here, to show below that the record drops
    // them. A record that kept them could outlive what they point to.
    pins.push_back(createInterfaceObject(&member, L"Signal", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", &member));
    pins.push_back(
        createInterfaceObject(nullptr, L"Value", DR_OUT, DT_FLOAT, L"5", L"", pinflag::guiPin | 0x10000, L"", nullptr));
    pins.push_back(createInterfaceObject(nullptr, L"Menu", DR_IN, DT_ENUM, L"1", L"a,b", 0x10000, L"", nullptr));
    // Numbers are given by position in the whole list before the pins are split: Signal is 0,
    // Value 1 and Menu 2. The DSP section therefore holds ids 0 and 2, and the GUI section holds
    // id 1.
    record.addListedPins(pins);

    ASSERT_EQ(record.getDspPins().size(), 2u);
    ASSERT_EQ(record.getGuiPins().size(), 1u);
    EXPECT_EQ(record.getDspPin(0)->getName(), L"Signal");
    EXPECT_EQ(record.getDspPin(0)->getVariableAddress(), nullptr);
    EXPECT_EQ(record.getDspPin(0)->getBufferMember(), nullptr);
    EXPECT_EQ(record.getGuiPin(1)->getName(), L"Value");
    // The pin came in with guiPin and is marked listedGuiPin once it is in the record.
    EXPECT_TRUE(record.getGuiPin(1)->hasFlag(pinflag::listedGuiPin));
    EXPECT_EQ(record.getDspPin(2)->getParameterId(), 0);

    // Both parameter pins describe parameter 0; the later one wins.
    const ParameterDescription* parameter = record.getParameter(0);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->name, L"Menu");
    EXPECT_EQ(parameter->datatype, DT_ENUM);
    EXPECT_EQ(parameter->metadata, L"a,b");
    EXPECT_EQ(parameter->defaultText, L"1");
    // The pin's 0x10000 makes it a parameter pin but is not copied. The parameter gets 0x1000000
    // instead.
    EXPECT_EQ(parameter->flags, 0x1000000);
}

TEST(ModuleRegistry, ParameterFromPinKeepsOnlyItsCarriedFlags)
{
    Module_Info record(L"X");
    const auto pin = createInterfaceObject(nullptr, L"Level", DR_IN, DT_FLOAT, L"2.5", L"0,10",
                                           0x10000 | 0x20000 | 0x2 | 0x100 | 0x800000, L"", nullptr);
    record.addParameterFromPin(*pin);
    const ParameterDescription* parameter = record.getParameter(0);
    ASSERT_NE(parameter, nullptr);
    // Of the pin's flags, 0x10000 and 0x100 are dropped while 0x20000, 0x2 and 0x800000 carry
    // over. 0x1000000 is added to them.
    EXPECT_EQ(parameter->flags, 0x20000 | 0x2 | 0x800000 | 0x1000000);
    EXPECT_EQ(parameter->metadata, L""); // only enumerations take the pin's list
    EXPECT_EQ(parameter->defaultText, L"2.5");
}

TEST(ModuleRegistry, StaticModuleRegisteredTwiceMergesIntoOneRecord)
{
    ModuleRegistry registry;
    const StaticPinRecord firstPins[] = {{L"In", 0, 5, L"", L"", 0, L""}, {L"Out", 1, 5, L"", L"", 0x10000, L""}};
    const StaticPinRecord secondPins[] = {
        {L"Other", 0, 6, L"", L"", 0, L""}, {L"Other2", 0, 6, L"", L"", 0, L""}, {L"Third", 0, 6, L"", L"", 0, L""}};
    // The id is narrow UTF-8 text: the bytes C3 A9 are U+00E9, which is why the lookup below uses
    // the wide form of that character.
    const StaticModuleRecord first = {"Static \xc3\xa9", 12, 301, fakeModuleA, 0x80, firstPins, 2};
    const StaticModuleRecord second = {"Static \xc3\xa9", -1, 0, nullptr, 0x4, secondPins, 3};
    EXPECT_TRUE(registry.registerStaticModule(first));
    EXPECT_TRUE(registry.registerStaticModule(second));

    ASSERT_EQ(registry.modules().size(), 1u);
    const Module_Info* record = registry.findModule(L"Static \u00e9");
    ASSERT_NE(record, nullptr);
    // Flags from both registrations are combined with OR, and registering adds 0x100: 0x80 | 0x4 |
    // 0x100 = 0x184.
    EXPECT_EQ(record->getFlags(), 0x184);
    EXPECT_EQ(record->getLegacyNameId(), 12); // a negative legacy id leaves them alone
    EXPECT_EQ(record->getLegacyGroupId(), 301);
    EXPECT_EQ(record->getDspFactory(), &fakeModuleA); // a null factory does not erase one
    EXPECT_TRUE(record->hasDsp);
    EXPECT_TRUE(record->current);
    // Pins merge by position and the first registration wins. Slots 0 and 1 are taken by In and
    // Out, so of the second table's three pins just Third, at index 2, is added.
    ASSERT_EQ(record->getDspPins().size(), 3u);
    EXPECT_EQ(record->getDspPin(0)->getName(), L"In");
    EXPECT_EQ(record->getDspPin(1)->getName(), L"Out");
    EXPECT_EQ(record->getDspPin(1)->getParameterId(), 0);
    EXPECT_EQ(record->getDspPin(2)->getName(), L"Third");
    ASSERT_NE(record->getParameter(0), nullptr);
    EXPECT_EQ(record->getParameter(0)->name, L"Out");
}

namespace
{
// The registry passes in a record for the callback to fill. The name is what follows the last
// slash, so the category keeps its own inner slash.
void twoSlashProperties(ModulePropertiesRecord& record)
{
    record.id = "Knob";
    record.categoryAndName = L"Controls/Sub/Big Knob";
    record.flags = 0x80;
}

// Uses the same id as twoSlashProperties, so registering it updates the existing record instead of
// adding one.
void plainProperties(ModulePropertiesRecord& record)
{
    record.id = "Knob";
    record.categoryAndName = L"Container";
    record.flags = 0x100;
}

// Describes one pin per index and ends the list by returning false. Index 0 gives Value, 1 gives
// Title, and 2 stops the enumeration.
bool twoGuiPins(int index, StaticPinRecord& record)
{
    EXPECT_TRUE(record.name.empty()); // every call starts from a reset record
    EXPECT_EQ(record.flags, 0);
    if (index > 1)
        return false;
    record.name = index == 0 ? L"Value" : L"Title";
    record.datatype = index == 0 ? 6 : 1;
    record.flags = 0x2000;
    return true;
}
} // namespace

TEST(ModuleRegistry, ModulePropertiesSplitTheTextAtTheLastSlash)
{
    ModuleRegistry registry;
    EXPECT_TRUE(registry.registerModuleProperties(twoSlashProperties, twoGuiPins));
    const Module_Info* record = registry.findModule(L"Knob");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getCategory(), L"Controls/Sub");
    EXPECT_EQ(record->getName(), L"Big Knob");
    EXPECT_TRUE(record->guiPinsKnown);
    ASSERT_EQ(record->getGuiPins().size(), 2u);
    EXPECT_TRUE(record->getGuiPin(1)->isGuiPin());
    EXPECT_EQ(record->getGuiPin(1)->getName(), L"Title");
    EXPECT_EQ(record->getDspFactory(), nullptr);

    // The record pointer from the first registration is read again below, so the update must
    // happen in place.
    EXPECT_TRUE(registry.registerModuleProperties(plainProperties, twoGuiPins));
    EXPECT_EQ(record->getName(), L"Container");
    EXPECT_EQ(record->getCategory(), L"Controls/Sub"); // left alone without a slash
    // Flags accumulate over the two calls: 0x80 | 0x100 = 0x180.
    EXPECT_EQ(record->getFlags(), 0x180);
}

TEST(ModuleRegistry, SecondFactoryForASubTypeIsRefused)
{
    ModuleRegistry registry;
    EXPECT_EQ(registry.registerFactory(0, L"Sdk", sdkObjectA), 0);
    // Each sub-type of an id has one slot. Slot 0 is taken, so this returns -1, while sub-type 2
    // of the same id is still free.
    EXPECT_EQ(registry.registerFactory(0, L"Sdk", sdkObjectB), -1);
    EXPECT_EQ(registry.registerFactory(2, L"Sdk", sdkObjectB), 0);
    EXPECT_EQ(registry.createInstance(0, L"Sdk"), sdkObjectA());
    EXPECT_EQ(registry.createInstance(2, L"Sdk"), sdkObjectB());
    EXPECT_EQ(registry.createInstance(1, L"Sdk"), nullptr);
    EXPECT_EQ(registry.createInstance(0, L"Unknown"), nullptr);
    EXPECT_EQ(registry.findModule(L"Sdk")->getClassType(), 2);
    // An empty id is refused and leaves no record behind, as the count below confirms.
    EXPECT_EQ(registry.registerFactory(0, L"", sdkObjectA), -1);
    EXPECT_EQ(registry.modules().size(), 1u);
}

TEST(ModuleRegistry, SdkRegistrationForAnIdOfAnotherKindIsRefused)
{
    ModuleRegistry registry;
    MessageCapture capture;
    // Registers a record of class type 1, which then blocks the three SDK routes below. Each must
    // fail and report the same message.
    registry.registerModule(std::make_unique<Module_Info>(L"Legacy", 1, 2, nullptr, 0));
    EXPECT_EQ(registry.registerFactory(0, L"Legacy", sdkObjectA), -1);
    EXPECT_EQ(registry.registerPluginWithXml(0, R"(<Plugin id="Legacy" name="N"><GUI/></Plugin>)", sdkObjectA), -1);
    EXPECT_EQ(registry.getOrCreateInternalModule(L"Legacy"), nullptr);
    ASSERT_EQ(capture.messages.size(), 3u);
    for (const auto& message : capture.messages)
    {
        EXPECT_EQ(message.text, L"RegisterModule Error. Module id held by a module of another kind. Legacy");
        EXPECT_EQ(message.type, 0x10);
    }
    Module_Info* record = registry.findModule(L"Legacy");
    EXPECT_EQ(record->getClassType(), 1);
    EXPECT_EQ(record->getName(), L""); // the refused text was not read into it
    // The refused factory was not attached either, so there is nothing to create an instance from.
    EXPECT_EQ(record->createInstance(0, false), nullptr);
}

TEST(ModuleRegistry, RegisterXmlStopsAtAnIdHeldByAnotherKind)
{
    ModuleRegistry registry;
    MessageCapture capture;
    registry.registerModule(std::make_unique<Module_Info>(L"B"));
    // Plug-ins are handled in document order. A is registered, B meets the existing legacy record,
    // and the run ends there instead of skipping on to C.
    registry.registerXml(twoPlugins);
    EXPECT_NE(registry.findModule(L"A"), nullptr);
    EXPECT_EQ(registry.findModule(L"A")->getClassType(), 2);
    EXPECT_EQ(registry.findModule(L"C"), nullptr);
    EXPECT_EQ(registry.findModule(L"B")->getClassType(), 1);
    EXPECT_EQ(capture.texts(),
              std::vector<std::wstring>{L"RegisterModule Error. Module id held by a module of another kind. B"});
}

TEST(ModuleRegistry, RegisterXmlMakesPlugInFileRecordsForImbeddedFilenames)
{
    ModuleRegistry registry;
    // The imbeddedFilename attribute is what makes this a plug-in file record. The upper-case
    // extension still gives SDK level 3.
    registry.registerXml(R"(<PluginList><Plugin id="F" imbeddedFilename="Mods/f.GMPI"><Audio/></Plugin></PluginList>)");
    registry.registerXml(R"(<Plugin id="Ignored"/>)"); // no PluginList: nothing
    const Module_Info* record = registry.findModule(L"F");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isPluginFile());
    EXPECT_EQ(record->getFilename(), L"Mods/f.GMPI");
    EXPECT_EQ(record->getSdkVersion(), 3);
    EXPECT_TRUE(record->current);
    EXPECT_EQ(registry.modules().size(), 1u);
}

TEST(ModuleRegistry, RegisterPluginWithXmlReadsAgainAndKeepsTheFirstFactory)
{
    ModuleRegistry registry;
    MessageCapture capture;
    const char* dsp = R"(<PluginList><Plugin id="S" name="S"><Audio><Pin name="a"/></Audio></Plugin></PluginList>)";
    const char* gui = R"(<PluginList><Plugin id="S" name="S"><GUI><Pin name="g"/></GUI></Plugin></PluginList>)";
    EXPECT_EQ(registry.registerPluginWithXml(0, dsp, sdkObjectA), 0);
    // The second text supplies the GUI part of the same id. Reading it must leave the DSP pins
    // from the first text in place.
    EXPECT_EQ(registry.registerPluginWithXml(2, gui, sdkObjectB), 0);
    // The text is read again before the factory is refused, yet the record still has one GUI pin
    // afterwards, so a repeated read must not append duplicates.
    EXPECT_EQ(registry.registerPluginWithXml(2, gui, sdkObjectA), -1);
    const Module_Info* record = registry.findModule(L"S");
    EXPECT_EQ(record->getDspPins().size(), 1u);
    EXPECT_EQ(record->getGuiPins().size(), 1u);
    EXPECT_EQ(registry.createInstance(2, L"S"), sdkObjectB());
    EXPECT_EQ(capture.texts(), std::vector<std::wstring>{L"Module FOUND TWICE!, only one loaded\nWirebench.exe"});
}

TEST(ModuleRegistry, UnparsableTextsAndEmptyIdsAreReported)
{
    ModuleRegistry registry;
    MessageCapture capture;
    EXPECT_EQ(registry.registerPluginWithXml(0, "<PluginList><Plugin id=\"x\">", sdkObjectA), -1);
    // This text is well formed but its plug-in has no id. The parser has no error to name, so the
    // report below ends in XML_SUCCESS although the call fails.
    EXPECT_EQ(registry.registerPluginWithXml(0, "<PluginList><Plugin name=\"x\"/></PluginList>", sdkObjectA), -1);
    registry.registerXml("<<<");
    EXPECT_TRUE(registry.modules().empty());
    ASSERT_EQ(capture.messages.size(), 3u);
    // Searching backwards from position 0 is a starts-with test. The exact parser error is left
    // open, so just the prefix and the closing full stop are checked.
    EXPECT_EQ(capture.messages[0].text.rfind(L"Module XML Error: [Wirebench.exe]XML_ERROR_", 0), 0u);
    EXPECT_EQ(capture.messages[0].text.back(), L'.');
    EXPECT_EQ(capture.messages[1].text, L"Module XML Error: [Wirebench.exe]XML_SUCCESS.");
    EXPECT_EQ(capture.messages[2].type, 0x10);
}

// Where wchar_t has 32 bits, as on Linux, comparing wide strings directly would put U+FF21 before
// U+1F3B9. The map therefore needs an ordering that compares as UTF-16 does.
TEST(ModuleRegistry, MapIsOrderedByUtf16CodeUnits)
{
    ModuleRegistry registry;
    // U+1F3B9 is a surrogate pair in UTF-16 (0xD83C...), so it sorts before U+FF21.
    for (const wchar_t* id : {L"\uFF21", L"\U0001F3B9", L"b", L"B", L"ab", L"a"})
        registry.getOrCreateModule(id);
    std::vector<std::wstring> order;
    for (const auto& [id, record] : registry.modules())
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"B", L"a", L"ab", L"b", L"\U0001F3B9", L"\uFF21"}));
}

TEST(ModuleRegistry, IndexedAccessStopsAtTheEnd)
{
    ModuleRegistry registry;
    // A bare Plugin root is accepted here, unlike in registerXml(), which ignores text without a
    // PluginList. The null factory does not stop the record and its pins from being stored.
    registry.registerPluginWithXml(0, R"(<Plugin id="G"><GUI><Pin id="3"/><Pin id="7"/></GUI></Plugin>)", nullptr);
    const Module_Info* record = registry.findModule(L"G");
    // An index is a position and not a pin id: position 1 holds the pin with id 7.
    EXPECT_EQ(record->getGuiPinByIndex(1)->getPinId(), 7);
    EXPECT_EQ(record->getGuiPinByIndex(2), nullptr);
    EXPECT_EQ(record->getDspPinByIndex(0), nullptr);
    EXPECT_EQ(record->getParameterByIndex(0), nullptr);
    // getGuiPin() looks up by id, so 4 finds nothing between ids 3 and 7.
    EXPECT_EQ(record->getGuiPin(4), nullptr);
}

TEST(ModuleRegistry, DspPartDependsOnTheSdkLevel)
{
    Module_Info legacy(L"L");
    // A legacy record works out its DSP part from its pins, and one flagged guiPin does not count
    // even when stored in the DSP section.
    legacy.insertDspPin(createInterfaceObject(nullptr, L"g", DR_IN, DT_INT, L"", L"", pinflag::guiPin, L"", nullptr));
    EXPECT_FALSE(legacy.hasDspPart());
    legacy.insertDspPin(createInterfaceObjectFromStatic(5, StaticPinRecord{L"d", 0, 5, L"", L"", 0, L""}));
    EXPECT_TRUE(legacy.hasDspPart());

    Module_Info3_internal sdk(L"S");
    sdk.insertDspPin(createInterfaceObjectFromStatic(0, StaticPinRecord{L"d", 0, 5, L"", L"", 0, L""}));
    EXPECT_FALSE(sdk.hasDspPart()); // exactly hasDsp
    sdk.hasDsp = true;
    EXPECT_TRUE(sdk.hasDspPart());
}

TEST(ModuleRegistry, VisiblePinsAreThoseNotHidden)
{
    Module_Info record(L"V");
    // Either flag hides a pin: isPrivate in the DSP section here, isMinimised in the GUI section
    // next. One unflagged pin in either section is enough to change the answer.
    record.insertDspPin(
        createInterfaceObjectFromStatic(0, StaticPinRecord{L"a", 0, 5, L"", L"", pinflag::isPrivate, L""}));
    record.insertGuiPin(
        createInterfaceObjectFromStatic(0, StaticPinRecord{L"b", 0, 5, L"", L"", pinflag::isMinimised, L""}));
    EXPECT_FALSE(record.hasVisiblePins());
    record.insertGuiPin(createInterfaceObjectFromStatic(1, StaticPinRecord{L"c", 0, 5, L"", L"", 0, L""}));
    EXPECT_TRUE(record.hasVisiblePins());
}

TEST(ModuleRegistry, ResetInUseFlagsMarksAlwaysExportedTypes)
{
    ModuleRegistry registry;
    registry.getOrCreateModule(L"plain")->inUse = true;
    registry.getOrCreateModule(L"always")->addFlags(moduleflag::alwaysExport);
    // With true, the marks are cleared and then set for types flagged alwaysExport. With false,
    // those types are cleared too.
    registry.resetInUseFlags(true);
    EXPECT_FALSE(registry.findModule(L"plain")->isInUse());
    EXPECT_TRUE(registry.findModule(L"always")->isInUse());
    registry.resetInUseFlags(false);
    EXPECT_FALSE(registry.findModule(L"always")->isInUse());
}

TEST(ModuleRegistry, DspFactoryAttachesInEitherOrder)
{
    ModuleRegistry registry;
    // No record has this id yet. The factory is held back and handed to the record when it is
    // registered, so true does not mean that a record exists.
    EXPECT_TRUE(registry.attachDspFactory(L"Later", fakeModuleA));
    registry.registerModule(std::make_unique<Module_Info>(L"Later"));
    EXPECT_EQ(registry.findModule(L"Later")->getDspFactory(), &fakeModuleA);

    registry.registerModule(std::make_unique<Module_Info>(L"Earlier"));
    EXPECT_TRUE(registry.attachDspFactory(L"Earlier", fakeModuleB));
    EXPECT_EQ(registry.findModule(L"Earlier")->getDspFactory(), &fakeModuleB);
    // A record that has a factory keeps it, and the refused attempt changes nothing.
    EXPECT_FALSE(registry.attachDspFactory(L"Earlier", fakeModuleA));
    EXPECT_EQ(registry.findModule(L"Earlier")->getDspFactory(), &fakeModuleB);

    // Static registration must collect a waiting factory as well. Its own factory is null, so the
    // one found afterwards can come from nowhere else.
    EXPECT_TRUE(registry.attachDspFactory(L"Static", fakeModuleB));
    const StaticModuleRecord record = {"Static", 0, 0, nullptr, 0, nullptr, 0};
    registry.registerStaticModule(record);
    EXPECT_EQ(registry.findModule(L"Static")->getDspFactory(), &fakeModuleB);
}

namespace
{
// The hook is a plain function without a context argument, so it leaves what it saw in this
// variable for the test to read.
Module_Info* boundType = nullptr;
void bindForTest(ug_base*, Module_Info& type)
{
    boundType = &type;
}
} // namespace

TEST(ModuleRegistry, DspModulesAreFinishedByTheEngine)
{
    Module_Info record(L"E", L"E", L"", fakeModuleA, 0);
    // Installing returns the hooks that were active before. They are put back below so that later
    // tests do not run with bindForTest.
    const EngineHooks previous = installEngineHooks({bindForTest, nullptr});
    EXPECT_EQ(record.createDspModule(), fakeModuleA());
    // The hook receives the very record that made the module, not a copy.
    EXPECT_EQ(boundType, &record);
    installEngineHooks(previous);

    // Without the SDK host no SDK object is made at all (nothing could release it).
    Module_Info3_internal sdk(L"S");
    sdk.addFactory(0, sdkObjectA);
    EXPECT_EQ(sdk.createDspModule(), nullptr);
}

TEST(ModuleRegistry, PlugInFileSdkLevelFollowsTheExtension)
{
    // The level comes from the extension of the last path part, ignoring case. The .wbm in the
    // folder name must not count.
    Module_Info3 gmpi(L"dir.wbm/x.GMPI");
    EXPECT_EQ(gmpi.getSdkVersion(), 3);
    Module_Info3 wbm(L"x.wbm");
    EXPECT_EQ(wbm.getSdkVersion(), 2);
    // Once a bundle path is set its extension decides, so the level rises from 2 to 3 although the
    // file itself is still x.wbm.
    wbm.setBundlePath(L"B.gmpi");
    EXPECT_EQ(wbm.getSdkVersion(), 3);
    EXPECT_TRUE(wbm.isDescriptionEmpty());
    EXPECT_EQ(wbm.getClassType(), 0);
    // A record built directly from a path does not start as current, unlike the one registerXml()
    // makes for an imbedded filename.
    EXPECT_FALSE(wbm.current);
    EXPECT_EQ(wbm.getFlags(), 0x100);
}
