// A module object's project-file element and JSON form, and the names the
// exporter writes into generated code.

#include "ProjectFileTestSupport.h"

#include "document/CPlug4.h"
#include "document/CPlugIO4.h"
#include "document/DocObFactory.h"
#include "document/GeneratedCodeNames.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

using namespace doctest;

namespace
{
// All five pins are inputs of one datatype with the default "0", so the position of a changed pin
// is the sole thing that can affect how it is written.
Module_Info* fivePinType()
{
    return testType(L"Test Five Pins", 0x100, {},
                    {{L"A", 0, 6, 0, L"", L"0"},
                     {L"B", 0, 6, 0, L"", L"0"},
                     {L"C", 0, 6, 0, L"", L"0"},
                     {L"D", 0, 6, 0, L"", L"0"},
                     {L"E", 0, 6, 0, L"", L"0"}});
}

// GUI pins with the ids given (inputs of float), shown on the panel.
Module_Info* guiIdsType(const std::wstring& id, std::initializer_list<int32_t> ids)
{
    // Ids are given one by one instead of counted, so that a type can have a gap in them, as {0,
    // 2} does for the JSON test.
    auto& registry = ModuleRegistry::instance();
    // The registry outlives a single test. A second call with the same id gets the first record
    // back and its list of pin ids is ignored, so each id must stand for one fixed list.
    if (auto* existing = registry.findModule(id))
        return existing;
    auto record = std::make_unique<Module_Info>(id);
    record->setName(id);
    record->setFlags(0x180);
    record->hasGuiSection = true;
    for (int32_t pinId : ids)
    {
        PinDescriptionData data;
        data.direction = static_cast<PinDirection>(0);
        data.datatype = static_cast<PinDatatype>(6);
        data.name = L"G" + std::to_wstring(pinId);
        data.defaultText = L"1";
        data.flags = pinflag::guiPin;
        data.pinId = pinId;
        record->insertGuiPin(std::make_unique<InterfaceObject_editor>(std::move(data), L""));
    }
    record->current = true;
    // The pointer is taken before the move, which leaves the unique_ptr empty; from then on the
    // registry owns the record.
    Module_Info* raw = record.get();
    registry.registerModule(std::move(record));
    return raw;
}

// A scratch "module" element for an export to write into. The document owns the element, so the
// pointer is valid as long as this object lives.
struct Element
{
    Element() : element(xml.NewElement("module")) { xml.InsertEndChild(element); }
    // Flattens each child of "plugs" into one string, attributes in the order they were written,
    // so pin 3 with the value 2 reads "default=2;idx=3;". Order matters to the comparisons. A
    // missing "plugs" element gives an empty list, so tests that care about the difference look
    // for the element itself.
    std::vector<std::string> plugs() const
    {
        std::vector<std::string> list;
        const auto* plugsElement = element->FirstChildElement("plugs");
        for (const auto* p = plugsElement ? plugsElement->FirstChildElement() : nullptr; p; p = p->NextSiblingElement())
        {
            std::string text;
            for (const auto* a = p->FirstAttribute(); a; a = a->Next())
                text += std::string(a->Name()) + "=" + a->Value() + ";";
            list.push_back(text);
        }
        return list;
    }
    // Must stay declared before the element pointer: members are initialised in declaration order,
    // and the constructor calls NewElement on this document.
    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* element;
};

// Makes a module that belongs to no document or container; the caller owns it.
std::unique_ptr<CUG> moduleOf(Module_Info* type)
{
    return std::unique_ptr<CUG>(dynamic_cast<CUG*>(createDocOb(type)));
}
} // namespace

TEST(ModuleForms, OnlyPinsThatDifferAreWrittenWithIndexesWhereTheRunBreaks)
{
    auto module = moduleOf(fivePinType());
    // Pins 0 to 2 keep their defaults and are left out, so a reader counting from 0 would take
    // this entry for pin 0. That is why idx=3 has to be written.
    module->GetPlug(3)->SetDefault(L"2");
    Element one;
    module->ExportXml(one.element, 8);
    EXPECT_EQ(one.plugs(), std::vector<std::string>{"default=2;idx=3;"});

    auto other = moduleOf(fivePinType());
    other->GetPlug(0)->SetDefault(L"1");
    other->GetPlug(1)->SetDefault(L"1");
    Element two;
    other->ExportXml(two.element, 8);
    // Pins 0 and 1 are the positions a reader counts to by itself, so neither entry needs an
    // index.
    EXPECT_EQ(two.plugs(), (std::vector<std::string>{"default=1;", "default=1;"}));

    // Nothing to say: no "plugs" at all; "structRect" always, zeros included.
    auto plain = moduleOf(fivePinType());
    Element three;
    plain->ExportXml(three.element, 8);
    EXPECT_EQ(three.element->FirstChildElement("plugs"), nullptr);
    EXPECT_STREQ(three.element->FirstChildElement("structRect")->Attribute("r"), "0");
    EXPECT_EQ(three.element->Attribute("name"), nullptr);
    EXPECT_EQ(three.element->Attribute("muted"), nullptr);
}

TEST(ModuleForms, ASpareCopyIsWrittenWithItsIndexOnly)
{
    DocumentFixture fx;
    Module_Info* type =
        testType(L"Test Legacy Grower", 0x100, {},
                 {{L"Out", 1, 5}, {L"Level", 0, 6, 0, L"", L"0"}, {L"In", 0, 5, pinflag::autoDuplicate}});
    CUG* source = fx.add(floatType());
    CUG* grower = fx.add(type);
    grower->GetPlug(1)->SetDefault(L"1");
    fx.connect(source, 1, grower, 2); // the copy at 3 is spare
    // Wiring pin 2, the auto-duplicating one, makes the module grow from three pins to four.
    ASSERT_EQ(grower->GetPlugCount(), 4);
    Element e;
    grower->ExportXml(e.element, 8);
    // Pin 0 is skipped, so pin 1 needs its index. Pin 2 has nothing to write, which breaks the run
    // again, and the spare at 3 is written with idx=3 and no default.
    EXPECT_EQ(e.plugs(), (std::vector<std::string>{"default=1;idx=1;", "idx=3;"}));
}

TEST(ModuleForms, TheTitleIsWrittenOnlyWhenItIsNotTheTypesName)
{
    Module_Info* type = floatType();
    auto module = moduleOf(type);
    Element e;
    module->ExportXml(e.element, 8);
    // This element, written without a name, is kept for the read-back at the end of the test.
    EXPECT_EQ(e.element->Attribute("name"), nullptr);

    module->SetTitle(L"Mine");
    module->SetMuted(true);
    module->excludeFromJUCE = true;
    Element f;
    module->ExportXml(f.element, 8);
    EXPECT_STREQ(f.element->Attribute("name"), "Mine");
    EXPECT_STREQ(f.element->Attribute("muted"), "true");
    EXPECT_STREQ(f.element->Attribute("excludeFromJUCE"), "true");
    EXPECT_EQ(f.element->Attribute("excludeFromVst"), nullptr);

    // Read back without "name": the type's current display name.
    auto again = moduleOf(type);
    // A different title is set first, so that finding the type's name afterwards proves the import
    // replaced it and did not just leave it alone.
    again->SetTitle(L"Something");
    DocHandleMap handles;
    again->ImportXml(handles, e.element, 8);
    EXPECT_EQ(again->GetTitle(), L"Test Float");
    // The import also enters the module in the map, under the handle it has once the import is
    // done.
    EXPECT_EQ(handles.at(again->GetHandle()), again.get());
}

TEST(ModuleForms, ReadingPlugsFollowsIndexesAndGrowsCopiesAtTheEnd)
{
    auto module = moduleOf(autoDuplicateType());
    ASSERT_EQ(module->GetPlugCount(), 3);
    tinyxml2::XMLDocument xml;
    // The first plug has no idx and goes to pin 0. The second jumps to pin 7, so copies have to be
    // added after the three existing pins, and the third continues at pin 8. That makes nine pins,
    // and the two id values become the duplicate indexes of pins 7 and 8.
    xml.Parse(R"(<module><plugs><plug default="0"/><plug idx="7" id="11"/><plug id="12"/></plugs>
        <structRect l="5" t="6" b="8"/></module>)");
    DocHandleMap handles;
    module->ImportXml(handles, xml.RootElement(), 8);
    EXPECT_EQ(module->GetPlugCount(), 9);
    EXPECT_EQ(module->GetPlug(7)->GetAutoDuplicateIndex(), 11);
    EXPECT_EQ(module->GetPlug(8)->GetAutoDuplicateIndex(), 12);
    // Reading the rectangle stops at the first missing number.
    EXPECT_EQ(module->GetRect(viewtype::structure), (DocRect{5, 0, 0, 0}));
}

TEST(ModuleForms, AnIoModuleAlwaysEndsWithAnUntiedPin)
{
    DocumentFixture fx;
    CContainer* container = fx.addContainer();
    CUG* outside = fx.add(floatType());
    fx.connect(outside, 1, container, container->GetPlugCount() - 1);
    CUG* io = container->GetIoModule(true);
    ASSERT_EQ(io->GetPlugCount(), 2);

    Element e;
    io->ExportXml(e.element, 8);
    // As a file whose last I/O pin is tied.
    e.element->FirstChildElement("plugs")->LastChildElement()->SetAttribute("idx", 0);
    auto copy = std::unique_ptr<CUG>(dynamic_cast<CUG*>(createDocObById(L"IO Mod")));
    copy->SetParent(container);
    auto* first = copy->GetPlug(0);
    // The pin the new module starts with is removed, so whatever pins it has at the end come from
    // the import.
    copy->RemovePlug(first);
    ASSERT_EQ(copy->GetPlugCount(), 0);
    DocHandleMap handles;
    copy->ImportXml(handles, e.element, 8);
    ASSERT_GE(copy->GetPlugCount(), 1);
    auto* last = dynamic_cast<CPlugIO4*>(copy->GetPlugs().back());
    ASSERT_NE(last, nullptr);
    // No partner means that the last pin is free to take the next connection, although the file
    // ended with a tied one.
    EXPECT_EQ(last->GetPartner(), nullptr);
    // The parent was set for the import alone and is cleared before the unique_ptr destroys the
    // module.
    copy->SetParent(nullptr);
}

TEST(ModuleForms, JsonSelectsModulesByFormAndNumbersPins)
{
    DocumentFixture fx;
    CUG* plain = fx.add(floatType());
    Json::Value panel;
    plain->ExportJson(panel, 3);
    // The module writes nothing for this form, so the value stays null and does not even become an
    // empty object.
    EXPECT_TRUE(panel.isNull());

    Json::Value structure;
    plain->SetRect(viewtype::structure, {1, 2, 3, 4});
    plain->SetMuted(true);
    plain->ExportJson(structure, 2);
    EXPECT_EQ(structure["type"].asString(), "Test Float");
    EXPECT_EQ(structure["sl"].asInt(), 1);
    EXPECT_EQ(structure["sb"].asInt(), 4);
    // Unlike the XML element, the JSON form carries the title even when it equals the type's name.
    EXPECT_EQ(structure["title"].asString(), "Test Float");
    EXPECT_TRUE(structure["muted"].asBool());
    EXPECT_FALSE(structure.isMember("pl"));
    ASSERT_EQ(structure["Pins"].size(), 1u); // the unconnected input shows its value
    EXPECT_EQ(structure["Pins"][0]["Idx"].asInt(), 0);

    // GUI pins: "Id" only where the ids stop running 0, 1, 2.
    CUG* running = fx.add(guiIdsType(L"Test GUI Ids Running", {0, 1, 2}));
    Json::Value a;
    running->ExportJson(a, 2);
    ASSERT_EQ(a["Pins"].size(), 3u);
    for (const auto& pin : a["Pins"])
        EXPECT_FALSE(pin.isMember("Id"));
    CUG* gap = fx.add(guiIdsType(L"Test GUI Ids Gap", {0, 2}));
    Json::Value b;
    gap->ExportJson(b, 2);
    ASSERT_EQ(b["Pins"].size(), 2u);
    EXPECT_FALSE(b["Pins"][0].isMember("Id"));
    // The first id is 0, as expected. The second should be 1 but is 2, so it is written out.
    EXPECT_EQ(b["Pins"][1]["Id"].asInt(), 2);
}

TEST(ModuleForms, AutoDuplicatedPinsCarryTheirCopyAndTheCount)
{
    DocumentFixture fx;
    CUG* source = fx.add(floatType());
    CUG* grower = fx.add(autoDuplicateType());
    fx.connect(source, 1, grower, 2);
    Json::Value value;
    grower->ExportJson(value, 2);
    EXPECT_EQ(value["PinCount"].asInt(), 3);
    const Json::Value& copy = value["Pins"][value["Pins"].size() - 1];
    EXPECT_EQ(copy["AutoCopy"].asInt(), 2);
    EXPECT_EQ(copy["Id"].asInt(), 2);
    // The last entry is the wired pin 2, and the count of 3 covers indexes 0 to 2.
    EXPECT_EQ(copy["Idx"].asInt(), 2);
}

TEST(GeneratedCodeNames, DatatypeNamesAndIdentifiers)
{
    const std::pair<int, const wchar_t*> names[] = {{0, L"enum"},         {1, L"string"}, {2, L"midi"},  {3, L"double"},
                                                    {4, L"bool"},         {5, L"float"},  {6, L"float"}, {7, L""},
                                                    {8, L"int"},          {9, L""},       {10, L"Blob"}, {11, L""},
                                                    {12, L"string_utf8"}, {13, L"Blob2"}, {14, L""},     {-1, L""}};
    // Values with no name, including -1 and 14 just outside the table, give an empty string; 5 and
    // 6 share one name.
    for (const auto& [datatype, name] : names)
        EXPECT_EQ(GetDatatypeName(datatype), name) << datatype;
    // Spaces and brackets are dropped and the next letter is raised. The underscore and the digit
    // are kept and start no new word.
    EXPECT_EQ(MakeCamelCaseIdentifier(L"wave shaper_2 (mono)"), L"WaveShaper_2Mono");
    // The accented letter is dropped like a space, so the c after it is raised. The escape takes
    // exactly four hex digits, so that c is a character of its own.
    EXPECT_EQ(MakeCamelCaseIdentifier(L" a  b\u00e9c"), L"ABc");
    EXPECT_EQ(MakeCamelCaseIdentifier(L""), L"");
}
