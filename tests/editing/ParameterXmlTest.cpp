// The XML forms of one parameter: the project file's "param" with its stored values, how they
// are read back, and the engine description's "Parameter".

#include "core/ParameterFieldType.h"
#include "editing/PatchParameter.h"
#include "moduledb/ParameterDescription.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Makes a persistent integer parameter the way the tests need it: both flags are settled before
// the value stores are created. With the polyphonic flag the tests see 128 voices, and with the
// ignore flag a single program instead of 128. The default text fills every stored value until a
// test writes one.
std::unique_ptr<PatchParameterInt> intParameter(const std::wstring& defaultText = L"0", int32_t flags = 0)
{
    ParameterDescription d;
    d.id = 0;
    d.name = L"Level";
    d.datatype = 8;
    d.defaultText = defaultText;
    d.flags = paramflag::persistent | flags;
    auto p = std::make_unique<PatchParameterInt>(d, nullptr);
    p->isPolyphonic = (flags & paramflag::isPolyphonic) != 0;
    p->setIgnoreProgramChange((flags & paramflag::ignorePatchChange) != 0);
    p->createValueStores(true, -1);
    return p;
}

// The document owns each element made here, so an element returned by exportXml is valid only
// while this object lives. The document is declared before the parent because the parent's
// initialiser already uses it.
struct ProjectXml
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* parent = document.NewElement("Parameters");
    ProjectXml() { document.InsertEndChild(parent); }

    std::string text() const
    {
        // Compact printing leaves out line breaks and indentation, which lets a test compare the
        // whole text with one string.
        tinyxml2::XMLPrinter printer(nullptr, true);
        document.Print(&printer);
        return printer.CStr();
    }
};

// A "param" element read from text.
struct ParsedParam
{
    // The element points into the document held beside it and must not outlive this object. It
    // stays null when the text gives no "param" root, so tests with doubtful text assert on it
    // first.
    explicit ParsedParam(const char* text)
    {
        document.Parse(text);
        element = document.FirstChildElement("param");
    }
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* element = nullptr;
};

// Gives one pair of text and repeat count per "s". A missing attribute becomes an empty string, so
// {"2", ""} means a value written once without a repeat.
std::vector<std::pair<std::string, std::string>> runs(const tinyxml2::XMLElement* list)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (auto* s = list->FirstChildElement("s"); s; s = s->NextSiblingElement("s"))
        result.push_back({s->GetText() ? s->GetText() : "", s->Attribute("repeat") ? s->Attribute("repeat") : ""});
    return result;
}

int32_t storedInt(const PatchParameterInt& p, int voice, int program)
{
    return p.getValue(voice, program);
}
} // namespace

TEST(ParameterXmlTest, EqualNeighbouringValuesShareOneS)
{
    auto same = intParameter(L"5");
    ProjectXml xml;
    tinyxml2::XMLElement* e = same->exportXml(xml.parent, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(runs(e->FirstChildElement("patch-list")),
              (std::vector<std::pair<std::string, std::string>>{{"5", "128"}}));

    auto mixed = intParameter(L"3");
    // Programs 0 and 1 hold 1, program 2 holds 2, program 3 holds 1 again, and 4 to 127 keep the
    // default 3. That makes runs of 2, 1, 1 and 124, together 128. The second run of 1 is not
    // joined to the first, since only neighbours are merged and the order gives the program
    // numbers.
    for (const auto& [program, value] : {std::pair{0, 1}, {1, 1}, {2, 2}, {3, 1}})
        mixed->setValue(value, 0, program);
    ProjectXml second;
    tinyxml2::XMLElement* m = mixed->exportXml(second.parent, 8);
    EXPECT_EQ(runs(m->FirstChildElement("patch-list")),
              (std::vector<std::pair<std::string, std::string>>{{"1", "2"}, {"2", ""}, {"1", ""}, {"3", "124"}}));
}

TEST(ParameterXmlTest, AttributesAndReadingBack)
{
    auto p = intParameter(L"0", paramflag::isPrivate | paramflag::ignorePatchChange);
    p->SetHandle(77);
    p->automation = 0x01000007;
    p->sysex = L"F0 7F";
    p->vstParameterNumber = 4;
    p->hint = "a hint";
    p->metadata.minimum = -5;
    p->metadata.maximum = 20;
    p->moduleParamId = 3;
    // Program -1 means the current program. As program changes are ignored there is one stored
    // program, so the 9 is written as a single "s" and later read back as program 0.
    p->setValue(9, 0, -1);
    ProjectXml xml;
    p->exportXml(xml.parent, 8);
    // The whole text is compared, so the order of the attributes counts too. The automation value
    // is written in decimal: 0x01000007 is 16777216 + 7.
    EXPECT_EQ(xml.text(), "<Parameters><param type=\"8\" handle=\"77\" shortName=\"Level\" ignorePC=\"true\" "
                          "automation=\"16777223\" sysex=\"F0 7F\" private=\"true\" vstParameterNumber=\"4\" "
                          "hint=\"a hint\" moduleParamId=\"3\" RangeMinimum=\"-5\" RangeMaximum=\"20\">"
                          "<patch-list><s>9</s></patch-list></param></Parameters>");

    // This parameter starts without a description, so its name, range and flags can come only from
    // the element.
    PatchParameterInt back;
    back.importXml(xml.parent->FirstChildElement("param"), 8);
    EXPECT_EQ(back.GetHandle(), 77);
    EXPECT_EQ(back.name, L"Level");
    EXPECT_TRUE(back.ignoreProgramChange.value);
    EXPECT_TRUE(back.privateState.value);
    EXPECT_EQ(back.automation, 0x01000007);
    EXPECT_EQ(back.sysex, L"F0 7F");
    EXPECT_EQ(back.vstParameterNumber, 4);
    EXPECT_EQ(back.hint, "a hint");
    EXPECT_EQ(back.moduleParamId, 3);
    EXPECT_EQ(back.metadata.minimum, -5);
    EXPECT_EQ(back.metadata.maximum, 20);
    EXPECT_EQ(back.getProgramCount(), 1);
    EXPECT_EQ(storedInt(back, 0, 0), 9);
    // Writing the imported parameter again must give identical text, which also catches attributes
    // that are not compared one by one above.
    ProjectXml again;
    back.exportXml(again.parent, 8);
    EXPECT_EQ(again.text(), xml.text());
}

TEST(ParameterXmlTest, NonStatefulWritesNoValuesAndReadsBackItsDefault)
{
    auto p = intParameter(L"4");
    p->stateful.set(false);
    // The 8 differs from the default, so it would show up in the checks below if a value were
    // written or carried over.
    p->setValue(8, 0, 0);
    ProjectXml xml;
    tinyxml2::XMLElement* e = p->exportXml(xml.parent, 8);
    EXPECT_EQ(e->FirstChildElement("patch-list"), nullptr);
    EXPECT_STREQ(e->Attribute("stateful"), "false");

    // The element carries no values, so the 4 has to come from this parameter's own description.
    auto back = intParameter(L"4");
    back->importXml(e, 8);
    EXPECT_FALSE(back->stateful.value);
    for (int program : {0, 1, 127})
        EXPECT_EQ(storedInt(*back, 0, program), 4);
}

TEST(ParameterXmlTest, PolyphonicParametersWriteOneListPerVoice)
{
    auto p = intParameter(L"0", paramflag::isPolyphonic);
    // Only voice 1 differs from the default, which shows whether a list is read back into the
    // right voice. Voice 2 must still be 0 afterwards.
    p->setValue(6, 1, 0);
    ProjectXml xml;
    tinyxml2::XMLElement* e = p->exportXml(xml.parent, 8);
    int lists = 0;
    for (auto* l = e->FirstChildElement("patch-list"); l; l = l->NextSiblingElement("patch-list"))
        ++lists;
    EXPECT_EQ(lists, 128);
    const tinyxml2::XMLElement* second = e->FirstChildElement("patch-list")->NextSiblingElement("patch-list");
    // The fallback -1 tells a missing attribute from voice 0. Voice 0 itself is written without
    // the attribute, as the next check shows.
    EXPECT_EQ(second->IntAttribute("Voice", -1), 1);
    EXPECT_EQ(e->FirstChildElement("patch-list")->Attribute("Voice"), nullptr);

    auto back = intParameter(L"0", paramflag::isPolyphonic);
    back->importXml(e, 8);
    EXPECT_EQ(storedInt(*back, 1, 0), 6);
    EXPECT_EQ(storedInt(*back, 2, 0), 0);
}

TEST(ParameterXmlTest, StoredValueReaders)
{
    struct Case
    {
        const char* xml;
        std::vector<int32_t> program; // voice 0, programs 0, 1, 2, 127
    };
    // In order: "val" fills program 0 only; bare text is split at blanks, with either kind of
    // quote; a repeat of 0 stores nothing, so the 1 lands in program 0; an unreadable repeat
    // counts as one; a huge repeat stops at the last program and leaves no room for the 9; a
    // child's name does not matter, so "x" is read like "s"; an empty "s" stores 0; a negative
    // repeat stores nothing.
    const Case cases[] = {
        {"<param type=\"8\" val=\"7\"/>", {7, 5, 5, 5}},
        {"<param type=\"8\"><patch-list>1 '2' \"3\"</patch-list></param>", {1, 2, 3, 5}},
        {"<param type=\"8\"><patch-list><s repeat=\"0\">9</s><s>1</s></patch-list></param>", {1, 5, 5, 5}},
        {"<param type=\"8\"><patch-list><s repeat=\"two\">2</s><s>3</s></patch-list></param>", {2, 3, 5, 5}},
        {"<param type=\"8\"><patch-list><s repeat=\"2147483647\">6</s><s>9</s></patch-list></param>", {6, 6, 6, 6}},
        {"<param type=\"8\"><patch-list><s>1</s><x>2</x></patch-list></param>", {1, 2, 5, 5}},
        {"<param type=\"8\"><patch-list><s/></patch-list></param>", {0, 5, 5, 5}},
        {"<param type=\"8\"><patch-list><s repeat=\"-4\">8</s></patch-list></param>", {5, 5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        // The description gives 5: programs the file leaves out hold it.
        auto p = intParameter(L"5");
        ParsedParam parsed(c.xml);
        ASSERT_NE(parsed.element, nullptr) << c.xml;
        p->importXml(parsed.element, 8);
        const int programs[] = {0, 1, 2, 127};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(storedInt(*p, 0, programs[i]), c.program[i]) << c.xml << " program " << programs[i];
    }
}

TEST(ParameterXmlTest, VoicesAFileLeavesOutHoldTheDefault)
{
    auto p = intParameter(L"5", paramflag::isPolyphonic);
    // The first list has no voice number and belongs to voice 0, where it covers program 0 only.
    // The second covers programs 0 and 1 of voice 1 through its repeat. Every other place must
    // show the default 5, up to the last voice and program.
    ParsedParam parsed("<param type=\"8\" isPolyphonic=\"true\"><patch-list><s>1</s></patch-list>"
                       "<patch-list Voice=\"1\"><s repeat=\"2\">2</s></patch-list></param>");
    p->importXml(parsed.element, 8);
    EXPECT_EQ(storedInt(*p, 0, 0), 1);
    EXPECT_EQ(storedInt(*p, 0, 1), 5);
    EXPECT_EQ(storedInt(*p, 1, 1), 2);
    EXPECT_EQ(storedInt(*p, 1, 2), 5);
    EXPECT_EQ(storedInt(*p, 127, 127), 5);
}

TEST(ParameterXmlTest, TextValuesKeepTheirBlanks)
{
    ParameterDescription d;
    d.datatype = 1;
    d.name = L"File";
    // No value stores are created here before the import, unlike in intParameter, so reading the
    // element has to work without that call.
    auto p = std::make_unique<PatchParameterFilename>(d, nullptr);
    p->setIgnoreProgramChange(false);
    // Quotes delimit a value and are not part of it. The blank inside 'a b' is kept, while blanks
    // outside quotes separate values, giving three programs.
    ParsedParam parsed("<param type=\"1\"><patch-list>'a b' \"c\" d</patch-list></param>");
    p->importXml(parsed.element, 8);
    EXPECT_EQ(p->getValue(0, 0), L"a b");
    EXPECT_EQ(p->getValue(0, 1), L"c");
    EXPECT_EQ(p->getValue(0, 2), L"d");
}

TEST(ParameterXmlTest, EngineDescriptionElement)
{
    auto p = intParameter(L"0");
    p->SetHandle(12);
    // Two programs get different values, so the 4 would appear in the output if more than the
    // current program were written.
    p->setValue(3, 0, 0);
    p->setValue(4, 0, 1);

    auto write = [&p](int mode)
    {
        // A fresh parent for each call makes its first child the element just written. The
        // printer's default indentation and line breaks are part of the expected texts.
        TiXmlElement parent("Parameters");
        p->exportDspXml(&parent, mode);
        TiXmlPrinter printer;
        parent.FirstChildElement()->Accept(&printer);
        return std::string(printer.CStr());
    };
    // Mode 0: the current program only; module parameter id 0 writes none; unnumbered: private.
    EXPECT_EQ(write(0), "<Parameter DataType=\"24\" Handle=\"12\" Private=\"1\" WavesParamType=\"1\">\n"
                        "    <patch-list>\n        <s>3</s>\n    </patch-list>\n</Parameter>\n");
    // Mode 6 adds a patch count but still writes just the one value.
    EXPECT_EQ(write(6), "<Parameter DataType=\"24\" Handle=\"12\" PatchCount=\"127\" Private=\"1\" "
                        "WavesParamType=\"1\">\n    <patch-list>\n        <s>3</s>\n    </patch-list>\n"
                        "</Parameter>\n");
    // The number set here appears as Index in mode 5. That mode writes the value's datatype, 8, as
    // ValueType, where modes 0 and 6 write DataType 24, the id getDspTypeId gives for this class.
    p->vstParameterNumber = 2;
    p->name = L"Level";
    EXPECT_EQ(write(5), "<Parameter Handle=\"12\" Index=\"2\" Name=\"Level\" ValueType=\"8\">\n"
                        "    <patch-list>\n        <s>3</s>\n    </patch-list>\n</Parameter>\n");
    // Without program changes there is no patch count, even in mode 6.
    p->setIgnoreProgramChange(true);
    EXPECT_EQ(write(6).find("PatchCount"), std::string::npos);
}
