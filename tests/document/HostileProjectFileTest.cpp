// Project files are outside input: every bad part is dropped, the rest loads,
// and nothing hangs, crashes or grows without bound.

#include "ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/IPlug.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
struct HostileFile : ::testing::Test
{
    // The files name these types by id, so both must be in the registry before a load. The fixture
    // member is already constructed here and has registered the I/O type.
    HostileFile()
    {
        floatType();
        autoDuplicateType();
    }

    // The patch inside a master container, as a file.
    std::unique_ptr<WirebenchDoc> load(const std::string& inside)
    {
        folder.write("f.wirebench", R"(<Document file_format="150000"><master_container type="Container" handle="1">)" +
                                        inside + "</master_container></Document>");
        std::wstring error;
        auto document = openDocument(fx.application, (folder / "f.wirebench").wstring(), &error);
        // A failed load is recorded with its reason but null is still returned, so callers stop
        // with their own ASSERT_TRUE before using the document.
        EXPECT_TRUE(document) << narrow(error);
        return document;
    }

    static CUG* module(WirebenchDoc& document, int handle)
    {
        // Null both for an unknown handle and for an object that is not a module, such as a wire.
        return dynamic_cast<CUG*>(document.GetHandles().Find(handle));
    }

    static std::vector<CLine2*> wires(CContainer* container)
    {
        std::vector<CLine2*> list;
        for (auto* child : container->GetChildren())
        {
            if (auto* wire = dynamic_cast<CLine2*>(child))
                list.push_back(wire);
        }
        return list;
    }

    wbtest::TempFolder folder;
    DocumentFixture fx;
};
} // namespace

TEST_F(HostileFile, PlugIndexesTheModuleCannotHaveAreIgnored)
{
    // Test Float has pins 0 and 1. Of its four plugs, -3, 100000000 and 5 name no pin, and the one
    // without idx stands for pin 0, so just the 7 is kept.
    auto document = load(R"(<modules>
        <module type="Test Float" handle="10"><plugs>
            <plug idx="-3" default="9"/><plug idx="100000000" default="8"/><plug default="7"/><plug idx="5" default="6"/>
        </plugs></module>
        <module type="Test Auto Duplicate" handle="11"><plugs><plug idx="5000" id="9"/><plug idx="4"/></plugs></module>
    </modules>)");
    ASSERT_TRUE(document);
    CUG* plain = module(*document, 10);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPlugCount(), 2);
    EXPECT_EQ(plain->GetPlug(0)->GetDefault(), L"7");
    EXPECT_EQ(plain->GetPlug(1)->GetDefault(), L"");

    // Copies come only from an auto-duplicating last pin, and only so far.
    CUG* growing = module(*document, 11);
    // The type starts with 3 pins. Plug 4 needs copies for pins 3 and 4, which makes 5; plug 5000
    // is refused and adds none.
    EXPECT_EQ(growing->GetPlugCount(), 5);
}

TEST_F(HostileFile, AFewBytesCannotGrowModulesByMillionsOfPins)
{
    std::string modules;
    // An element of 77 bytes asks for 4093 pins beyond the type's 3, so without a limit some 15 KB
    // would make over 800,000 pins.
    for (int i = 0; i < 200; ++i)
        modules += R"(<module type="Test Auto Duplicate"><plugs><plug idx="4095"/></plugs></module>)";
    auto document = load("<modules>" + modules + "</modules>");
    ASSERT_TRUE(document);
    std::vector<int> counts;
    for (auto* child : document->GetMasterContainer()->GetChildren())
        counts.push_back(dynamic_cast<CUG*>(child)->GetPlugCount());
    ASSERT_EQ(counts.size(), 200u);
    // The file's bytes pay for 4096 pins and one eighth of its size more: the first module grows
    // to the 4096 pins it names, the others (each wanting 4093 more) keep their 3.
    std::vector<int> expected(200, 3);
    // Roughly 15,500 bytes add about 1,940 pins to the 4096. The first module uses 4093, and what
    // is left is fewer than the 4093 the next one wants. A request is met whole or not at all.
    expected.front() = 4096;
    EXPECT_EQ(counts, expected);
}

TEST_F(HostileFile, WiresThatNameMissingPinsOrJoinPinsOfOneDirectionAreDropped)
{
    // An omitted fPlg or tPlg means pin 0, and Test Float has its input at 0 and its output at 1.
    // So wire 20 is kept, 21 names pin 9, 22 joins two outputs, 23 joins two inputs, 24 goes
    // beyond how far the duplicating pin may grow, and 25 names a module that does not exist. Wire
    // 26 is valid apart from its type.
    auto document = load(R"(<modules>
        <module type="Test Float" handle="10"/><module type="Test Float" handle="11"/>
        <module type="Test Auto Duplicate" handle="12"/>
    </modules><lines>
        <line handle="20" fMod="10" fPlg="1" tMod="11"/>
        <line handle="21" fMod="10" fPlg="9" tMod="11"/>
        <line handle="22" fMod="10" fPlg="1" tMod="11" tPlg="1"/>
        <line handle="23" fMod="10" tMod="11"/>
        <line handle="24" fMod="10" fPlg="1" tMod="12" tPlg="4999"/>
        <line handle="25" fMod="10" fPlg="1" tMod="99"/>
        <line handle="26" type="Container" fMod="11" fPlg="1" tMod="12" tPlg="2"/>
    </lines>)");
    ASSERT_TRUE(document);
    CContainer* master = document->GetMasterContainer();
    const auto kept = wires(master);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->GetHandle(), 20);
    EXPECT_EQ(kept[1]->GetHandle(), 26);
    // A line is a wire whatever its element says.
    EXPECT_EQ(kept[1]->GetTypeId(), L"Line");
    for (int dropped : {21, 22, 23, 24, 25})
        EXPECT_EQ(document->GetHandles().Find(dropped), nullptr) << dropped;
    // Dropped wires grew nothing.
    EXPECT_EQ(module(*document, 12)->GetPlugCount(), 3);
    // Wire 23 names this input as its source, so a half-made connection would show here.
    EXPECT_EQ(module(*document, 10)->GetPlug(0)->GetConnectionCount(), 0);
}

TEST_F(HostileFile, AWireWhoseEndsAreNotBothInItsContainerIsDropped)
{
    // Both wires join an output to an input and fail only by where they lie: 41 is inside
    // container 30 but starts at module 10 outside it, and 40 is in the master but starts inside
    // container 30.
    auto document = load(R"(<modules>
        <module type="Test Float" handle="10"/>
        <module type="Container" handle="30"><modules><module type="Test Float" handle="31"/></modules>
            <lines><line handle="41" fMod="10" fPlg="1" tMod="31"/></lines></module>
    </modules><lines>
        <line handle="40" fMod="31" fPlg="1" tMod="10"/>
    </lines>)");
    ASSERT_TRUE(document);
    EXPECT_TRUE(wires(document->GetMasterContainer()).empty());
    auto* inner = dynamic_cast<CContainer*>(module(*document, 30));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(wires(inner).empty());
    // Wire 41 was to end here; dropping it must not leave one end attached.
    EXPECT_EQ(module(*document, 31)->GetPlug(0)->GetConnectionCount(), 0);
}

TEST_F(HostileFile, ADroppedWireNeverTouchesALiveObjectsHandle)
{
    // The wire claims the module's own handle and is dropped because module 77 does not exist.
    // Dropping it must not take handle 50 away from the module.
    auto document = load(R"(<modules><module type="Test Float" handle="50"/></modules>
        <lines><line handle="50" fMod="50" fPlg="1" tMod="77"/></lines>)");
    ASSERT_TRUE(document);
    CUG* live = module(*document, 50);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->GetHandle(), 50);
}

TEST_F(HostileFile, ObjectsSharingAHandleAreAllKeptUnderDistinctHandles)
{
    // The two objects with handle 60 stay. The unknown type and the module without a type are
    // dropped, which leaves 2 children.
    auto document = load(R"(<modules><module type="Test Float" handle="60"/><module type="Test Float" handle="60"/>
        <module type="No Such Type" handle="61"/><module handle="62"/></modules>)");
    ASSERT_TRUE(document);
    const auto& children = document->GetMasterContainer()->GetChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_NE(children.front()->GetHandle(), children.back()->GetHandle());
    // Distinct numbers alone are not enough: the handle table must lead back to the same object.
    for (auto* child : children)
        EXPECT_EQ(document->GetHandles().Find(child->GetHandle()), child);
}

TEST_F(HostileFile, NestingBeyondWhatTheReaderTakesFailsCleanly)
{
    auto nested = [](int depth)
    {
        std::string open;
        std::string close;
        for (int i = 0; i < depth; ++i)
        {
            // A level adds two nested elements, so a depth of 20 gives 40 and 2000 gives 4000.
            open += R"(<modules><module type="Container">)";
            close = "</module></modules>" + close;
        }
        return open + close;
    };
    // Shows that moderate nesting opens, so the failure below comes from the depth.
    auto shallow = load(nested(20));
    ASSERT_TRUE(shallow);

    // Written without load(), which would count the refusal as a test failure.
    folder.write("deep.wirebench",
                 R"(<Document><master_container type="Container">)" + nested(2000) + "</master_container></Document>");
    std::wstring error;
    EXPECT_FALSE(openDocument(fx.application, (folder / "deep.wirebench").wstring(), &error));
    EXPECT_NE(error.find(L"not a readable XML document"), std::wstring::npos);
}

// tinyxml2 reads a character reference that stands for no character as a NUL, and the text ends
// there: such a file is refused, as a conforming reader refuses it, naming the reference. The
// references XML allows read as their characters; comments and CDATA sections hold none.
TEST_F(HostileFile, CharacterReferencesThatStandForNoCharacterRefuseTheFile)
{
    const struct
    {
        std::string comment;  // the root's "OpenComment" attribute
        std::string inside;   // more of the file, inside the master container
        std::wstring refusal; // empty: the file opens
    } cases[] = {
        {"a&#0;b", "", L"the character reference \"&#0;\" on line 1 stands for no character XML allows"},
        {"a&#x0;b", "", L"\"&#x0;\" on line 1 stands for no character"},
        {"a&#;b", "", L"the character reference \"&#;\" on line 1 is malformed"},
        {"a&#x;b", "", L"\"&#x;\" on line 1 is malformed"},
        {"a&#65b", "", L"\"&#65b\" on line 1 is malformed"},
        {"a&#1;b", "", L"\"&#1;\" on line 1 stands for no character"},
        {"a&#xD800;b", "", L"\"&#xD800;\" on line 1 stands for no character"},
        {"a&#xFFFE;b", "", L"\"&#xFFFE;\" on line 1 stands for no character"},
        {"a&#x110000;b", "", L"\"&#x110000;\" on line 1 stands for no character"},
        {"a&#4294967361;b", "", L"\"&#4294967361;\" on line 1 stands for no character"}, // 2^32 + 65
        {"", "\n<modules/>\n<x>a&#0;b</x>", L"\"&#0;\" on line 3 stands for no character"},
        // Each reference is named with its own line, not that of the value holding it.
        {"a\n\n&#65;&#0;b", "", L"\"&#0;\" on line 3 stands for no character"},
        {"", "\n<x>a\r\n\nb&#x;c</x>", L"\"&#x;\" on line 4 is malformed"},
        {"a&#xdfff;b", "", L"\"&#xdfff;\" on line 1 stands for no character"},
        {"a&#65;&#x1F600;&#9;&#xd7ff;&#xE000;&#x10fFfF;b", "", L""},
        {"", "<!-- &#0; --><!x &#0;><x><![CDATA[&#0;]]></x>", L""},
        // A value ends only at the quote that opened it.
        {"", "<x a='x\"&#0;'/>", L"\"&#0;\" on line 1 stands for no character"},
        {"", "<x a=\"x'&#0;\"/>", L"\"&#0;\" on line 1 stands for no character"},
        // A comment ends only at "-->", whatever '>' it holds.
        {"", "<!-- 1 > 0 &#; --><x a='&#65;'>&#65;</x>", L""},
        {"", "<!-- a > &#0; -->", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.comment + c.inside);
        const std::string comment = c.comment.empty() ? "" : " OpenComment=\"" + c.comment + "\"";
        // No line break comes before the inserted text, so the line numbers depend on the case
        // alone.
        folder.write("r.wirebench", "<Document file_format=\"150000\"" + comment +
                                        "><master_container type=\"Container\" handle=\"1\">" + c.inside +
                                        "</master_container></Document>");
        std::wstring error;
        auto document = openDocument(fx.application, (folder / "r.wirebench").wstring(), &error);
        if (c.refusal.empty())
        {
            ASSERT_TRUE(document) << narrow(error);
            if (!c.comment.empty())
            {
                // One literal is enough because a single opening case has a comment. Its
                // references lie at the edges of what is allowed: U+D7FF and U+E000 on both sides
                // of the surrogates, and U+10FFFF, the last code point.
                EXPECT_EQ(document->OpenComment, L"aA\U0001F600\t\uD7FF\uE000\U0010FFFFb");
            }
            continue;
        }
        EXPECT_FALSE(document);
        EXPECT_NE(error.find(c.refusal), std::wstring::npos) << narrow(error);
        EXPECT_EQ(error.rfind(L"Can't open \"", 0), 0u) << narrow(error);
    }
}
