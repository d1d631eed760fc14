// The description chain of a pin and the pin's share of the document forms.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/DocObFactory.h"
#include "document/Plug_decorator_autoduplicate.h"
#include "document/Plug_decorator_namable.h"
#include "document/Plug_decorator_sdk2.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

using namespace doctest;

namespace
{
// The priorities serve as a short signature of the chain. In these tests 20 is the name decorator,
// 30 the sdk2 one, 50 the auto-duplicate one, and 100 the link that is there from the start.
std::vector<int> chainPriorities(CPlug4* pin)
{
    std::vector<int> priorities;
    for (auto* link = pin->GetFirstDecorator(); link; link = link->GetNext())
        priorities.push_back(link->GetPriority());
    return priorities;
}

// The pin writes into a scratch element, and the attributes are joined in the order written, so a
// comparison covers order as well as content. An empty string means the pin wrote nothing.
std::string attributesOf(IPlug* pin)
{
    tinyxml2::XMLDocument xml;
    auto* element = xml.NewElement("plug");
    xml.InsertEndChild(element);
    pin->ExportXml(element, 8);
    std::string text;
    for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        text += std::string(attribute->Name()) + "=" + attribute->Value() + ";";
    return text;
}

Module_Info* textType()
{
    return testType(L"Test Text", 0x100, {}, {{L"Name", 0, 1, 0, L"", L"abc"}});
}
} // namespace

TEST(PinDescriptionChain, OnlyANameThatDiffersFromTheDescriptionInsertsADecorator)
{
    std::unique_ptr<CDocOb> object(createDocOb(floatType()));
    auto* pin = dynamic_cast<CPlug4*>(static_cast<CUG*>(object.get())->GetPlug(0));
    pin->SetName(L"In");
    // The name equals the one in the description, so the chain keeps its single link.
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{100}));
    pin->SetName(L"Cutoff");
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 100}));
    EXPECT_EQ(pin->GetName(), L"Cutoff");
    // Going back to the described name does not take the decorator out again; it stays and now
    // holds "In".
    pin->SetName(L"In");
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 100}));
    EXPECT_EQ(pin->GetName(), L"In");
}

TEST(PinDescriptionChain, DecoratorsStayInPriorityOrderWhateverTheInsertionOrder)
{
    std::unique_ptr<CDocOb> object(createDocOb(floatType()));
    auto* pin = dynamic_cast<CPlug4*>(static_cast<CUG*>(object.get())->GetPlug(0));
    // The insertion order is 50, 20, 30, so neither appending nor prepending would give the
    // expected chain.
    pin->InsertDecorator(new Plug_decorator_autoduplicate(7));
    pin->InsertDecorator(new Plug_decorator_namable());
    auto* sdk2 = pin->InsertDecorator(new Plug_decorator_sdk2(3));
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 30, 50, 100}));
    EXPECT_EQ(pin->GetAutoDuplicateIndex(), 7);
    EXPECT_NE(pin->RemoveDecorator(sdk2), nullptr);
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 50, 100}));
    // The decorator is no longer in the chain, so the second removal finds nothing and reports it
    // with null.
    EXPECT_EQ(pin->RemoveDecorator(sdk2), nullptr);
}

TEST(PinDescriptionChain, ProjectFileAttributesComeInChainOrderThenTheDefault)
{
    std::unique_ptr<CDocOb> object(createDocOb(textType()));
    auto* pin = dynamic_cast<CPlug4*>(static_cast<CUG*>(object.get())->GetPlug(0));
    pin->InsertDecorator(new Plug_decorator_autoduplicate(4));
    pin->InsertDecorator(new Plug_decorator_sdk2(-1));
    pin->SetName(L"Label");
    pin->SetDefaultSilently(L"abd");
    // The attributes follow the priorities 20, 30 and 50 although they were inserted as 50, 30,
    // 20. The parameter id is written even at -1, and "abd" appears because the description says
    // "abc".
    EXPECT_EQ(attributesOf(pin), "name=Label;parameterId=-1;id=4;default=abd;");
}

TEST(PinDescriptionChain, TheDefaultIsWrittenOnlyWhenItDiffersByDatatype)
{
    std::unique_ptr<CDocOb> floats(createDocOb(floatType()));
    IPlug* in = static_cast<CUG*>(floats.get())->GetPlug(0); // description default "1"
    // Floats are compared as numbers: "1.0" equals the described "1" and is left out, while "2" is
    // written.
    in->SetDefaultSilently(L"1.0");
    EXPECT_EQ(attributesOf(in), "");
    in->SetDefaultSilently(L"2");
    EXPECT_EQ(attributesOf(in), "default=2;");
    IPlug* out = static_cast<CUG*>(floats.get())->GetPlug(1); // outputs keep their value to themselves
    out->SetDefaultSilently(L"3");
    EXPECT_EQ(attributesOf(out), "");

    std::unique_ptr<CDocOb> texts(createDocOb(textType()));
    IPlug* text = static_cast<CUG*>(texts.get())->GetPlug(0);
    // Text is compared exactly, so one trailing space is enough for the value to be written.
    text->SetDefaultSilently(L"abc ");
    EXPECT_EQ(attributesOf(text), "default=abc ;");
}

TEST(PinDescriptionChain, ASparePinWritesNoDefaultAndNoIdInJsonOrDsp)
{
    std::unique_ptr<CDocOb> object(createDocOb(autoDuplicateType()));
    IPlug* spare = static_cast<CUG*>(object.get())->GetPlug(2);
    ASSERT_TRUE(spare->IsSpare());
    spare->SetDefaultSilently(L"5");
    spare->InsertDecorator(new Plug_decorator_autoduplicate(9));
    // The value "5" is held back for a spare pin, but its id still goes into the project file.
    EXPECT_EQ(attributesOf(spare), "id=9;");

    Json::Value json;
    spare->ExportJson(json, 2);
    EXPECT_FALSE(json.isMember("Id"));
    // The caller owns the returned element, so it is put into a unique_ptr at once. Unlike the
    // project file, this form carries the spare pin's value and leaves out its id.
    std::unique_ptr<TiXmlElement> dsp(spare->ExportDspXml());
    ASSERT_NE(dsp, nullptr); // an unconnected input still gives its value
    EXPECT_EQ(dsp->Attribute("Id"), nullptr);
    EXPECT_STREQ(dsp->Attribute("Default"), "5");
}

TEST(PinDescriptionChain, ImportReadsTheValueSilentlyAndInsertsDecorators)
{
    std::unique_ptr<CDocOb> object(createDocOb(floatType()));
    auto* pin = dynamic_cast<CPlug4*>(static_cast<CUG*>(object.get())->GetPlug(0));
    tinyxml2::XMLDocument xml;
    // The name and the parameter id each add a link, 20 and 30. The id attribute adds no link of
    // priority 50 on this pin.
    xml.Parse(R"(<plug name="Gain" parameterId="4" id="2" default="0.75"/>)");
    pin->ImportXml(xml.RootElement(), 8);
    EXPECT_EQ(pin->GetDefault(), L"0.75");
    EXPECT_EQ(pin->GetName(), L"Gain");
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 30, 100}));

    // Parsing again discards the previous tree, so the root has to be fetched anew. A parameter id
    // that is not a number leaves the chain as it was, without a second link of priority 30.
    xml.Parse(R"(<plug parameterId="many"/>)");
    pin->ImportXml(xml.RootElement(), 8);
    EXPECT_EQ(chainPriorities(pin), (std::vector<int>{20, 30, 100}));
}

TEST(PinDescriptionChain, SettingAnEqualValueChangesNothing)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    IPlug* in = module->GetPlug(0);
    in->SetDefault(L"0.5");
    // The first SetDefault may have marked the document, so the flag is cleared to make the next
    // call the only possible cause.
    fx.document->SetModified(false);
    in->SetDefault(L"0.50");
    // "0.50" is the same number as "0.5", so even the old spelling is kept. The later "0.6" proves
    // that a real change does set the flag.
    EXPECT_EQ(in->GetDefault(), L"0.5");
    EXPECT_FALSE(fx.document->IsModified());
    in->SetDefault(L"0.6");
    EXPECT_TRUE(fx.document->IsModified());
}

TEST(PinDescriptionChain, ConnectedPlugIsTheFarEndOfTheFirstWire)
{
    DocumentFixture fx;
    CUG* source = fx.add(floatType());
    CUG* first = fx.add(floatType());
    CUG* second = fx.add(floatType());
    fx.connect(source, 1, first, 0);
    fx.connect(source, 1, second, 0);
    // The output has two wires and the one made first decides the answer. The second sink is only
    // found by asking IsConnectedTo.
    EXPECT_EQ(source->GetPlug(1)->GetConnectedPlug(), first->GetPlug(0));
    EXPECT_EQ(first->GetPlug(0)->GetConnectedPlug(), source->GetPlug(1));
    EXPECT_TRUE(source->GetPlug(1)->IsConnectedTo(second->GetPlug(0)));
}

TEST(PinRangeMetadata, PiecesParse)
{
    // The fields are compared one by one, so a failure names the field that is wrong.
    auto check = [](const wchar_t* text, PinRangeMetadata expected)
    {
        const auto r = parsePinRangeMetadata(text);
        EXPECT_EQ(r.a, expected.a);
        EXPECT_EQ(r.b, expected.b);
        EXPECT_EQ(r.maximum, expected.maximum);
        EXPECT_EQ(r.minimum, expected.minimum);
    };
    // With two pieces the pair fills both halves of the result: 5 and 1 appear twice.
    check(L"5,1", {5, 1, 5, 1});
    // Three pieces are not used in part; the result is the same set of defaults as for an empty
    // text.
    check(L"1,2,3", {100, 0, 10, 0});
    // Spaces and tabs around the pieces do not matter, nor does a comma after the fourth one.
    check(L"1,  2,\t3, 4", {1, 2, 3, 4});
    check(L"1,2,3,4,", {1, 2, 3, 4});
    check(L"", {100, 0, 10, 0});
    // Two pieces that are not numbers count as two zeros, which differs from the defaults given
    // for an empty text.
    check(L"x,y", {0, 0, 0, 0});
}
