// Wires: orientation, forms, bend points, dragging.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/SerialisationContext.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

using namespace doctest;

namespace
{
// Checks wires, the CLine2 objects that join an output plug to an input plug. For every test the
// fixture adds two modules, a and b, whose plug 0 is the input and plug 1 the output; the pointers
// are borrowed from the fixture's document. Most tests let the master container make the wire
// through AddLine, which also gives it a handle and a place among the children. The reading tests
// instead fill a wire on the stack with ImportXml and a handle map, so a successful read must be
// undone at both plugs before the wire goes out of scope.
class Wires : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = fx.add(floatType());
        b = fx.add(floatType());
    }
    DocumentFixture fx;
    CUG* a = nullptr;
    CUG* b = nullptr;
};

std::vector<DocPoint> nodesOf(const CLine2* wire)
{
    return wire->GetNodes();
}
} // namespace

TEST_F(Wires, AWireMadeInputFirstRunsFromTheOutput)
{
    // The ends are given input first; AddLine swaps them, so From is the output whichever way the
    // user dragged.
    CLine2* wire = fx.master()->AddLine(b->GetPlug(0), a->GetPlug(1), -1);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->GetFrom(), a->GetPlug(1));
    EXPECT_EQ(wire->GetTo(), b->GetPlug(0));
    EXPECT_EQ(fx.document->GetHandles().Find(wire->GetHandle()), wire);
    EXPECT_EQ(fx.master()->GetChildren().back(), wire);
}

TEST_F(Wires, ProjectFileFormOmitsFirstPinIndexesAndWritesLineType)
{
    CLine2* wire = fx.master()->AddLine(a->GetPlug(0), b->GetPlug(1), -1); // b.Out -> a.In
    ASSERT_NE(wire, nullptr);
    tinyxml2::XMLDocument xml;
    auto* element = xml.NewElement("line");
    wire->ExportXml(element, 8);
    EXPECT_STREQ(element->Attribute("lineType"), "1");
    EXPECT_EQ(element->IntAttribute("fMod"), b->GetHandle());
    EXPECT_EQ(element->IntAttribute("tMod"), a->GetHandle());
    EXPECT_STREQ(element->Attribute("fPlg"), "1");
    // Plug index 0 is left out, as is an empty list of bend points, so a reader must take a
    // missing index as 0.
    EXPECT_EQ(element->Attribute("tPlg"), nullptr);
    EXPECT_EQ(element->FirstChildElement("nodes"), nullptr);

    Json::Value json;
    wire->ExportJson(json, 2);
    EXPECT_EQ(json["tPlg"].asInt(), 0);
    EXPECT_FALSE(json.isMember("lineType"));
    EXPECT_EQ(json["highlightFlags"].asInt(), 0);
    EXPECT_EQ(json["type"].asString(), "Line");

    Json::Value panel;
    // Form 3 writes nothing for a wire, so the value stays null as constructed.
    wire->ExportJson(panel, 3);
    EXPECT_TRUE(panel.isNull());
}

TEST_F(Wires, ReadingResolvesEndsThroughTheHandleMapAndBendPointsOfAnyName)
{
    CUG* grower = fx.add(autoDuplicateType());
    // The keys are the numbers used in the file, not the handles the modules have in this
    // document.
    DocHandleMap handles{{1, a}, {2, b}, {3, grower}};
    tinyxml2::XMLDocument xml;
    xml.Parse(R"(<line fMod="2" fPlg="1" tMod="3" tPlg="5"><nodes><node x="4" y="5"/><pt x="-6"/></nodes></line>)");
    CLine2 wire;
    wire.SetParent(fx.master());
    wire.ImportXml(handles, xml.RootElement(), 8);
    ASSERT_TRUE(wire.IsValid());
    EXPECT_EQ(wire.GetLineType(), 0);
    // Plug 5 does not exist yet; reading asks this type for it, and the module grows to at least 6
    // plugs.
    EXPECT_GE(grower->GetPlugCount(), 6);
    EXPECT_EQ(wire.GetTo(), grower->GetPlug(5));
    // The element name is not looked at, and the missing y reads as 0.
    EXPECT_EQ(nodesOf(&wire), (std::vector<DocPoint>{{4, 5}, {-6, 0}}));
    // The ends know the wire; take it off again before the wire goes.
    EXPECT_TRUE(b->GetPlug(1)->IsConnectedTo(grower->GetPlug(5)));
    // The plugs forget the wire first, while GetFrom and GetTo still lead to them; then the wire
    // forgets its plugs.
    wire.GetFrom()->RemoveConnection(&wire);
    wire.GetTo()->RemoveConnection(&wire);
    wire.DetachPlug(wire.GetFrom());
    wire.DetachPlug(wire.GetTo());
}

TEST_F(Wires, ReadingLeavesTheWireInvalidWhenAnEndIsMissing)
{
    DocHandleMap handles{{1, a}, {2, b}};
    // In order: a module not in the map, a plug beyond the end of a type that does not grow, a
    // negative plug index, and an output joined to itself.
    const char* texts[] = {
        R"(<line fMod="2" fPlg="1" tMod="9"/>)",
        R"(<line fMod="2" fPlg="1" tMod="1" tPlg="7"/>)",
        R"(<line fMod="2" fPlg="-4" tMod="1"/>)",
        R"(<line fMod="2" fPlg="1" tMod="2" tPlg="1"/>)",
    };
    for (const char* text : texts)
    {
        tinyxml2::XMLDocument xml;
        xml.Parse(text);
        CLine2 wire;
        wire.SetParent(fx.master());
        wire.ImportXml(handles, xml.RootElement(), 8);
        EXPECT_FALSE(wire.IsValid()) << text;
    }
    // A failed read leaves no connection behind even where one end was found, so these wires need
    // no detaching.
    EXPECT_EQ(a->GetPlug(0)->GetConnectionCount(), 0);
    EXPECT_EQ(b->GetPlug(1)->GetConnectionCount(), 0);
}

TEST_F(Wires, BendPointsCountFromOne)
{
    CLine2* wire = fx.master()->AddLine(b->GetPlug(1), a->GetPlug(0), -1);
    EXPECT_TRUE(wire->InsertNode(1, 0, 0));
    // Inserting at 1 pushes the first point back, and fractions are cut toward zero: 10.9 becomes
    // 10 and -3.7 becomes -3.
    EXPECT_TRUE(wire->InsertNode(1, 10.9, -3.7));
    EXPECT_EQ(nodesOf(wire), (std::vector<DocPoint>{{10, -3}, {0, 0}}));
    // A position past the end appends, while 0 is refused.
    EXPECT_TRUE(wire->InsertNode(5, 1, 1));
    EXPECT_EQ(nodesOf(wire).back(), (DocPoint{1, 1}));
    EXPECT_FALSE(wire->InsertNode(0, 1, 1));
    EXPECT_FALSE(wire->DeleteNode(4));
    EXPECT_FALSE(wire->MoveNode(0, 1, 1));
    EXPECT_TRUE(wire->MoveNode(2, 1e300, -1e300));
    // Values beyond the int range stop at its limits instead of overflowing; the lowest is written
    // as a subtraction because its literal does not fit an int.
    EXPECT_EQ(nodesOf(wire)[1], (DocPoint{2147483647, -2147483647 - 1}));
    EXPECT_TRUE(wire->DeleteNode(1));
    EXPECT_EQ(nodesOf(wire).size(), 2u);
    wire->Straighten();
    EXPECT_TRUE(nodesOf(wire).empty());
}

TEST_F(Wires, DraggingMovesTheBendPointsNearTheSelectedEnd)
{
    CLine2* wire = fx.master()->AddLine(a->GetPlug(1), b->GetPlug(0), -1);
    a->SetRect(256, {100, 100, 200, 160});
    wire->InsertNode(1, 240, 150);
    wire->InsertNode(2, 260, 150);
    a->SetSelected(true);
    RecordingListener listener;
    fx.master()->AddListener(&listener);
    fx.master()->MoveSelection(256, 5, 7);
    // The module's right edge is at 200, so the points lie 40 and 60 away from it. Only the nearer
    // one follows: 240 + 5 and 150 + 7.
    EXPECT_EQ(nodesOf(wire), (std::vector<DocPoint>{{245, 157}, {260, 150}}));
    EXPECT_EQ(listener.count(notify::rectChanged), 2); // the wire and the module
    EXPECT_EQ(a->GetRect(256), (DocRect{105, 107, 205, 167}));

    b->SetSelected(true);
    fx.master()->MoveSelection(256, 1, 1);
    // With both end modules selected the whole wire travels, so both points move by 1.
    EXPECT_EQ(nodesOf(wire), (std::vector<DocPoint>{{246, 158}, {261, 151}}));
    fx.master()->RemoveListener(&listener);
}

TEST_F(Wires, AWireIsCopiedWithItsTwoEndModules)
{
    CLine2* wire = fx.master()->AddLine(a->GetPlug(1), b->GetPlug(0), -1);
    // Whether something is copied is judged relative to this root, which is itself not part of the
    // copy.
    doccontext::copyRoot = fx.master();
    a->SetSelected(true);
    EXPECT_FALSE(wire->IsIncludedInCopy());
    b->SetSelected(true);
    EXPECT_TRUE(wire->IsIncludedInCopy());
    EXPECT_FALSE(fx.master()->IsIncludedInCopy());
    // The root is a global, so it must not keep pointing into this fixture's document after the
    // test.
    doccontext::copyRoot = nullptr;
}
