/*
 * Checks the XML that module records write, mostly as whole texts, so the order of attributes and
 * the leaving out of default values count as well as the values. Records are built from XML
 * through describe or pin by pin from static records. They are then written alone with writeOne or
 * as a registry's list with writeList. The form number passed in chooses the shape of the output,
 * while the process-wide serialisation mode decides which types are listed and whether a plug-in's
 * file is named.
 */
#include "moduledb/PluginListWriter.h"

#include "MessageCapture.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"
#include "moduledb/SerialisationMode.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// Reads one Plugin text into a registry record of the kind given.
template <typename Record> Record* describe(ModuleRegistry& registry, std::unique_ptr<Record> record, const char* xml)
{
    // The document lives only for this call; the record has to take what it needs while scanXml
    // runs.
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    // Keeps messages raised by the scan away from the test's own output.
    MessageCapture quiet;
    record->scanXml(document.FirstChildElement("Plugin"));
    // The plain pointer is taken before the move empties the unique_ptr. The registry owns the
    // record from then on, so the result is usable only as long as the registry lives.
    Record* result = record.get();
    registry.registerModule(std::move(record));
    return result;
}

// Writes the registry under a Document root. The export form has a writer of its own, and the
// other forms pass their number on. The printer is set to compact, so no line breaks or indents
// get into the compared texts.
std::string writeList(const ModuleRegistry& registry, int form)
{
    tinyxml2::XMLDocument document;
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    if (form == pluginlistform::exportList)
        writeExportPluginList(root, registry);
    else
        writePluginList(root, form, registry);
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}

// Calls the record directly, so the choice of which types are listed plays no part and a record
// need not be in a registry.
std::string writeOne(const Module_Info& record, int form)
{
    tinyxml2::XMLDocument document;
    auto* list = document.NewElement("PluginList");
    document.InsertEndChild(list);
    record.writePluginXml(list, form);
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}
} // namespace

TEST(PluginListWriter, PinIdsAreWrittenWhereTheyStopRunning)
{
    ModuleRegistry registry;
    auto* record = describe(registry, std::make_unique<Module_Info>(), R"(<Plugin id="P" name="N" category="C"><Audio>
        <Pin name="a" datatype="int"/><Pin name="b" datatype="int"/><Pin name="c" datatype="int"/>
        <Pin id="5" name="d" datatype="int"/><Pin name="e" datatype="int"/></Audio></Plugin>)");
    // An id is left out while it is one more than the pin before, counting from 0. Here a, b and c
    // are 0, 1 and 2; d jumps to 5 and needs its id; e is 6 again without one.
    EXPECT_EQ(writeOne(*record, 8),
              R"(<PluginList><Plugin id="P" class="1" name="N" flags="256" category="C"><Audio>)"
              R"(<Pin name="a" datatype="int"/><Pin name="b" datatype="int"/><Pin name="c" datatype="int"/>)"
              R"(<Pin id="5" name="d" datatype="int"/><Pin name="e" datatype="int"/></Audio></Plugin></PluginList>)");
}

TEST(PluginListWriter, DefaultsOfAudioPinsAreWrittenAtOneTenth)
{
    Module_Info record(L"A");
    // Datatype 5 is written as float with rate "audio", and its default is divided by ten: "5"
    // becomes 0.5.
    record.insertDspPin(createInterfaceObjectFromStatic(0, StaticPinRecord{L"in", 0, 5, L"5", L"", 0, L""}));
    // A default of zero is left out altogether.
    record.insertDspPin(createInterfaceObjectFromStatic(1, StaticPinRecord{L"zero", 0, 5, L"0", L"", 0, L""}));
    // The default 3 is dropped because this is a plain output, whose default is no value of its
    // own.
    record.insertDspPin(createInterfaceObjectFromStatic(2, StaticPinRecord{L"out", 1, 5, L"3", L"", 0, L""}));
    // An output marked 0x20 can be set, so its default is kept. Its datatype 6 is a float without
    // the audio rate, so 3 stays 3 and is not divided.
    record.insertDspPin(createInterfaceObjectFromStatic(3, StaticPinRecord{L"set", 1, 6, L"3", L"", 0x20, L""}));
    // 0.0001 divided by ten gives 1e-05, so small values come out in exponent form instead of
    // being rounded to zero.
    record.insertDspPin(createInterfaceObjectFromStatic(4, StaticPinRecord{L"tiny", 0, 5, L"0.0001", L"", 0, L""}));
    EXPECT_EQ(writeOne(record, 9),
              R"(<PluginList><Plugin id="A" class="1" name="" flags="0" category=""><Audio>)"
              R"(<Pin name="in" datatype="float" rate="audio" default="0.5"/>)"
              R"(<Pin name="zero" datatype="float" rate="audio"/>)"
              R"(<Pin name="out" datatype="float" rate="audio" direction="out"/>)"
              R"(<Pin name="set" datatype="float" direction="out" default="3" settableOutput="true"/>)"
              R"(<Pin name="tiny" datatype="float" rate="audio" default="1e-05"/>)"
              R"(</Audio></Plugin></PluginList>)");
}

TEST(PluginListWriter, EveryPinFlagAndBindingIsWritten)
{
    Module_Info record(L"F");
    // The pin is an input, yet settableOutput is expected below: the flag attributes are written
    // from the bits, without regard to direction.
    StaticPinRecord all{L"all", 0, 8, L"", L"m", 0, L""};
    all.flags = 0x100 | 0x4 | 0x10 | 0x20 | 0x200 | 0x2 | 0x8 | 0x80000 | 0x40000 | 0x400000 | 0x2000000 | 0x2000 |
                0x80 | 0x8000000 | 0x40;
    record.insertDspPin(createInterfaceObjectFromStatic(0, all));
    auto bound = createInterfaceObjectFromStatic(1, StaticPinRecord{L"bound", 0, 1, L"", L"", 0, L""});
    // Binds the pin to parameter 3. Field code 1 has a name, so form 8 writes "ShortName" where
    // the export form below writes 1.
    bound->setParameterId(3);
    bound->setParameterField(1);
    record.insertDspPin(std::move(bound));
    auto hosted = createInterfaceObjectFromStatic(2, StaticPinRecord{L"host", 0, 8, L"", L"", 0, L""});
    // The host control code is written as its name; 21 comes out as "Polyphony".
    hosted->setHostControl(21);
    hosted->setParameterField(16); // a field without a name is written as a number
    record.insertDspPin(std::move(hosted));
    // For datatype 11 with a class name, the two are joined in one attribute, "class:Widget".
    record.insertDspPin(createInterfaceObjectFromXml(3, XmlPinRecord{0, 0, 11, L"obj", L"", L"", L"", L"", "Widget"}));
    EXPECT_EQ(writeOne(record, 8),
              R"(<PluginList><Plugin id="F" class="1" name="" flags="0" category=""><Audio>)"
              R"(<Pin name="all" datatype="int" private="true" autoRename="true" isFilename="true" )"
              R"(settableOutput="true" linearInput="true" ignorePatchChange="true" autoDuplicate="true" )"
              R"(isContainerIoPlug="true" isMinimised="true" isPolyphonic="true" autoConfigureParameter="true" )"
              R"(noAutomation="true" isAdderInputPin="true" redrawOnChange="true" metadata="m"/>)"
              R"(<Pin name="bound" datatype="string" parameterId="3" parameterField="ShortName"/>)"
              R"(<Pin name="host" datatype="int" hostConnect="Polyphony" parameterField="16"/>)"
              R"(<Pin name="obj" datatype="class:Widget"/>)"
              R"(</Audio></Plugin></PluginList>)");

    // The export form writes field codes as numbers.
    const std::string exported = writeOne(record, 1);
    EXPECT_NE(exported.find(R"(parameterId="3" parameterField="1")"), std::string::npos) << exported;
}

TEST(PluginListWriter, ParametersAndPluginAttributes)
{
    ModuleRegistry registry;
    // The parameters are given in the order 1, 0 and expected back in the order 0, 1, so they are
    // written by id and not as read. The plain one shows that attributes left at their defaults
    // are not written; persistant appears only because it is false.
    auto* record = describe(registry, std::make_unique<Module_Info>(), R"(<Plugin id="Q" name="N" category="C"
        helpUrl="http://h" shellPlugin="true"><Parameters>
          <Parameter id="1" name="All" datatype="enum" metadata="a,b" default="1" automation="Voice/Pitch" private="true"
             ignorePatchChange="true" isFilename="true" isPolyphonic="true" isPolyphonicGate="true" persistant="false"/>
          <Parameter id="0" name="Plain" datatype="bool"/>
        </Parameters></Plugin>)");
    EXPECT_EQ(writeOne(*record, 9),
              R"(<PluginList><Plugin id="Q" class="1" name="N" shellPlugin="true" flags="65536" category="C" )"
              R"(helpUrl="http://h"><Parameters><Parameter id="0" datatype="bool" name="Plain"/>)"
              R"(<Parameter id="1" datatype="enum" name="All" metadata="a,b" default="1" automation="Voice/Pitch" )"
              R"(private="true" ignorePatchChange="true" isFilename="true" isPolyphonic="true" )"
              R"(isPolyphonicGate="true" persistant="false"/></Parameters></Plugin></PluginList>)");
}

TEST(PluginListWriter, GuiMarkedDspPinsGoUnderGui)
{
    Module_Info record(L"G");
    // The flags attribute is a decimal number, so 0x100 is written as 256.
    record.addFlags(0x100);
    record.insertDspPin(createInterfaceObjectFromStatic(0, StaticPinRecord{L"dsp", 0, 8, L"", L"", 0, L""}));
    // The bit 0x400 moves this pin from the Audio section to the GUI section, although it was
    // inserted as a DSP pin and keeps its DSP number.
    record.insertDspPin(createInterfaceObjectFromStatic(1, StaticPinRecord{L"gui", 0, 8, L"", L"", 0x400, L""}));
    // Both GUI pins carry an id, because neither follows on: the section starts at 1 where 0 is
    // expected, and then 0 comes where 2 is expected.
    record.insertGuiPin(createInterfaceObjectFromStatic(0, StaticPinRecord{L"g0", 0, 4, L"", L"", 0x400, L""}));
    // No DisplayOnPanel="false" although 0x80 is clear: the type has GUI-marked DSP pins.
    EXPECT_EQ(writeOne(record, 8),
              R"(<PluginList><Plugin id="G" class="1" name="" flags="256" category="">)"
              R"(<Audio><Pin name="dsp" datatype="int"/></Audio>)"
              R"(<GUI><Pin id="1" name="gui" datatype="int"/><Pin id="0" name="g0" datatype="bool"/></GUI>)"
              R"(</Plugin></PluginList>)");
}

TEST(PluginListWriter, GraphicsApiNamesAreOnesTheReaderTakes)
{
    // Each code goes through a full round: written as a name, parsed, and scanned into a new
    // record, which must end with the same code. A name the reader did not take would show as a
    // message or as another code.
    for (const int code : {1, 2, 4, 5, 6, 7})
    {
        Module_Info3_internal record(L"S");
        // Set by hand, because the record has neither GUI pins nor a scanned GUI element.
        record.hasGuiSection = true;
        record.setGraphicsApi(code);
        const std::string text = writeOne(record, 9);
        EXPECT_NE(text.find("graphicsApi="), std::string::npos) << code;

        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        Module_Info3_internal readBack(L"S");
        // Must exist before scanXml runs, or messages about the name would not be captured.
        MessageCapture capture;
        readBack.scanXml(document.FirstChildElement("PluginList")->FirstChildElement("Plugin"));
        EXPECT_TRUE(capture.messages.empty()) << text;
        EXPECT_EQ(readBack.getGraphicsApi(), code) << text;
    }
}

TEST(PluginListWriter, DisplayAttributesAndSdkFlags)
{
    ModuleRegistry registry;
    // The text gives no class; the 2 expected below comes from the kind of record, where a plain
    // Module_Info writes 1. The GUI element has no pins and is written only for its two false
    // attributes.
    auto* record = describe(registry, std::make_unique<Module_Info3_internal>(L"S"),
                            R"(<Plugin id="S" polyphonicSource="true" cloned="true" polyphonic="true"
        polyphonicAggregator="true" voiceMonitorIgnore="true" simdOverwritesBufferEnd="true">
        <GUI DisplayOnPanel="false" DisplayOnStructure="false"/></Plugin>)");
    EXPECT_EQ(writeOne(*record, 8),
              R"(<PluginList><Plugin id="S" class="2" name="S" flags="96" category="" polyphonicSource="true" )"
              R"(polyphonicAggregator="true" polyphonic="true" cloned="true" voiceMonitorIgnore="true" )"
              R"(simdOverwritesBufferEnd="true"><GUI DisplayOnPanel="false" DisplayOnStructure="false"/>)"
              R"(</Plugin></PluginList>)");
}

TEST(PluginListWriter, WhichTypesAreListed)
{
    ModuleRegistry registry;
    // The five types cover the combinations that matter: available but unused, available and used,
    // unavailable but used, neither of the two, and a built-in SDK type in use.
    registry.getOrCreateModule(L"available");
    registry.getOrCreateModule(L"used")->inUse = true;
    Module_Info* placeholder = registry.getOrCreateModule(L"placeholder");
    placeholder->available = false;
    placeholder->inUse = true;
    registry.getOrCreateModule(L"missing")->available = false;
    registry.registerModule(std::make_unique<Module_Info3_internal>(L"sdk"));
    registry.findModule(L"sdk")->inUse = true;

    // Reduces a written list to its ids in the order they stand, so the expectations also fix the
    // order, which follows the id text and not the order of registration.
    const auto ids = [](const std::string& xml)
    {
        tinyxml2::XMLDocument document;
        document.Parse(xml.c_str());
        std::string result;
        for (const auto* plugin =
                 document.FirstChildElement("Document")->FirstChildElement("PluginList")->FirstChildElement("Plugin");
             plugin; plugin = plugin->NextSiblingElement("Plugin"))
            result += std::string(plugin->Attribute("id")) + ";";
        return result;
    };
    {
        // In ordinary mode being in use decides. "placeholder" is listed although it is
        // unavailable, and "available" is left out.
        ScopedSerialisationMode mode(serialisation::ordinary);
        EXPECT_EQ(ids(writeList(registry, 8)), "placeholder;sdk;used;");
    }
    {
        // In database mode an available type is listed even when unused. "missing" stays out in
        // both modes, since it is neither available nor in use. The export list below still leaves
        // out the unused "available".
        ScopedSerialisationMode mode(serialisation::moduleDatabase);
        EXPECT_EQ(ids(writeList(registry, 9)), "available;placeholder;sdk;used;");
        // The export list leaves out built-in SDK types whatever the mode.
        EXPECT_EQ(ids(writeList(registry, 1)), "placeholder;used;");
    }
    // Both scoped modes have ended, so the mode must be back at its starting value.
    EXPECT_EQ(serialisationMode(), serialisation::ordinary);

    // With nothing to list, the PluginList element is still written, only without children.
    ModuleRegistry empty;
    EXPECT_EQ(writeList(empty, 8), "<Document><PluginList/></Document>");
}

TEST(PluginListWriter, PlugInFilesCarryTheirFileOnlyForTheModuleDatabase)
{
    // The path mixes both kinds of separator. The export form must cut it down to "Synth.gmpi", so
    // a backslash has to count as a separator on platforms where it is an ordinary character too.
    auto record = std::make_unique<Module_Info3>(L"C:\\mods/sub\\Synth.gmpi");
    record->setId(L"Synth");
    // The length 16 is needed to get the text past its null: 11 characters, the null and 4 more.
    // Only the part before the null may reach the XML, as "Bundle.gmpi".
    record->setBundlePath(std::wstring(L"Bundle.gmpi\0junk", 16));
    {
        ScopedSerialisationMode mode(serialisation::ordinary);
        EXPECT_EQ(writeOne(*record, 8),
                  R"(<PluginList><Plugin id="Synth" name="" flags="256" category=""/></PluginList>)");
        EXPECT_EQ(writeOne(*record, 1),
                  R"(<PluginList><Plugin id="Synth" name="" imbeddedFilename="Synth.gmpi"/></PluginList>)");
    }
    {
        ScopedSerialisationMode mode(serialisation::moduleDatabase);
        // The database form writes the whole path unchanged, with both kinds of separator as they
        // were.
        EXPECT_EQ(writeOne(*record, 9),
                  R"(<PluginList><Plugin id="Synth" name="" flags="256" category="" file="C:\mods/sub\Synth.gmpi" )"
                  R"(macWbmBundlePath="Bundle.gmpi"/></PluginList>)");
        // A record without a path still gets the file attribute, with an empty value.
        Module_Info3 noFile(L"");
        noFile.setId(L"X");
        EXPECT_NE(writeOne(noFile, 9).find(R"(file="")"), std::string::npos);
    }
}
