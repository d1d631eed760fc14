/*
 * Feeds short XML plug-in descriptions to scanXml and checks the record and the messages that come
 * out. Module_Info stands for legacy types, Module_Info3_internal for built-in SDK types and
 * Module_Info3 for types from a library file; they differ in the datatypes they keep and in the
 * file their messages name. readInto parses the text, scans its Plugin element under a
 * MessageCapture and returns the texts, after which a test reads pins, parameters and flags from
 * the record. A second scan of one record meets what the first left there, which the last test
 * relies on.
 */
#include "moduledb/ModuleDescriptionReader.h"

#include "MessageCapture.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Reads the first Plugin of the text into the record and gives the messages it raised.
std::vector<std::wstring> readInto(Module_Info& record, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    const tinyxml2::XMLElement* plugin = document.FirstChildElement("Plugin");
    EXPECT_NE(plugin, nullptr);
    // The capture starts after parsing and lasts until the texts are copied out, so the result
    // holds what this one scan raised.
    MessageCapture capture;
    record.scanXml(plugin);
    return capture.texts();
}

// For cases where the messages matter and the record does not. A fresh record for each call keeps
// the ids of one case from clashing with those of the next.
std::vector<std::wstring> readLegacy(const std::string& xml)
{
    Module_Info record;
    return readInto(record, xml);
}
} // namespace

TEST(ModuleDescriptionReader, MessagesAreExact)
{
    struct Case
    {
        const char* xml;
        std::vector<std::wstring> messages;
    };
    // Messages are listed in the order they are raised, and an empty list means the description is
    // accepted. Legacy records name Wirebench.exe as their file. A pin without an id counts from
    // 0, which is why many messages speak of pin id 0, and why a second pin asking for 0 is a
    // duplicate.
    const Case cases[] = {
        {R"(<Plugin id="M" windowType="HWND"/>)", {L"XML: 'windowType' obsolete. Use 'graphicsApi'"}},
        {R"(<Plugin id="M"><Audio><Pin name="p" hostConnect="No Such Thing"/></Audio></Plugin>)",
         {L"ERROR. module XML: 'No Such Thing' unknown HOST CONTROL."}},
        {R"(<Plugin id="M"><Parameters><Parameter id="3"/><Parameter id="3"/></Parameters></Plugin>)",
         {L"err. module XML file: parameter id 3 used twice."}},
        {R"(<Plugin id="M"><Parameters><Parameter id="2" automation="cc"/></Parameters></Plugin>)",
         {L"err. module XML file (Wirebench.exe): pin id 2 unknown automation type."}},
        {R"(<Plugin id="M"><Parameters><Parameter id="4" datatype="Float"/></Parameters></Plugin>)",
         {L"err. module XML file (Wirebench.exe): parameter id 4 unknown datatype 'Float'. Valid [float, int ,string, "
          L"blob, midi ,bool ,enum ,double]"}},
        {R"(<Plugin id="M"><Parameters><Parameter id="5" datatype="class:x"/></Parameters></Plugin>)",
         {L"err. module XML file (Wirebench.exe): parameter id 5 unknown datatype 'class:x'. Valid [float, int "
          L",string, "
          L"blob, midi ,bool ,enum ,double]"}},
        {R"(<Plugin id="M" name="Nm"><Parameters><Parameter id="6" isPolyphonic="true"/></Parameters></Plugin>)",
         {L"err. 'Nm' module XML file: pin id 6 - Polyphonic parameters need ignorePatchChange=true"}},
        {R"(<Plugin id="M"><Audio><Pin name="p" direction="out" default="1"/></Audio></Plugin>)",
         {L"module data: default not supported on output pin"}},
        // A settable output keeps a default, which the writer writes.
        {R"(<Plugin id="M"><Audio><Pin name="p" direction="out" settableOutput="true" default="1"/></Audio></Plugin>)",
         {}},
        {R"(<Plugin id="M"><Audio><Pin name="p" isParameter="false" automation="CC"/></Audio></Plugin>)",
         {L"'isParameter' not allowed in pin XML", L"'automation' not allowed in pin XML"}},
        {R"(<Plugin id="M"><Audio><Pin name="p" datatype="bogus"/></Audio></Plugin>)",
         {L"err. module XML file (Wirebench.exe): parameter id 0 unknown datatype 'bogus'. Valid [float, int ,string, "
          L"blob, midi ,bool ,enum ,double]"}},
        {R"(<Plugin id="M"><Audio><Pin id="4" name="p" datatype="int" rate="audio"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 4 audio-rate not supported."}},
        {R"(<Plugin id="M"><Audio><Pin name="p" hostConnect="Polyphony" parameterField="Nonsense"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 unknown Parameter Field ID."}},
        {R"(<Plugin id="M"><Audio><Pin name="p" datatype="int" direction="out" hostConnect="Polyphony"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 hostConnect pin wrong direction. Expected: "
          L"direction=\"in\""}},
        {R"(<Plugin id="M"><Audio><Pin name="a"/><Pin id="0" name="b"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 used twice."}},
        {R"(<Plugin id="M"><Parameters><Parameter id="0"/></Parameters><GUI><Pin name="p" direction="out" parameterId="0"/></GUI></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 Can't have isParameter on output Gui Pin"}},
        {R"(<Plugin id="M"><Parameters><Parameter id="0" datatype="string"/></Parameters><Audio><Pin name="p" parameterId="0" parameterField="ShortName"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 parameterField not supported on Audio (DSP) pins."}},
        {R"(<Plugin id="M"><Audio><Pin name="p" parameterId="9"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0 parameter: 9 not defined"}},
        {R"(<Plugin id="M"><Parameters><Parameter id="0"/></Parameters><Audio><Pin name="p" parameterId="0" autoDuplicate="true"/></Audio></Plugin>)",
         {L"ERROR. module XML file (Wirebench.exe): pin id 0  - can't have both 'autoDuplicate' and 'parameterId'"}},
        {R"(<Plugin id="M"><Parameters><Parameter id="0" datatype="int"/></Parameters><Audio><Pin id="2" name="p" datatype="float" parameterId="0"/></Audio></Plugin>)",
         {L"ERROR. module XML file 'M' (Wirebench.exe) : pin id 2 different datatype to parameter : 6 Expected : 8"}},
        {R"(<Plugin id="M"><Audio/><Audio/></Plugin>)", {}}, // only the first section of a name is read
    };
    for (const auto& c : cases)
        EXPECT_EQ(readLegacy(c.xml), c.messages) << c.xml;
}

TEST(ModuleDescriptionReader, MessagesCarryTheirIconAndAnEmptyCaption)
{
    Module_Info record;
    tinyxml2::XMLDocument document;
    // Two faults of different weight in one description: the obsolete attribute comes first with
    // type 0, the unknown host control second with 0x10.
    document.Parse(R"(<Plugin id="M" windowType="x"><Audio><Pin name="p" hostConnect="Nope"/></Audio></Plugin>)");
    MessageCapture capture;
    record.scanXml(document.FirstChildElement());
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].type, 0);
    EXPECT_EQ(capture.messages[1].type, 0x10);
    EXPECT_EQ(capture.messages[1].caption, L"");
}

TEST(ModuleDescriptionReader, PlugInFileMessagesNameTheLibrary)
{
    // A record made with a library path names that path where legacy records name Wirebench.exe.
    Module_Info3 record(L"/mods/x.wbm");
    // The first pin takes id 0 by counting, so the second one's explicit 0 is a duplicate. The
    // graphicsApi value fails on its case alone, as GmpiGui is legal, and that message puts the
    // path on a line of its own.
    EXPECT_EQ(
        readInto(record,
                 R"(<Plugin id="M"><Audio><Pin name="a"/><Pin id="0"/></Audio><GUI graphicsApi="gmpigui"/></Plugin>)"),
        (std::vector<std::wstring>{L"ERROR. module XML file (/mods/x.wbm): pin id 0 used twice.",
                                   L"module XML - 'graphicsApi' invalid. Legal: {none, composited, HWND, GmpiGui, "
                                   L"WPF-internal}\n/mods/x.wbm"}));
}

TEST(ModuleDescriptionReader, BlankIdAndHexFlags)
{
    Module_Info record;
    // An empty id is replaced by a marker text, which serves as the name too when none is given.
    readInto(record, R"(<Plugin id="" flags="0x100"><GUI/></Plugin>)");
    EXPECT_EQ(record.getId(), L"<!!!BLANK-ID!!!>");
    EXPECT_EQ(record.getName(), L"<!!!BLANK-ID!!!>");
    EXPECT_EQ(record.getFlags(), 0x80); // the hexadecimal form reads as 0; the GUI section adds 0x80
    EXPECT_TRUE(record.hasGuiSection);
    // An empty GUI section still settles the question of GUI pins: they are known, and there are
    // none.
    EXPECT_TRUE(record.guiPinsKnown);
    EXPECT_FALSE(record.hasDsp);

    Module_Info flagged;
    readInto(
        flagged,
        R"(<Plugin id="F" flags="5" polyphonicSource="true" alwaysExport="true" shellPlugin="true" helpUrl="h"/>)");
    // The decimal number in flags is taken as it is, and the three attributes that are true add
    // their own bits to it.
    EXPECT_EQ(flagged.getFlags(), 5 | 0x60 | 0x2000000 | 0x10000);
    EXPECT_EQ(flagged.getHelpUrl(), L"h");
    // Without a Parameters section the record does not count its parameters as read.
    EXPECT_FALSE(flagged.parametersRead);
}

TEST(ModuleDescriptionReader, DisplayAttributesOfTheGuiSection)
{
    Module_Info both;
    // DisplayOnPanel="false" also takes away the 0x80 that a GUI section otherwise adds, so
    // neither GUI bit is left from this section.
    readInto(both, R"(<Plugin id="A"><Audio/><GUI DisplayOnStructure="false" DisplayOnPanel="false"/></Plugin>)");
    EXPECT_EQ(both.getFlags(), 0x100); // the Audio section sets 0x100 again
    EXPECT_TRUE(both.hasDsp);

    Module_Info guiOnly;
    // The flags start at 256, which is 0x100. DisplayOnStructure="false" clears that bit, and no
    // Audio section sets it again. FALSE in capitals does not count as false, so the 0x80 of the
    // GUI section stays.
    readInto(guiOnly,
             R"(<Plugin id="G" flags="256"><GUI DisplayOnStructure="false" DisplayOnPanel="FALSE"/></Plugin>)");
    EXPECT_EQ(guiOnly.getFlags(), 0x80);
}

TEST(ModuleDescriptionReader, PinIdsRunOnAndGroupsCountAgain)
{
    Module_Info record;
    // A pin without an id takes the one after the pin before it, so 5 is followed by 6 and 7. The
    // GUI section starts its own count at 0, and equal ids in the two sections do not clash.
    const auto messages = readInto(record, R"(<Plugin id="M"><Audio>
        <Pin id="5" name="a"/><Pin name="b"/><Pin name="c"/>
      </Audio><GUI>
        <Pin name="g0"/><Pin name="g1"/>
        <Group><Pin name="x0"/><Pin name="x1"/><Pin name="x2"/></Group>
        <Pin name="g2"/>
      </GUI></Plugin>)");
    std::vector<int32_t> dspIds;
    for (const auto& [id, pin] : record.getDspPins())
        dspIds.push_back(id);
    EXPECT_EQ(dspIds, (std::vector<int32_t>{5, 6, 7}));
    // The group counts from 0 again, and the pin after it goes on from the outer count (2).
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"ERROR. module XML file (Wirebench.exe): pin id 0 used twice.",
                                                   L"ERROR. module XML file (Wirebench.exe): pin id 1 used twice.",
                                                   L"ERROR. module XML file (Wirebench.exe): pin id 2 used twice."}));
    // Six GUI pins leave three: x0, x1 and g2 ask for ids already taken and are refused. The first
    // pin to take an id keeps it, so id 2 belongs to x2 and not to g2.
    EXPECT_EQ(record.getGuiPins().size(), 3u);
    EXPECT_EQ(record.getGuiPin(2)->getName(), L"x2");
    EXPECT_TRUE(record.getGuiPin(0)->isGuiPin());
    EXPECT_FALSE(record.getDspPin(5)->isGuiPin());
}

TEST(ModuleDescriptionReader, PinsTakeTheDatatypeOfTheirParameter)
{
    Module_Info record;
    // Pins a, c, d and e give no datatype of their own; b gives one along with a rate. No message
    // may come of it, since a pin that takes its datatype from the parameter cannot disagree with
    // it.
    const auto messages = readInto(record, R"(<Plugin id="M">
      <Parameters><Parameter id="0" datatype="float"/><Parameter id="1" datatype="int"/>
        <Parameter id="2" datatype="enum"/></Parameters>
      <Audio>
        <Pin name="a" parameterId="0"/>
        <Pin name="b" datatype="float" rate="audio" parameterId="0"/>
        <Pin name="c" parameterId="1"/>
        <Pin name="d" parameterId="2"/>
      </Audio>
      <GUI><Pin name="e" parameterId="1" parameterField="ShortName"/></GUI></Plugin>)");
    EXPECT_TRUE(messages.empty());
    // The float comes from parameter 0. A pin with neither a datatype nor a parameter would be an
    // audio sample pin, as pin d of the scaling test shows.
    EXPECT_EQ(record.getDspPin(0)->getDatatype(), DT_FLOAT);
    EXPECT_EQ(record.getDspPin(0)->getParameterId(), 0);
    EXPECT_EQ(record.getDspPin(0)->getFlags(), 0x10100);
    // Audio rate makes a float pin a sample pin, and that is still accepted on a float parameter
    // without a message about differing datatypes.
    EXPECT_EQ(record.getDspPin(1)->getDatatype(), DT_FSAMPLE);
    EXPECT_EQ(record.getDspPin(2)->getDatatype(), DT_INT);
    EXPECT_EQ(record.getDspPin(3)->getDatatype(), DT_ENUM); // legacy records keep enumerations
    // The parameter field decides here and not the parameter: a short name is text even though
    // parameter 1 is an int.
    EXPECT_EQ(record.getGuiPin(0)->getDatatype(), DT_TEXT);
    EXPECT_EQ(record.getGuiPin(0)->getParameterField(), 1);
    EXPECT_TRUE(record.parametersRead);

    Module_Info3_internal sdk(L"S");
    readInto(sdk, R"(<Plugin id="S"><Parameters><Parameter id="2" datatype="enum"/></Parameters>
      <Audio><Pin name="d" parameterId="2"/><Pin name="t" datatype="string"/></Audio></Plugin>)");
    EXPECT_EQ(sdk.getDspPin(0)->getDatatype(), DT_INT); // SDK types carry enumerations as int
    EXPECT_EQ(sdk.getDspPin(1)->getDatatype(), DT_TEXT);

    // A record for a library file holds strings as UTF-8, for parameters and pins alike, where the
    // built-in record above gave DT_TEXT for the same kind of pin.
    Module_Info3 file(L"f.gmpi");
    readInto(file, R"(<Plugin id="F"><Parameters><Parameter id="0" datatype="string"/></Parameters>
      <Audio><Pin name="t" datatype="string"/></Audio></Plugin>)");
    EXPECT_EQ(file.getParameter(0)->datatype, DT_STRING_UTF8);
    EXPECT_EQ(file.getDspPin(0)->getDatatype(), DT_STRING_UTF8);
}

TEST(ModuleDescriptionReader, HostControlPinsTakeTheControlsDatatype)
{
    Module_Info record;
    const auto messages = readInto(record, R"(<Plugin id="M"><Audio>
        <Pin name="a" hostConnect="Polyphony"/>
        <Pin name="b" hostConnect="Time/Numerator" parameterField="3"/>
        <Pin name="c" direction="out" hostConnect="Voice/Active"/>
      </Audio></Plugin>)");
    EXPECT_EQ(record.getDspPin(0)->getHostControl(), 21);
    // The pin states no datatype, so int comes from the host control. Its number is the 21 that
    // createInterfaceObject finds for the same name.
    EXPECT_EQ(record.getDspPin(0)->getDatatype(), DT_INT);
    EXPECT_EQ(record.getDspPin(0)->getFlags(), 0x200100);
    // A host control is bound instead of a parameter, so the parameter id stays at -1.
    EXPECT_EQ(record.getDspPin(0)->getParameterId(), -1);
    EXPECT_EQ(record.getDspPin(1)->getHostControl(), 27);
    // A parameter field may be written as a number as well as by name.
    EXPECT_EQ(record.getDspPin(1)->getParameterField(), 3);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"ERROR. module XML file (Wirebench.exe): pin id 2 hostConnect pin "
                                                  L"wrong direction. Expected: direction=\"in\""});
}

TEST(ModuleDescriptionReader, AudioRateDefaultsAreScaledByTen)
{
    Module_Info record;
    EXPECT_TRUE(readInto(record, R"(<Plugin id="M"><Audio>
        <Pin name="a" datatype="float" rate="audio" default="0.5"/>
        <Pin name="b" datatype="float" rate="audio" default="0.33"/>
        <Pin name="c" datatype="float" default="0.5"/>
        <Pin name="d" rate="audio" default="2"/>
      </Audio></Plugin>)")
                    .empty());
    // The default is multiplied by ten when the pin becomes a sample pin, so 0.5 is stored as 5
    // and 0.33 as 3.3. A float pin without audio rate keeps its number.
    EXPECT_EQ(record.getDspPin(0)->getDatatype(), DT_FSAMPLE);
    EXPECT_EQ(record.getDspPin(0)->getDefault(), L"5");
    EXPECT_EQ(record.getDspPin(1)->getDefault(), L"3.3");
    EXPECT_EQ(record.getDspPin(2)->getDatatype(), DT_FLOAT);
    EXPECT_EQ(record.getDspPin(2)->getDefault(), L"0.5");
    // "rate" counts only with a datatype.
    EXPECT_EQ(record.getDspPin(3)->getDatatype(), DT_FSAMPLE);
    // Pin d is a sample pin by default and not through its rate, so its 2 is not scaled.
    EXPECT_EQ(record.getDspPin(3)->getDefault(), L"2");
}

TEST(ModuleDescriptionReader, PinAttributes)
{
    Module_Info record;
    readInto(record, R"(<Plugin id="M"><Audio>
        <Pin name="a" datatype="class:Widget" metadata="m" notes="n" private="true" redrawOnChange="true" autoRename="TRUE"/>
        <Pin name="b" datatype="class" direction="in"/>
        <Pin name="c" datatype="blob2" direction="out" settableOutput="true" default="x"/>
      </Audio></Plugin>)");
    const InterfaceObject* a = record.getDspPin(0);
    EXPECT_EQ(a->getDatatype(), DT_CLASS);
    // The class name is what follows the colon in the datatype; a bare class gives an empty name,
    // as pin b shows.
    EXPECT_EQ(a->getClassName(), "Widget");
    EXPECT_EQ(a->getMetadata(), L"m");
    // Notes in the XML are dropped, as they are by createInterfaceObjectFromXml.
    EXPECT_EQ(a->getNotes(), L"");
    // Two of the three flag attributes leave a bit. autoRename is written TRUE, and a flag needs
    // the lower-case text.
    EXPECT_EQ(a->getFlags(), pinflag::isPrivate | pinflag::redrawOnChange);
    EXPECT_EQ(record.getDspPin(1)->getClassName(), "");
    EXPECT_EQ(record.getDspPin(1)->getDirection(), DR_IN);
    EXPECT_EQ(record.getDspPin(2)->getDirection(), DR_OUT);
    // The default survives on an output because settableOutput is true; without that it raises the
    // message about defaults on output pins.
    EXPECT_EQ(record.getDspPin(2)->getDefault(), L"x");
}

TEST(ModuleDescriptionReader, PinFlagAttributesNeedTheExactValueTrue)
{
    // An attribute that is no flag, or one whose value is not exactly true, gives 0, so the
    // results for a pin's attributes can be joined with a bitwise or.
    EXPECT_EQ(pinFlagAttributes("isAdderInputPin", "true"), 0x80);
    EXPECT_EQ(pinFlagAttributes("redrawOnChange", "true"), 0x8000000);
    EXPECT_EQ(pinFlagAttributes("linearInput", "false"), 0);
    EXPECT_EQ(pinFlagAttributes("linearInput", "True"), 0);
    EXPECT_EQ(pinFlagAttributes("name", "true"), 0);
}

TEST(ModuleDescriptionReader, ParameterAttributes)
{
    Module_Info record;
    // Parameter 2 must carry ignorePatchChange, since a polyphonic parameter without it raises a
    // message and this description is expected to raise none.
    EXPECT_TRUE(readInto(record, R"(<Plugin id="M"><Parameters>
        <Parameter id="0" name="Gain" min="-1" automation="CC" default="0.0"/>
        <Parameter id="1" max="5" metadata="a,b" datatype="enum"/>
        <Parameter id="2" datatype="" persistant="false" private="true" ignorePatchChange="true" isFilename="true"
                   isPolyphonic="true" isPolyphonicGate="true"/>
        <Parameter id="3" min="1" datatype="string"/>
        <Parameter id="4" automation=""/>
      </Parameters></Plugin>)")
                    .empty());
    const ParameterDescription* gain = record.getParameter(0);
    EXPECT_EQ(gain->name, L"Gain");
    // A range with one end missing is filled up: a minimum alone gets 10 as its maximum, so -1
    // becomes -1,10 and the 1 of parameter 3 becomes 1,10.
    EXPECT_EQ(gain->metadata, L"-1,10");
    EXPECT_EQ(gain->automation, 0x02000000);
    EXPECT_EQ(gain->defaultText, L"0.0"); // kept as written
    EXPECT_EQ(gain->datatype, DT_FLOAT);
    // This bit is set without any attribute asking for it. It is missing from parameter 2, which
    // says persistant="false".
    EXPECT_EQ(gain->flags, 0x1000000);
    // Metadata written out in full takes the place of the range, so max="5" leaves no trace.
    EXPECT_EQ(record.getParameter(1)->metadata, L"a,b");
    EXPECT_EQ(record.getParameter(1)->datatype, DT_ENUM);
    // One bit for each of the five attributes that are true.
    EXPECT_EQ(record.getParameter(2)->flags, 0x2 | 0x10 | 0x20000 | 0x400000 | 0x800000);
    // An empty datatype counts as none given, which means float, and raises no message.
    EXPECT_EQ(record.getParameter(2)->datatype, DT_FLOAT);
    EXPECT_EQ(record.getParameter(3)->metadata, L"1,10");
    EXPECT_EQ(record.getParameter(3)->datatype, DT_TEXT);
    // An empty automation text is accepted and gives -1, unlike an unknown word, which raises a
    // message and leaves another value.
    EXPECT_EQ(record.getParameter(4)->automation, -1);

    Module_Info unknown;
    readInto(unknown,
             R"(<Plugin id="M"><Parameters><Parameter automation="Nope" datatype="nope"/></Parameters></Plugin>)");
    // An unknown automation word still leaves a value behind. It has its top bit set, so it is
    // compared as unsigned to avoid a negative number.
    EXPECT_EQ(static_cast<uint32_t>(unknown.getParameter(0)->automation), 0xFF000000u);
    // An unknown datatype ends as DT_ENUM and not as the float used when none is given, so the two
    // cases can be told apart.
    EXPECT_EQ(unknown.getParameter(0)->datatype, DT_ENUM);
}

TEST(ModuleDescriptionReader, GraphicsApiOfSdkRecords)
{
    struct Case
    {
        const char* xml;
        int code;
        std::size_t messages;
    };
    // The attribute on the GUI element wins over the one on the Plugin, so the third row gives 7
    // whatever HWND stands for. A GUI element with no attribute in either place resets the code to
    // 0. A name in the wrong case raises one message and leaves the code as it was.
    const Case cases[] = {
        {R"(<Plugin id="S" graphicsApi="VSTGUI"><GUI/></Plugin>)", 5, 0},
        {R"(<Plugin id="S" graphicsApi="GmpiUi"><GUI/></Plugin>)", 6, 0},
        {R"(<Plugin id="S" graphicsApi="HWND"><GUI graphicsApi="Kelvane"/></Plugin>)", 7, 0},
        {R"(<Plugin id="S"><GUI/></Plugin>)", 0, 0},
        {R"(<Plugin id="S" graphicsApi="GmpiGui"/>)", 3, 0}, // without a GUI element it is not read
        {R"(<Plugin id="S"><GUI graphicsApi="gmpigui"/></Plugin>)", 3, 1},
    };
    for (const auto& c : cases)
    {
        Module_Info3_internal record(L"S");
        // The record starts at 3, a value other than the 0 of a reset, so a result of 3 in a row
        // shows that reading left the code alone.
        record.setGraphicsApi(3);
        EXPECT_EQ(readInto(record, c.xml).size(), c.messages) << c.xml;
        EXPECT_EQ(record.getGraphicsApi(), c.code) << c.xml;
    }
}

TEST(ModuleDescriptionReader, SdkFlagAttributes)
{
    Module_Info3_internal record(L"S");
    readInto(record, R"(<Plugin id="S" polyphonicSource="true" cloned="true" voiceMonitorIgnore="true"
        simdOverwritesBufferEnd="true" polyphonicAggregator="false"/>)");
    // One term for each of the four attributes that are true; polyphonicAggregator is false and
    // adds nothing.
    EXPECT_EQ(record.getDspFlags(), 0x24 | 0x4100000 | 0x2 | 0x800);
    // The general flags are kept apart from the DSP flags. Their 0x60 belongs to polyphonicSource,
    // the one attribute shared with the legacy flag test, where the same bits appear.
    EXPECT_EQ(record.getFlags(), 0x100 | 0x60);
}

TEST(ModuleDescriptionReader, LatencyPatchPointsAndControllerPins)
{
    Module_Info record;
    // There are two PatchPoints sections, and only the first is read, so pin 9 is missing from the
    // two points counted below.
    readInto(record, R"(<Plugin id="M"><Audio latency="32"/>
      <Controller><Pin name="k"/></Controller>
      <PatchPoints><PatchPoint pinId="2" center="10,-4" radius="5"/><PatchPoint center="7"/></PatchPoints>
      <PatchPoints><PatchPoint pinId="9"/></PatchPoints></Plugin>)");
    EXPECT_EQ(record.getLatency(), 32);
    ASSERT_EQ(record.getControllerPins().size(), 1u);
    // Pins of the Controller section are held in a list of their own, yet they count as GUI pins.
    EXPECT_TRUE(record.getControllerPins().at(0)->isGuiPin());
    ASSERT_EQ(record.getPatchPoints().size(), 2u);
    EXPECT_EQ(record.getPatchPoints()[0].pinId, 2);
    EXPECT_EQ(record.getPatchPoints()[0].centerX, 10);
    EXPECT_EQ(record.getPatchPoints()[0].centerY, -4);
    EXPECT_EQ(record.getPatchPoints()[0].radius, 5);
    // A centre needs both numbers: the lone 7 has no comma and leaves the coordinate at 0.
    EXPECT_EQ(record.getPatchPoints()[1].centerX, 0);
}

TEST(ModuleDescriptionReader, SameIdDescribedTwice)
{
    // One record is used for both reads on purpose; a fresh one for the second read would find no
    // id taken.
    Module_Info3_internal record(L"D");
    const std::string text = R"(<Plugin id="D"><Parameters><Parameter id="0"/></Parameters>
        <Audio><Pin name="a"/></Audio><Controller><Pin name="c"/></Controller></Plugin>)";
    EXPECT_TRUE(readInto(record, text).empty());
    // The same text that was accepted a moment ago now clashes with what the record already holds.
    // The parameter is reported first, as its section is read before the pins.
    EXPECT_EQ(readInto(record, text),
              (std::vector<std::wstring>{L"err. module XML file: parameter id 0 used twice.",
                                         L"Module FOUND TWICE!, only one loaded\nWirebench.exe",
                                         L"ERROR. module XML file (Wirebench.exe): pin id 0 used twice."}));
    // The refused pin is not added beside the one from the first read, so the count stays at 1.
    EXPECT_EQ(record.getDspPins().size(), 1u);
}
