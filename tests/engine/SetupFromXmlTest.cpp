/*
 * Sets up modules of registered test types from short XML strings, or clones them, and checks the
 * plugs, defaults, ties and links that result. Each test builds its own EngineFixture: its
 * container receives the modules, its master finds them by handle, and its shell queue collects
 * the message boxes that report bad entries. Plugs are compared by index and by pointer, so the
 * order of the XML entries and of the setUp calls is part of what is tested.
 */
#include "TestModules.h"

#include "core/TextEncoding.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace wbtest;

namespace
{
// A module of a registered type, in the fixture's container, set up from a "Module" element.
ug_base* setUp(EngineFixture& engine, const wchar_t* typeId, const char* xml)
{
    TiXmlDocument document;
    document.Parse(xml);
    // A fatal ASSERT needs a function returning void, so a parse error is only recorded here and
    // the setup goes on.
    EXPECT_FALSE(document.Error()) << xml;
    // The result of findModule is dereferenced at once, so typeId has to name a registered type.
    ug_base* module = ModuleRegistry::instance().findModule(typeId)->createDspModule();
    engine.container->AddUG(module);
    // The document is destroyed when this function returns, so the module must not keep pointers
    // into it.
    module->SetupFromXml(&engine.master, document.RootElement());
    return module;
}

TEST(SetupFromXml, RegistersTheHandleAndMakesPlugsFromTheType)
{
    EngineFixture engine;
    ug_base* module = setUp(engine, L"Test Oscillator", R"(<Module Id="17"/>)");
    EXPECT_EQ(module->handle, 17);
    EXPECT_EQ(engine.master.FindModule(17), module);
    // Fatal, because the next lines index plugs up to 2.
    ASSERT_EQ(module->plugs.size(), 3u);
    EXPECT_EQ(module->plugs[2]->direction, DR_OUT);
    EXPECT_EQ(module->GetPlugByName(L"Shape"), module->plugs[1]);
    // The lookup by name is case sensitive.
    EXPECT_EQ(module->GetPlugByName(L"shape"), nullptr);
    EXPECT_EQ(module->GetModuleName(true), L"Oscillator[17]");
}

TEST(SetupFromXml, DefaultsAreAppliedAfterEveryEntryIsRead)
{
    EngineFixture engine;
    // the default names plug 3, which the entry after it adds
    ug_base* module = setUp(engine, L"Test Oscillator", R"(<Module Id="3"><Plugs>
        <Plug Idx="3" Default="2.5"/>
        <Plug Direction="0" Datatype="6"/>
        <Plug Idx="1" Default="4"/>
      </Plugs></Module>)");
    // Three plugs come from the type and one from the middle entry; the entries with an Idx add
    // none.
    ASSERT_EQ(module->plugs.size(), 4u);
    EXPECT_EQ(module->plugs[3]->pinId, 0);
    ug_base* setter = engine.container->GetDefaultSetter();
    // One setter plug per default, in the order of the entries: 2.5 for plug 3 comes first, then 4
    // for plug 1. Each value is held in the type of the plug it feeds, float and int16_t.
    ASSERT_EQ(setter->plugs.size(), 2u);
    EXPECT_EQ(module->plugs[3]->connections, std::vector<UPlug*>{setter->plugs[0]});
    EXPECT_EQ(setter->plugs[0]->Value<float>(), 2.5f);
    EXPECT_EQ(setter->plugs[1]->Value<int16_t>(), 4);
    EXPECT_TRUE(messageBoxes(engine.master.shell.queue).empty());
}

TEST(SetupFromXml, DefaultForAMissingPlugIsReportedAndSkipped)
{
    EngineFixture engine;
    ug_base* module =
        setUp(engine, L"Test Oscillator", R"(<Module Id="4"><Plugs><Plug Idx="9" Default="1"/></Plugs></Module>)");
    EXPECT_EQ(module->plugs.size(), 3u);
    auto boxes = messageBoxes(engine.master.shell.queue);
    ASSERT_EQ(boxes.size(), 1u);
    // With a start position of 0, rfind can match only at the beginning, so this checks the prefix
    // and leaves the rest of the wording free.
    EXPECT_EQ(boxes[0].text.rfind(L"Oscillator : ", 0), 0u) << wideToUtf8(boxes[0].text);
}

TEST(SetupFromXml, AutoCopyAddsAPlugFromTheTypesPin)
{
    EngineFixture engine;
    ug_base* module =
        setUp(engine, L"Test Oscillator", R"(<Module Id="6"><Plugs><Plug AutoCopy="1"/></Plugs></Module>)");
    ASSERT_EQ(module->plugs.size(), 4u);
    EXPECT_EQ(module->plugs[3]->datatype, DT_ENUM);
}

TEST(SetupFromXml, TiedPinsNameExistingModulesAndPlugs)
{
    EngineFixture engine;
    // The partner comes first, because handle 20 must already be known when the next module's ties
    // are read.
    ug_base* partner = setUp(engine, L"Test Oscillator", R"(<Module Id="20"/>)");
    // Only the first entry can be tied. The second names a module that does not exist, the third a
    // plug index beyond the partner's three plugs.
    ug_base* io = setUp(engine, L"Test IO", R"(<Module Id="21"><Plugs>
        <Plug Direction="1" Datatype="5" TiedTo="20" TiedToPinIdx="0"/>
        <Plug Direction="0" Datatype="5" TiedTo="99" TiedToPinIdx="0"/>
        <Plug Direction="0" Datatype="5" TiedTo="20" TiedToPinIdx="7"/>
        <Plug Direction="0" Datatype="5"/>
      </Plugs></Module>)");

    // A failed tie still leaves its plug in place, and each of the three failures gives one
    // message box.
    ASSERT_EQ(io->plugs.size(), 4u);
    // A tie is recorded on both plugs.
    EXPECT_EQ(io->plugs[0]->tiedPlug, partner->plugs[0]);
    EXPECT_EQ(partner->plugs[0]->tiedPlug, io->plugs[0]);
    EXPECT_EQ(io->plugs[1]->tiedPlug, nullptr);
    EXPECT_EQ(io->plugs[2]->tiedPlug, nullptr);
    EXPECT_EQ(io->plugs[3]->tiedPlug, nullptr); // no "TiedTo": module -1 does not exist
    EXPECT_EQ(messageBoxes(engine.master.shell.queue).size(), 3u);
}

TEST(SetupFromXml, ExtraPinWithUnknownDatatypeKeepsItsPlace)
{
    EngineFixture engine;
    ug_base* module = setUp(engine, L"Test Oscillator", R"(<Module Id="8"><Plugs>
        <Plug Direction="0" Datatype="77"/>
        <Plug Direction="0" Datatype="6" CV="1"/>
      </Plugs></Module>)");
    // The three plugs of the type plus both entries. The unknown datatype 77 still takes index 3,
    // so the entry after it keeps index 4 and later indices do not shift.
    ASSERT_EQ(module->plugs.size(), 5u);
    EXPECT_EQ(module->plugs[3]->datatype, DT_UNNAMED);
    EXPECT_TRUE(module->plugs[4]->flags & PF_CV);
    EXPECT_EQ(messageBoxes(engine.master.shell.queue).size(), 1u);
}

TEST(SetupFromXml, DebuggerAttachesAProbe)
{
    EngineFixture engine;
    ug_base* module = setUp(engine, L"Test Oscillator", R"(<Module Id="9" Debugger="1"/>)");
    ASSERT_NE(module->probe, nullptr);
    EXPECT_EQ(module->probe->plugData.size(), 3u);
    // The module holds the probe in a smart pointer, while the master's list has only the raw
    // pointer.
    EXPECT_EQ(engine.master.monitorList, std::list<ModuleMonitor*>{module->probe.get()});
}

TEST(SetupDynamic, DefaultsFollowTheDescriptionsAfterAGuiPin)
{
    EngineFixture engine;
    ug_base* module = engine.AddRegistered(L"Test GUI First");
    ASSERT_EQ(module->plugs.size(), 2u); // the GUI pin gets no plug
    // From here on plug index and pinId differ by one, so a default looked up by plug index would
    // come from the wrong pin.
    EXPECT_EQ(module->plugs[0]->pinId, 1);
    EXPECT_EQ(module->plugs[1]->pinId, 2);

    // No XML is read in this test, so the defaults are applied by a direct call.
    module->ApplyPinDefaults();

    ug_base* setter = engine.container->GetDefaultSetter();
    ASSERT_EQ(setter->plugs.size(), 2u);
    EXPECT_EQ(setter->plugs[0]->Value<float>(), 3.0f);
    EXPECT_EQ(setter->plugs[1]->Value<int16_t>(), 2);
}

TEST(Clone, CopyHasTheDescribedAndTheExtraPlugs)
{
    EngineFixture engine;
    ug_base* module = setUp(engine, L"Test Oscillator",
                            R"(<Module Id="11"><Plugs><Plug Direction="1" Datatype="8"/></Plugs></Module>)");
    // Three flags go in, and only UGF_POLYPHONIC is expected on the clone; the open and suspended
    // state stays with the original.
    module->flags |= UGF_OPEN | UGF_SUSPENDED | UGF_POLYPHONIC;
    module->ownLatency = 12;

    CloneMap map;
    ug_base* clone = module->CloneInto(&engine.master, map);
    // This clone is never added to a container, so the test owns it. Being declared after the
    // engine, it is destroyed before it.
    std::unique_ptr<ug_base> owned(clone);

    ASSERT_EQ(clone->plugs.size(), 4u);
    EXPECT_EQ(clone->plugs[3]->direction, DR_OUT);
    EXPECT_EQ(clone->plugs[3]->datatype, DT_INT);
    EXPECT_EQ(clone->handle, 11);
    EXPECT_EQ(clone->ownLatency, 12);
    EXPECT_EQ(clone->moduleType, module->moduleType);
    EXPECT_EQ(clone->flags, UGF_POLYPHONIC);
    // The two are linked both ways: the original points on to its clone, the clone back to its
    // head.
    EXPECT_EQ(module->nextClone, clone);
    EXPECT_EQ(clone->cloneHead, module);
    EXPECT_EQ(map.at(module), clone);
}

TEST(Clone, ReconnectCopyWiresTheCopyLikeItsPrototype)
{
    EngineFixture engine;
    ug_base* source = setUp(engine, L"Test Oscillator", R"(<Module Id="30"/>)");
    ug_base* poly = setUp(engine, L"Test Oscillator", R"(<Module Id="31"/>)");
    ug_base* sink = setUp(engine, L"Test Oscillator", R"(<Module Id="32"/>)");
    poly->flags |= UGF_POLYPHONIC;
    // Builds the chain source, poly, sink; only the middle module is cloned below.
    source->Connect(source->plugs[2], poly->plugs[0]);
    poly->Connect(poly->plugs[2], sink->plugs[0]);

    CloneMap map;
    ug_base* copy = poly->CloneInto(&engine.master, map);
    engine.container->AddUG(copy);
    // Runs after CloneInto has filled the map. The source was not cloned, so the copy's input is
    // wired to the original source.
    copy->ReconnectCopy(poly, map);

    EXPECT_EQ(copy->plugs[0]->connections, std::vector<UPlug*>{source->plugs[2]});
    // the mono sink's input is taken; audio wires meeting there are summed
    ASSERT_EQ(engine.ModulesOfType(L"Float Adder2").size(), 1u);
    // Poly's wire and the copy's wire both end at this input, and one adder serves the two.
    EXPECT_EQ(sink->plugs[0]->forwardPlug, engine.ModulesOfType(L"Float Adder2")[0]->plugs[1]);
}
} // namespace
