// The patch manager's outside forms: the project file's "PatchManager", the engine description,
// sub-preset parameter lists, and parameters moving between managers.

#include "ParameterTestSupport.h"

#include "core/CableList.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "document/DspDescription.h"
#include "document/SerialisationContext.h"
#include "editing/PatchParameter.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <set>

using namespace paramtest;

namespace
{
// GoogleTest builds a new Forms object for each test, so parameters, names and programs set
// through fx do not carry over. Global state, such as the doccontext flags used further down, is
// outside it and must be put back by the test itself.
struct Forms : ::testing::Test
{
    CPatchManager& manager() { return fx.manager(); }
    // The true asks the manager to make the control when it has none yet. Finding an existing one
    // sets its inUse again, so a test that clears inUse must do it after its last lookup.
    PatchParameter_base* hostControl(int id, CUG* module = nullptr)
    {
        return manager().GetHostControlParameter(id, true, module, L"");
    }
    // The manager's project-file element in a document of its own.
    std::string exported(int saveMode)
    {
        tinyxml2::XMLDocument xml;
        tinyxml2::XMLElement* container = xml.NewElement("container");
        xml.InsertEndChild(container);
        manager().Export(container, saveMode);
        // The second argument selects compact output, without line breaks or indentation, so whole
        // exports can be compared as exact strings.
        tinyxml2::XMLPrinter printer(nullptr, true);
        xml.Print(&printer);
        // CStr points into the printer's own buffer. The conversion to std::string copies the text
        // before the printer is destroyed.
        return printer.CStr();
    }

    ParameterFixture fx;
};

Module_Info* levelType()
{
    // The default of 2 is what the tests below look for when a value must have stayed untouched,
    // so test values have to differ from it.
    return parameterType(L"Test Level", {{0, L"Level", 8, L"2", paramflag::persistent, L"0, 100"}});
}

int32_t intValue(const PatchParameter_base* p, int program = -1)
{
    return p->getIntValue(FT_VALUE, 0, program);
}

void setInt(PatchParameter_base* p, int32_t value, int program = -1)
{
    // The size is counted in bytes and must match the 4-byte value. Program -1 stands for the
    // current program.
    p->setField(FT_VALUE, &value, 4, 0, program);
}
} // namespace

TEST_F(Forms, ProgramNamesOnlyInTheProjectForm)
{
    // An empty manager shows the difference between the modes: 8 writes ProgramNames even with no
    // names, 2 writes the bare PatchManager, and 3 writes no element at all.
    EXPECT_EQ(exported(8), "<container><PatchManager><ProgramNames/></PatchManager></container>");
    EXPECT_EQ(exported(2), "<container><PatchManager/></container>");
    EXPECT_EQ(exported(3), "<container/>");
    // Host controls that are not stateful, or never looked up, write no "Parameters".
    hostControl(59);
    hostControl(21)->inUse = false;
    manager().SetProgramName(L"Bass", 2);
    manager().SetMidiChannel(3);
    // Only the slot that was named appears, with its index, and MidiChannel is written now that a
    // channel has been set. The first export above, with nothing set, has neither.
    EXPECT_EQ(exported(8), "<container><PatchManager MidiChannel=\"3\"><ProgramNames><Name idx=\"2\" text=\"Bass\"/>"
                           "</ProgramNames></PatchManager></container>");
}

TEST_F(Forms, ImportReadsNamesAndChannel)
{
    tinyxml2::XMLDocument xml;
    // The input mixes edge cases: index 3 comes twice, one name has no idx, and type 999 has no
    // parameter class. The entry of type 8 is the only one that can become a parameter.
    xml.Parse("<PatchManager MidiChannel=\"4\"><ProgramNames><Name idx=\"3\" text=\"One\"/>"
              "<Name idx=\"3\" text=\"Two,=Three\"/><Name text=\"Zero\"/></ProgramNames>"
              "<Parameters><param type=\"999\"/><param type=\"8\" handle=\"5\" shortName=\"Kept\"/></Parameters>"
              "</PatchManager>");
    CPatchManager fresh(fx.master());
    PendingParameterModules pending;
    fresh.Import(xml.FirstChildElement(), 8, pending);
    // The later of the two names for index 3 wins, and its comma and equals sign are removed. The
    // program list joins names with commas, so a comma kept in a name would shift the entries
    // after it.
    EXPECT_EQ(fresh.GetProgramName(3), L"TwoThree");
    EXPECT_EQ(fresh.GetProgramName(0), L"Zero");
    EXPECT_EQ(fresh.GetMidiChannel(), 4);
    ASSERT_EQ(fresh.GetParameters().size(), 1u);
    EXPECT_EQ(fresh.GetParameters()[0]->name, L"Kept");
    // Neither param names a module, so nothing is left waiting for ResolveParameterModules.
    EXPECT_TRUE(pending.empty());
}

TEST_F(Forms, AStoredHostControlReadBackIsSavedAgain)
{
    CUG* module = fx.add(levelType());
    // 9 differs from the polyphony default of 6, so a value lost on the way and replaced by the
    // default would change the text compared at the end.
    setInt(hostControl(21, module), 9);
    const std::string saved = exported(8);
    // Without this check, an export that left the control out could still equal its own re-export,
    // and the test would pass without showing anything.
    ASSERT_NE(saved.find("hostControl=\"21\""), std::string::npos) << saved;

    tinyxml2::XMLDocument xml;
    xml.Parse(saved.c_str());
    CPatchManager loaded(fx.master());
    PendingParameterModules pending;
    loaded.Import(xml.FirstChildElement("container")->FirstChildElement("PatchManager"), 8, pending);
    // Import only notes which modules the parameters belong to, so this must run before the
    // export. The top container is in the map as well as the module, because polyphony is kept on
    // the voice container and not on the module it was asked for.
    loaded.ResolveParameterModules({{module->GetHandle(), module}, {fx.master()->GetHandle(), fx.master()}}, pending);
    tinyxml2::XMLDocument again;
    tinyxml2::XMLElement* container = again.NewElement("container");
    again.InsertEndChild(container);
    loaded.Export(container, 8);
    tinyxml2::XMLPrinter printer(nullptr, true);
    again.Print(&printer);
    EXPECT_EQ(std::string(printer.CStr()), saved);
}

TEST_F(Forms, ACopyWritesOnlyTheParametersOfCopiedModules)
{
    CUG* copied = fx.add(levelType());
    CUG* left = fx.add(levelType());
    hostControl(51)->inUse = true; // stateful, but tied to no module
    copied->SetSelected(true);
    // Both values are global and outlive the fixture. Keep ASSERT macros out of the stretch up to
    // their reset: a failing one returns from the test at once and would leave later tests
    // exporting in clipboard mode.
    doccontext::copyRoot = fx.master();
    doccontext::clipboardMode = true;
    const std::string text = exported(8);
    doccontext::clipboardMode = false;
    doccontext::copyRoot = nullptr;
    // The closing quote is part of the search text. Without it, handle 12 would also be found in
    // module="123", and the check for the module left behind could fail by chance.
    EXPECT_NE(text.find("module=\"" + std::to_string(copied->GetHandle()) + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("module=\"" + std::to_string(left->GetHandle()) + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("hostControl=\"51\""), std::string::npos) << text;
}

TEST_F(Forms, EngineDescriptionOfAnEmptyManager)
{
    TiXmlElement parent("DSP");
    manager().ExportDspXml(&parent, 0);
    TiXmlPrinter printer;
    // Stream printing drops indentation and line breaks, which makes the exact comparison
    // possible. This library writes an empty element with a space before the slash, unlike the
    // tinyxml2 output above.
    printer.SetStreamPrinting();
    parent.Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()), "<DSP><PatchManager><Parameters /></PatchManager></DSP>");
    TiXmlElement none("DSP");
    // Mode 4 adds nothing to the parent, not even an empty PatchManager.
    manager().ExportDspXml(&none, 4);
    EXPECT_EQ(none.FirstChildElement(), nullptr);
}

TEST_F(Forms, EngineDescriptionOfAVoiceContainer)
{
    ASSERT_NE(ModuleRegistry::instance().findModule(L"WB MIDI to CV 2"), nullptr);
    fx.add(ModuleRegistry::instance().findModule(L"WB MIDI to CV 2"));
    fx.add(levelType());
    fx.add(levelType());
    std::unique_ptr<TiXmlDocument> description = writeEngineDspDescription(*fx.master());
    const TiXmlElement* container =
        description->FirstChildElement("Document")->FirstChildElement("DSP")->FirstChildElement("Module");
    ASSERT_NE(container, nullptr);
    EXPECT_STREQ(container->Attribute("Type"), "Container");
    // QueryIntAttribute leaves its target alone when the attribute is missing. Starting from 0
    // makes a missing Polyphonic fail the check.
    int polyphonic = 0;
    container->QueryIntAttribute("Polyphonic", &polyphonic);
    EXPECT_EQ(polyphonic, 1);

    std::map<int, std::string> hostValues;
    std::set<int> indexes;
    const TiXmlElement* list = container->FirstChildElement("PatchManager")->FirstChildElement("Parameters");
    for (const TiXmlElement* p = list->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter"))
    {
        int index = -1;
        if (p->QueryIntAttribute("Index", &index) == TIXML_SUCCESS)
        {
            // insert reports false when the number is already in the set, so an Index used by two
            // parameters is caught here with its number.
            EXPECT_TRUE(indexes.insert(index).second) << "Index " << index << " twice";
        }
        int control = -1;
        if (p->QueryIntAttribute("HostControl", &control) != TIXML_SUCCESS)
            continue;
        // A control without a patch-list or text is stored as an empty string. A wrong value then
        // shows as a mismatch, while a control missing from the list makes at() throw below.
        const TiXmlElement* s =
            p->FirstChildElement("patch-list") ? p->FirstChildElement("patch-list")->FirstChildElement("s") : nullptr;
        hostValues[control] = s && s->GetText() ? s->GetText() : "";
    }
    EXPECT_EQ(hostValues.at(21), "6");
    EXPECT_EQ(hostValues.at(22), "3");
    EXPECT_EQ(hostValues.at(14), "768");
    EXPECT_EQ(hostValues.at(40), "0");
    EXPECT_EQ(indexes.size(), 2u);
}

TEST_F(Forms, SubPresetValuesGoToTheContainersParameters)
{
    CContainer* inner = fx.addContainer();
    CUG* module = fx.add(levelType(), inner);
    CUG* outside = fx.add(levelType());
    PatchParameter_base* level = manager().GetModuleParameter(module, 0);
    PatchParameter_base* other = manager().GetModuleParameter(outside, 0);
    PatchParameter_base* program = hostControl(3);
    // The preset is imported while program 2 is current. This separates writing to the current
    // program from writing to program 0 or to all of them.
    manager().SetProgram(2);

    TiXmlDocument preset;
    preset.Parse(("<SubPreset><Parameters>"
                  "<Parameter Name=\"Level\" DataType=\"8\"><patch-list><s>40</s><s>41</s></patch-list></Parameter>"
                  "<Parameter Name=\"Level\" DataType=\"6\" val=\"77\"/>"
                  "<Parameter Handle=\"" +
                  std::to_string(program->GetHandle()) + "\" val=\"9\"/></Parameters></SubPreset>")
                     .c_str());
    // With false, entries are matched by name and data type. The first fits level, while the
    // second has the same name but type 6 instead of 8, so its 77 is not stored.
    manager().ImportModuleParameters(preset.RootElement(), inner, false);
    EXPECT_EQ(intValue(level, 2), 40);
    // The second patch-list entry, 41, does not spill into the next program, which keeps its
    // default of 2. The parameter outside the container also keeps 2, although its name and type
    // match.
    EXPECT_EQ(intValue(level, 3), 2);
    EXPECT_EQ(intValue(other, 2), 2);

    // By handle: only the container's own stateful parameters, never a computed host control.
    manager().ImportModuleParameters(preset.RootElement(), inner, true);
    // The last entry carries the handle of host control 3 with the value 9. Had it been applied,
    // the manager would now be at program 9.
    EXPECT_EQ(manager().GetCurrentProgram(), 2);

    TiXmlDocument byHandle;
    byHandle.Parse(("<X><Parameters><Parameter Handle=\"" + std::to_string(level->GetHandle()) +
                    "\" val=\"12\"/><Parameter Handle=\"" + std::to_string(other->GetHandle()) +
                    "\" val=\"13\"/></Parameters></X>")
                       .c_str());
    manager().ImportModuleParameters(byHandle.RootElement(), inner, true);
    // Both handles in the list exist, but only level belongs to a module in inner. It takes 12 in
    // the current program, and the 13 for the outside parameter is ignored.
    EXPECT_EQ(intValue(level, 2), 12);
    EXPECT_EQ(intValue(other, 2), 2);
}

TEST_F(Forms, PatchCablesJoinTheManagerOfTheirModules)
{
    CContainer* inner = fx.addContainer();
    fx.add(ModuleRegistry::instance().findModule(L"WB Patch Automator"), inner);
    inner->UpdatePatchManager();
    auto* innerManager = dynamic_cast<CPatchManager*>(inner->GetOwnPatchManager());
    ASSERT_NE(innerManager, nullptr);
    CUG* x = fx.add(levelType(), inner);
    CUG* y = fx.add(levelType(), inner);
    CUG* top = fx.add(levelType());

    auto writeList = [](PatchParameter_base* p, const std::vector<CableListXml::Cable>& cables)
    {
        const std::string text = CableListXml::serialise(cables);
        // The list is written to program 0 as raw bytes, with its length and no closing null. It
        // is read back from the same program below.
        p->setField(FT_VALUE, text.data(), static_cast<int32_t>(text.size()), 0, 0);
    };
    const CableListXml::Cable inside{x->GetHandle(), y->GetHandle(), 0, 0, 0};
    // The four lists cover the cases: two cables with both ends in inner, one with an end outside
    // it, and one from handle 123, which is meant to match no module.
    const CableListXml::Cable second{x->GetHandle(), y->GetHandle(), 1, 1, 2};
    const CableListXml::Cable across{top->GetHandle(), y->GetHandle(), 0, 1, 0};
    const CableListXml::Cable gone{123, y->GetHandle(), 0, 0, 0};
    PatchParameter_base* outerCables = hostControl(49);
    PatchParameter_base* innerCables = innerManager->GetHostControlParameter(49, true, nullptr, L"");
    writeList(outerCables, {inside, across, second, gone});
    // This cable equals inside in its first four values and differs in the last, 5 instead of 0.
    // It shows which of the two survives when both managers list the same connection.
    writeList(innerCables, {{inside.fromModule, inside.toModule, 0, 0, 5}});

    manager().ReconcileHostControls(innerManager);
    // The inner entry stays as it was, with its 5, and the outer duplicate is not added. The
    // second cable is new to this manager and is appended.
    EXPECT_EQ(CableListXml::parse(innerCables->getFieldBytes(FT_VALUE, 0, 0)),
              (std::vector<CableListXml::Cable>{{inside.fromModule, inside.toModule, 0, 0, 5}, second}));
    // The cable with one end outside inner stays with the outer manager. The one from the unknown
    // module ends up in neither list.
    EXPECT_EQ(CableListXml::parse(outerCables->getFieldBytes(FT_VALUE, 0, 0)),
              std::vector<CableListXml::Cable>{across});
}

TEST_F(Forms, AReplacedModuleKeepsItsParameterHandleAndValues)
{
    CUG* module = fx.add(levelType());
    PatchParameter_base* old = manager().GetModuleParameter(module, 0);
    // The handle is copied because old belongs to the module about to be replaced. The pointer
    // must not be used after ReplaceModule.
    const int32_t handle = old->GetHandle();
    setInt(old, 33, 0);
    // Two programs get different values, so a replacement that carried over only the current
    // program would be noticed.
    setInt(old, 44, 9);
    const std::string name = toUtf16Bytes(L"Renamed");
    old->setField(FT_SHORT_NAME, name.data(), static_cast<int32_t>(name.size()), 0, -1);

    CUG* replacement = fx.master()->ReplaceModule(module, L"Test Level");
    ASSERT_NE(replacement, nullptr);
    PatchParameter_base* taken = manager().GetModuleParameter(replacement, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetHandle(), handle);
    EXPECT_EQ(manager().GetParameterByHandle(handle), taken);
    EXPECT_EQ(intValue(taken, 0), 33);
    EXPECT_EQ(intValue(taken, 9), 44);
    EXPECT_EQ(taken->name, L"Renamed");
    const auto& parameters = manager().GetParameters();
    // Parameters of modules have hostControl -1. Exactly one may remain, or the old parameter
    // would still be listed beside the one that took over its handle.
    EXPECT_EQ(std::count_if(parameters.begin(), parameters.end(),
                            [](const PatchParameter_base* p) { return p->hostControl == -1; }),
              1);
}

TEST_F(Forms, PatchAutomatorsLoseTheirHost)
{
    struct Automator : gmpi::api::IParameterObserver, IPatchAutomatorGui
    {
        int32_t setParameter(int32_t, int32_t, int32_t, int32_t, const void*) override { return 0; }
        void setParameterHost(IGuiHost2* h) override
        {
            host = h;
            ++calls;
        }
        // A dummy non-null pointer that is only compared, never followed. It makes the null set by
        // the manager distinguishable from the starting state.
        IGuiHost2* host = reinterpret_cast<IGuiHost2*>(1);
        int calls = 0;
    };
    Automator automator;
    RecordingObserver other;
    manager().addObserver(&other);
    manager().addObserver(&automator);
    // The second observer does not implement IPatchAutomatorGui and must be passed over without
    // trouble.
    manager().DetachPatchAutomators();
    EXPECT_EQ(automator.host, nullptr);
    EXPECT_EQ(automator.calls, 1);
    // Detaching does not end the registration. Both observers are locals and the manager lives on
    // in the fixture, so they have to be removed before the test returns.
    manager().removeObserver(&automator);
    manager().removeObserver(&other);
}
