/*
 * Checks how a list of cables is written as XML and read back. Writing is compared byte for byte,
 * while reading is lenient: unusable text gives an empty list, and an unusable attribute falls
 * back to its default without losing its cable. Callers therefore get no sign that something was
 * dropped.
 */
#include "core/CableList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Cable = CableListXml::Cable;
using Cables = std::vector<Cable>;

TEST(CableListXmlTest, SerialiseWritesTheIndentedDocument)
{
    // The braces fill fm, tm, fp, tp and c in that order, so both module numbers come before both
    // pin numbers.
    const Cables cables{{101, 202, 0, 3, 2}, {7, 8, 1, 0, -1}};
    EXPECT_EQ(CableListXml::serialise(cables), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<Cables>\n"
                                               "    <Cable fm=\"101\" tm=\"202\" fp=\"0\" tp=\"3\" c=\"2\"/>\n"
                                               "    <Cable fm=\"7\" tm=\"8\" fp=\"1\" tp=\"0\" c=\"-1\"/>\n"
                                               "</Cables>\n");
}

TEST(CableListXmlTest, RoundTripKeepsRecordsAndOrder)
{
    // The first and last records are equal on purpose: duplicates must survive, and in their
    // place.
    const Cables cables{{5, 6, 7, 8, 9}, {-1, -1, -1, -1, 0}, {2147483646, 1, 0, 12, -3}, {5, 6, 7, 8, 9}};
    EXPECT_EQ(CableListXml::parse(CableListXml::serialise(cables)), cables);
}

TEST(CableListXmlTest, EmptyListRoundTrips)
{
    const std::string text = CableListXml::serialise({});
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Cables/>\n");
    EXPECT_TRUE(CableListXml::parse(text).empty());
}

TEST(CableListXmlTest, UnreadableTextGivesNoCables)
{
    // Besides empty, plain and cut-off text, two well-formed inputs are refused: one with another
    // root element, and one where Cables is not the root but sits inside Wrap.
    for (const char* text : {"", "not xml at all", "<Cables><Cable fm=\"1\"", "<Other><Cable fm=\"1\"/></Other>",
                             "<Wrap><Cables><Cable fm=\"1\"/></Cables></Wrap>"})
        EXPECT_TRUE(CableListXml::parse(std::string_view(text)).empty()) << text;
    EXPECT_TRUE(CableListXml::parse(nullptr, 0).empty());
}

TEST(CableListXmlTest, MissingAttributesTakeTheirDefaults)
{
    // The default is -1 for the four module and pin numbers but 0 for c.
    EXPECT_EQ(CableListXml::parse("<Cables><Cable/></Cables>"), (Cables{{-1, -1, -1, -1, 0}}));
    EXPECT_EQ(CableListXml::parse("<Cables><Cable tm=\"4\" c=\"3\"/></Cables>"), (Cables{{-1, 4, -1, -1, 3}}));
}

TEST(CableListXmlTest, ElementsBeforeTheFirstCableAreSkippedOthersAfterItAreRead)
{
    // Note comes before the first Cable and is skipped. Other comes after it and is read like a
    // Cable, which gives 1, 2, 3. The second Cables element lies outside the first root, so its 4
    // never appears.
    const char* text = "<Cables><Note fm=\"9\"/><Cable fm=\"1\"/><Other fm=\"2\"/>"
                       "<Cable fm=\"3\"/></Cables><Cables><Cable fm=\"4\"/></Cables>";
    const auto cables = CableListXml::parse(text);
    ASSERT_EQ(cables.size(), 3u);
    EXPECT_EQ(cables[0].fromModule, 1);
    EXPECT_EQ(cables[1].fromModule, 2);
    EXPECT_EQ(cables[2].fromModule, 3);
}

TEST(CableListXmlTest, AttributeThatIsNotAWholeIntegerKeepsTheDefault)
{
    struct Case
    {
        const char* value;
        int32_t expected;
    };
    // Surrounding spaces and a plus sign are accepted, but trailing letters or a fraction spoil
    // the whole value. A number outside the 32-bit range is not clamped: 2147483648 gives the
    // default -1, one less is kept.
    const Case cases[] = {
        {"12", 12},         {"-7", -7},          {" 15 ", 15},
        {"+3", 3},          {"abc", -1},         {"12abc", -1},
        {"", -1},           {"1.5", -1},         {"2147483647", 2147483647},
        {"2147483648", -1}, {"-2147483649", -1}, {"99999999999999999999", -1},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("<Cables><Cable fm=\"") + c.value + "\"/></Cables>";
        const auto cables = CableListXml::parse(text);
        ASSERT_EQ(cables.size(), 1u) << c.value;
        EXPECT_EQ(cables[0].fromModule, c.expected) << c.value;
    }
}

TEST(CableListXmlTest, EntitiesAreProcessed)
{
    // The reference &#52; is the digit 4, so the attribute reads "42" once it is resolved and
    // before it is turned into a number.
    const auto cables = CableListXml::parse("<Cables><Cable fm=\"&#52;2\"/></Cables>");
    ASSERT_EQ(cables.size(), 1u);
    EXPECT_EQ(cables[0].fromModule, 42);
}
} // namespace
