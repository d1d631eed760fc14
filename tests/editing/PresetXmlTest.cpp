// Preset XML of the patch manager: the "Preset" elements of one program or a bank, one program's
// complete preset text, and presets read back (also the two older forms).

#include "PresetTestSupport.h"

#include "core/HandleRegistry.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "editing/PatchParameter.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

using namespace paramtest;

namespace
{
// The export writes this id as eight hex digits, so 0x1234 has to come out as "00001234" in the
// "pluginId" attributes the tests compare.
constexpr int32_t pluginId = 0x1234;

struct PresetXml : ::testing::Test
{
    CPatchManager& manager() { return fx.manager(); }
    PatchParameter_base* hostControl(int id) { return manager().GetHostControlParameter(id, true, nullptr, L""); }
    // A module with one float parameter; its parameter.
    PatchParameter_base* addFloat(const std::wstring& type = L"Preset Float", int32_t flags = paramflag::persistent)
    {
        // The parameter has id 0 and starts at "0", which tests rely on when they expect 0 in a
        // program that got no value. A test that adds several modules gives each its own type
        // name.
        CUG* module = fx.add(parameterType(type, {{0, L"Gain", 6, L"0", flags, L""}}));
        return manager().GetModuleParameter(module, 0);
    }
    // Gives a parameter a known handle, so that a test can compare exported text in which the
    // handle appears as the "id". The parameter leaves the registry before its handle changes and
    // joins again afterwards, so it is not left registered under the old number.
    void rehandle(PatchParameter_base* parameter, int32_t handle)
    {
        HandleRegistry& handles = fx.document->GetHandles();
        handles.Unregister(parameter);
        parameter->SetHandle(handle);
        handles.Register(parameter);
        // A failing ASSERT leaves only this helper, not the test that called it, and it compiles
        // here because the helper returns void.
        ASSERT_EQ(parameter->GetHandle(), handle);
    }
    // The "Preset" elements ExportBank appends to a fresh node.
    std::vector<const TiXmlElement*> bank(bool currentOnly, int32_t program)
    {
        // Replacing the document deletes the one from the previous call, and with it the elements
        // whose pointers that call returned. Pointers from an earlier call must not be used after
        // another call.
        exported = std::make_unique<TiXmlDocument>();
        auto* root = new TiXmlElement("Presets");
        exported->LinkEndChild(root);
        manager().ExportBank(pluginId, root, currentOnly, program);
        std::vector<const TiXmlElement*> presets;
        // Elements are collected in document order, so a full export has program 0 at index 0,
        // program 1 at index 1 and so on.
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
            presets.push_back(e);
        return presets;
    }
    void import(const std::string& xml, bool currentOnly, const std::wstring& category = {})
    {
        // The document lives only for this call. The ASSERT below separates a mistake in a test's
        // XML from a preset the manager declines to read: malformed text fails here and never
        // reaches the manager.
        TiXmlDocument document;
        document.Parse(xml.c_str());
        ASSERT_FALSE(document.Error()) << xml;
        manager().ImportPresets(&document, currentOnly, category);
    }

    presettest::PresetFixture fx;
    std::unique_ptr<TiXmlDocument> exported;
};

float floatValue(const PatchParameter_base* p, int program = -1, int voice = 0)
{
    // Program -1 stands for the current program, which is how tests read back a current-only
    // import. Note the order: getNumericValue takes the voice before the program, the reverse of
    // this helper.
    return static_cast<float>(p->getNumericValue(FT_VALUE, voice, program));
}

void setFloat(PatchParameter_base* p, float value, int program = -1)
{
    // The value is handed over as raw bytes, so the size 4 must match the float. Setting a value
    // this way also makes the program count as edited, which decides whether a bank export may
    // drop it.
    p->setField(FT_VALUE, &value, 4, 0, program);
}

std::string attribute(const TiXmlElement* e, const char* name)
{
    // TinyXML returns null for a missing attribute, and a std::string must not be built from null.
    // The marker also keeps a missing attribute apart from one that is present but empty.
    const char* text = e->Attribute(name);
    return text ? text : "(none)";
}

std::string param(int32_t handle, const std::string& value)
{
    // The value goes in without XML escaping, so callers must pass text that needs none, such as
    // plain numbers.
    return "<Param id=\"" + std::to_string(handle) + "\" val=\"" + value + "\"/>";
}
} // namespace

// Compares the whole text, including declaration, indentation and line ends, so a change in
// formatting fails here even if the preset still reads back. The program has neither name nor
// category, hence no attributes for them.
TEST_F(PresetXml, OneProgramsTextIsExactAndReadsBack)
{
    PatchParameter_base* gain = addFloat();
    // The expected text names the handle, so it is fixed at 123 instead of left to the registry.
    rehandle(gain, 123);
    setFloat(gain, 2.5f);
    const std::string text = manager().GetPresetXml(pluginId, -1);
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" ?>\n<Preset pluginId=\"00001234\">\n <Param id=\"123\" val=\"2.5\" />\n</Preset>\n");

    // Value and name are changed first; otherwise the checks after the import would pass even if
    // it did nothing.
    setFloat(gain, 7.0f);
    manager().SetProgramName(L"Old", -1);
    import(text, true);
    EXPECT_EQ(floatValue(gain), 2.5f);
    // The text carries no name, so the import puts "Preset" in place of "Old" and does not leave
    // the old name standing.
    EXPECT_EQ(manager().GetProgramName(-1), L"Preset");
}

// Exports program 6 while program 0 is current, then reads the text into program 2, so a mix-up
// between the requested, current and target programs shows.
TEST_F(PresetXml, TheTextCarriesNameCategoryAndOtherPrograms)
{
    PatchParameter_base* gain = addFloat();
    setFloat(gain, 4.0f, 6);
    manager().SetProgramName(L"Lead & <Bass>", 6);
    // The result is not used: the call is made for its effect in the manager, before the category
    // is set.
    hostControl(51);
    // Program 6 is current only while its category is set. Back at program 0, both the getter and
    // the export have to fetch the values of a program that is not current.
    manager().SetProgram(6);
    manager().SetProgramCategory(L"Synth", 6);
    manager().SetProgram(0);
    EXPECT_EQ(manager().GetProgramCategory(6), L"Synth");

    TiXmlDocument document;
    document.Parse(manager().GetPresetXml(pluginId, 6).c_str());
    ASSERT_FALSE(document.Error());
    const TiXmlElement* preset = document.RootElement();
    // The parser decodes entities, so getting the plain "&" and "<" back shows that the export
    // escaped them.
    EXPECT_EQ(attribute(preset, "name"), "Lead & <Bass>");
    EXPECT_EQ(attribute(preset, "category"), "Synth");
    // The category travels as the attribute, never as a "Param" of its own.
    ASSERT_NE(preset->FirstChildElement("Param"), nullptr);
    EXPECT_EQ(preset->FirstChildElement("Param")->NextSiblingElement(), nullptr);
    EXPECT_EQ(attribute(preset->FirstChildElement("Param"), "val"), "4");

    // Read back into the current program with the caller's category, which the preset's own replaces.
    manager().SetProgram(2);
    TiXmlDocument again;
    again.Parse(manager().GetPresetXml(pluginId, 6).c_str());
    manager().ImportPresets(&again, true, L"Pads");
    EXPECT_EQ(floatValue(gain, 2), 4.0f);
    EXPECT_EQ(manager().GetProgramName(2), L"Lead & <Bass>");
    EXPECT_EQ(manager().GetProgramCategory(2), L"Synth");
}

// A bank drops only the unnamed, unedited programs after the last one worth keeping. Gaps before
// it are filled, because a preset's place in the bank tells which program it belongs to.
TEST_F(PresetXml, ABankKeepsNamedAndEditedProgramsOnly)
{
    PatchParameter_base* gain = addFloat();
    manager().SetProgramName(L"First", 0);
    manager().SetProgramName(L"Third", 2);
    std::vector<const TiXmlElement*> presets = bank(false, -1);
    // Programs 0 and 2 are named, so 0 to 2 are written. Program 1 stays as a placeholder named by
    // its one-based number, "Preset 2"; without it "Third" would move to program 1.
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(attribute(presets[0], "name"), "First");
    EXPECT_EQ(attribute(presets[1], "name"), "Preset 2");
    EXPECT_EQ(attribute(presets[2], "name"), "Third");
    for (const TiXmlElement* preset : presets)
        EXPECT_EQ(attribute(preset, "pluginId"), "00001234");

    // An edited program is never dropped, named or not.
    setFloat(gain, 1.5f, 40);
    presets = bank(false, -1);
    // The edit in program 40 extends the bank to programs 0 to 40, which makes 41 elements, and
    // the last is named 40 + 1 = "Preset 41".
    ASSERT_EQ(presets.size(), 41u);
    EXPECT_EQ(attribute(presets[40], "name"), "Preset 41");
    EXPECT_EQ(attribute(presets[40]->FirstChildElement("Param"), "val"), "1.5");

    // The range stops at the program asked for: the edited program 40 lies beyond it.
    EXPECT_EQ(bank(false, 20).size(), 3u);
}

// Program 9 has neither a name nor an edit, so a bank export would drop it. Asked for alone it is
// still written, under its one-based name "Preset 10".
TEST_F(PresetXml, CurrentOnlyWritesTheCurrentProgramEvenUnnamed)
{
    addFloat();
    manager().SetProgram(9);
    const std::vector<const TiXmlElement*> presets = bank(true, -1);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(attribute(presets[0], "name"), "Preset 10");
}

TEST_F(PresetXml, AValueKeptForAllProgramsIsWrittenEverywhere)
{
    PatchParameter_base* shared = addFloat(L"Preset Shared", paramflag::persistent | paramflag::ignorePatchChange);
    // The rest of the test depends on this: with ignorePatchChange the parameter holds one value,
    // not one for each program.
    ASSERT_EQ(shared->getProgramCount(), 1);
    setFloat(shared, 3.0f);
    manager().SetProgramName(L"Three", 2);
    const std::vector<const TiXmlElement*> presets = bank(false, -1);
    // Naming program 2 stretches the bank to programs 0 to 2. Each of the three elements then has
    // to repeat the single shared value.
    ASSERT_EQ(presets.size(), 3u);
    for (const TiXmlElement* preset : presets)
        EXPECT_EQ(attribute(preset->FirstChildElement("Param"), "val"), "3");

    // Read back, it lands in its one program whatever program the preset is for.
    setFloat(shared, 0.0f);
    import("<Presets><Preset name=\"a\">" + param(shared->GetHandle(), "8") + "</Preset></Presets>", false);
    EXPECT_EQ(floatValue(shared), 8.0f);
}

TEST_F(PresetXml, MidiAttributesOnlyWhereThereIsAnAssignment)
{
    PatchParameter_base* none = addFloat(L"Preset Midi A");
    PatchParameter_base* controller = addFloat(L"Preset Midi B");
    PatchParameter_base* sysex = addFloat(L"Preset Midi C");
    controller->automation = 7;
    // The number is written in decimal, so 0x20000 is expected below as 131072. The sysex text
    // belongs to this assignment alone, and the controller's element must go without "MIDI_SYSEX".
    sysex->automation = 0x20000;
    sysex->sysex = L"F0 41 F7";
    struct Case
    {
        PatchParameter_base* parameter;
        std::string midi;
        std::string sysex;
    };
    const Case cases[] = {{none, "(none)", "(none)"}, {controller, "7", "(none)"}, {sysex, "131072", "F0 41 F7"}};
    const std::vector<const TiXmlElement*> presets = bank(true, -1);
    ASSERT_EQ(presets.size(), 1u);
    for (const Case& c : cases)
    {
        const TiXmlElement* found = nullptr;
        // Elements are matched by handle, so the test does not depend on the order in which
        // parameters are exported.
        for (const TiXmlElement* p = presets[0]->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param"))
            if (attribute(p, "id") == std::to_string(c.parameter->GetHandle()))
                found = p;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(attribute(found, "MIDI"), c.midi);
        EXPECT_EQ(attribute(found, "MIDI_SYSEX"), c.sysex);
    }
}

// Each import carries a new value, 2, 3 and then 4, so a kept assignment cannot be explained by a
// preset that was not read at all.
TEST_F(PresetXml, MidiAssignmentsAreReadOnlyWithAPluginId)
{
    PatchParameter_base* gain = addFloat();
    gain->automation = 5;
    const std::string id = std::to_string(gain->GetHandle());
    import("<Preset name=\"x\"><Param id=\"" + id + "\" val=\"2\" MIDI=\"9\" MIDI_SYSEX=\"F0 F7\"/></Preset>", true);
    EXPECT_EQ(floatValue(gain), 2.0f);
    // Without a "pluginId" the value is taken but "MIDI" 9 is passed over, and the assignment
    // stays 5.
    EXPECT_EQ(gain->automation, 5);

    // The id is not compared with anything, and "MIDI" -1 keeps the assignment.
    import("<Preset pluginId=\"nonsense\"><Param id=\"" + id + "\" val=\"3\" MIDI=\"-1\"/></Preset>", true);
    EXPECT_EQ(floatValue(gain), 3.0f);
    EXPECT_EQ(gain->automation, 5);
    import("<Preset pluginId=\"0\"><Param id=\"" + id + "\" val=\"4\" MIDI=\"9\" MIDI_SYSEX=\"F0 F7\"/></Preset>",
           true);
    // The same attributes now take effect although the id is "0": having the attribute is enough.
    EXPECT_EQ(gain->automation, 9);
    EXPECT_EQ(gain->sysex, L"F0 F7");
}

// The bank holds 130 presets, two more than there are programs. The surplus P128 and P129 must be
// left out and not land in a program that is already filled.
TEST_F(PresetXml, ABankOfMoreThan128PresetsFillsEveryProgramOnce)
{
    PatchParameter_base* gain = addFloat();
    std::string xml = "<Presets>";
    for (int i = 0; i < 130; ++i)
        xml +=
            "<Preset name=\"P" + std::to_string(i) + "\">" + param(gain->GetHandle(), std::to_string(i)) + "</Preset>";
    import(xml + "</Presets>", false);
    // Program 0 would hold 128 if numbering wrapped around, and program 127 would hold 129 if
    // surplus presets were pushed into the last program.
    for (int program : {0, 64, 127})
    {
        EXPECT_EQ(floatValue(gain, program), static_cast<float>(program));
        EXPECT_EQ(manager().GetProgramName(program), L"P" + std::to_wstring(program));
    }
}

TEST_F(PresetXml, CurrentOnlyReadsTheFirstPresetOfABank)
{
    PatchParameter_base* gain = addFloat();
    manager().SetProgram(3);
    manager().SetProgramName(L"Kept", 1);
    import("<Presets><Preset name=\"A\">" + param(gain->GetHandle(), "1") + "</Preset><Preset name=\"B\">" +
               param(gain->GetHandle(), "2") + "</Preset></Presets>",
           true);
    // Preset A goes to the current program 3, not to program 0 where its place in the bank would
    // put it. B would belong to program 1, whose value and name stay untouched.
    EXPECT_EQ(floatValue(gain, 3), 1.0f);
    EXPECT_EQ(floatValue(gain, 0), 0.0f);
    EXPECT_EQ(floatValue(gain, 1), 0.0f);
    EXPECT_EQ(manager().GetProgramName(3), L"A");
    EXPECT_EQ(manager().GetProgramName(1), L"Kept");
}

TEST_F(PresetXml, TheOlderFormsAreRead)
{
    PatchParameter_base* gain = addFloat();
    const std::string handle = std::to_string(gain->GetHandle());
    // Names in order, values per program as stored values.
    import("<PatchManager><PresetNames><Name>Zero</Name><Name>One</Name></PresetNames><Parameters>"
           "<Parameter Handle=\"" +
               handle +
               "\"><patch-list><s repeat=\"2\">5</s><s>6</s></patch-list></Parameter></Parameters>"
               "</PatchManager>",
           false);
    EXPECT_EQ(manager().GetProgramName(0), L"Zero");
    EXPECT_EQ(manager().GetProgramName(1), L"One");
    EXPECT_EQ(floatValue(gain, 0), 5.0f);
    EXPECT_EQ(floatValue(gain, 1), 5.0f);
    // The entry with repeat 2 fills programs 0 and 1 with 5, so the next entry, 6, belongs to
    // program 2. Ignoring the repeat would put 6 in program 1.
    EXPECT_EQ(floatValue(gain, 2), 6.0f);

    // A "Presets" holding "Parameters" is the same older form; current-only takes the first value.
    manager().SetProgram(4);
    import("<Presets><Parameters><Parameter Handle=\"" + handle +
               "\"><patch-list><s>9</s><s>8</s></patch-list></Parameter></Parameters></Presets>",
           true);
    EXPECT_EQ(floatValue(gain, 4), 9.0f);
    // The second value, 8, would fall to program 1 if the list were read by position. Program 1
    // still holds the 5 from the first import.
    EXPECT_EQ(floatValue(gain, 1), 5.0f);

    // A "Parameters" directly under the node reads as one preset.
    import("<Parameters name=\"Bare\">" + param(gain->GetHandle(), "11") + "</Parameters>", true);
    EXPECT_EQ(floatValue(gain, 4), 11.0f);
    EXPECT_EQ(manager().GetProgramName(4), L"Bare");
}

TEST_F(PresetXml, OnlyStoredParametersOfThisManagerTakeValues)
{
    PatchParameter_base* gain = addFloat();
    PatchParameter_base* commands = hostControl(0);
    PatchParameter_base* program = hostControl(3);
    CContainer* inner = fx.addContainer();
    CUG* automator = fx.add(ModuleRegistry::instance().findModule(L"WB Patch Automator"), inner);
    // Called once the automator is inside the container; the container then has a patch manager of
    // its own, so its module's parameter belongs to a different manager.
    inner->UpdatePatchManager();
    ASSERT_NE(inner->GetOwnPatchManager(), nullptr);
    CUG* innerModule =
        fx.add(parameterType(L"Preset Inner", {{0, L"Inner", 6, L"0", paramflag::persistent, L""}}), inner);
    PatchParameter_base* other = patchManagerOf(innerModule)->GetModuleParameter(innerModule, 0);
    ASSERT_NE(other, nullptr);
    // Without this the test would prove nothing: the inner parameter has to lie outside the
    // manager that reads the preset.
    ASSERT_NE(patchManagerOf(innerModule), &manager());

    const std::string xml = "<Preset>" + param(commands->GetHandle(), "3") + param(program->GetHandle(), "9") +
                            param(other->GetHandle(), "6") + param(automator->GetHandle(), "1") +
                            param(gain->GetHandle(), "2") + "</Preset>";
    import(xml, true);
    // The preset held 9 for this host control, so program 9 would be current had the value been
    // taken. The valid "Gain" entry comes last, which shows that refused entries do not stop the
    // reading.
    EXPECT_EQ(manager().GetCurrentProgram(), 0);
    EXPECT_EQ(floatValue(other), 0.0f);
    EXPECT_EQ(floatValue(gain), 2.0f);
    // "PatchCommands" 3 would have asked where to save a preset.
    EXPECT_TRUE(fx.app().host.made.empty());
}

// The "Param" names a real handle and would be applied inside a "Preset". Under an unknown root
// neither the value nor the name may change, not even to the default name.
TEST_F(PresetXml, InputWithNeitherFormChangesNothing)
{
    PatchParameter_base* gain = addFloat();
    setFloat(gain, 1.0f);
    manager().SetProgramName(L"Same", -1);
    import("<Other><Param id=\"" + std::to_string(gain->GetHandle()) + "\" val=\"5\"/></Other>", true);
    EXPECT_EQ(floatValue(gain), 1.0f);
    EXPECT_EQ(manager().GetProgramName(-1), L"Same");
}
