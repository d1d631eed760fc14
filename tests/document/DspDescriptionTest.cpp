// The description the engine is built from, as the document writes it.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/DspDescription.h"
#include "document/IPlug.h"
#include "document/SerialisationContext.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>

using namespace doctest;

namespace
{
// Two audio inputs with defaults, one audio output.
Module_Info* mixerType()
{
    // With no GUI pins, pin numbers and DSP indexes agree here: A is 0, B is 1, Out is 2.
    return testType(L"Test Dsp Mixer", 0x100, {},
                    {{L"A", 0, 5, 0, L"", L"1"}, {L"B", 0, 5, 0, L"", L"2"}, {L"Out", 1, 5}});
}

// A GUI pin first, then one audio output: its DSP index is 0 although it is pin 1.
Module_Info* guiFirstType()
{
    return testType(L"Test Gui First", 0x100, {{L"Label", 0, 1}}, {{L"Out", 1, 5}});
}

std::string print(const TiXmlNode* node)
{
    TiXmlPrinter printer;
    // Stream printing leaves out line breaks and indentation, which lets the tests compare whole
    // elements as exact strings.
    printer.SetStreamPrinting();
    node->Accept(&printer);
    return printer.CStr();
}

// Handles are given at run time, so expected text is put together from the live objects.
std::string h(const CDocOb* object)
{
    return std::to_string(object->GetHandle());
}

// The master container's "Module" element of the engine build.
struct Written
{
    // The description is written once, here; changes a test makes to the document afterwards do
    // not show in it.
    explicit Written(CContainer& master) : document(writeEngineDspDescription(master)) {}
    const TiXmlElement* Top() const
    {
        return document->FirstChildElement("Document")->FirstChildElement("DSP")->FirstChildElement("Module");
    }
    std::string ModulesText() const { return print(Top()->FirstChildElement("Modules")); }
    std::string LinesText() const { return print(Top()->FirstChildElement("Lines")); }
    std::unique_ptr<TiXmlDocument> document;
};
} // namespace

TEST(DspDescription, EnvelopeHoldsTheMasterContainerAndTheFlagsWordIsClearedAfterwards)
{
    DocumentFixture fx;
    // A value other than 0, so that the check below can tell that writing cleared the word.
    doccontext::exportFlags = 0x4000;
    Written written(*fx.master());
    EXPECT_EQ(doccontext::exportFlags, 0);
    const std::string text = print(written.document.get());
    // Searching backwards from position 0 matches only at the very start, so this tests a prefix
    // and leaves the rest of the container's element open.
    EXPECT_EQ(
        text.rfind("<?xml version=\"1.0\" ?><Document><DSP><Module Id=\"" + h(fx.master()) + "\" Type=\"Container\">",
                   0),
        0u)
        << text;
}

TEST(DspDescription, PinsWriteTheirValuesAndDspIndexesOnlyWhereNeeded)
{
    DocumentFixture fx;
    CUG* source = fx.add(guiFirstType());
    CUG* mixer = fx.add(mixerType());
    // Differs from the type's default of 2, so the text shows whether the pin's own value is
    // written.
    mixer->GetPlug(1)->SetDefault(L"3.5");
    fx.connect(source, 1, mixer, 0);
    Written written(*fx.master());

    // A new module goes to the front of the child list, and modules are written from the last
    // child to the first. The connected input writes nothing, the unconnected second input its
    // value with its DSP index; an output nothing at all.
    EXPECT_EQ(written.ModulesText(), "<Modules><Module Id=\"" + h(source) +
                                         "\" Type=\"Test Gui First\" /><Module Id=\"" + h(mixer) +
                                         "\" Type=\"Test Dsp Mixer\"><Plugs><Plug Default=\"3.5\" Idx=\"1\" />"
                                         "</Plugs></Module></Modules>");
    // The wire leaves pin 1 of the source, which is DSP index 0, and enters DSP index 0 of the
    // mixer. An index of 0 is left out, so neither FromPin nor ToPin appears.
    EXPECT_EQ(written.LinesText(), "<Lines><Line From=\"" + h(source) + "\" To=\"" + h(mixer) + "\" /></Lines>");
}

TEST(DspDescription, AnUnconnectedFirstInputWritesItsDefaultWithoutIndex)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    Written written(*fx.master());
    // The value 1 is the type's default, as nothing set the pin.
    EXPECT_EQ(written.ModulesText(), "<Modules><Module Id=\"" + h(module) +
                                         "\" Type=\"Test Float\"><Plugs><Plug Default=\"1\" /></Plugs></Module>"
                                         "</Modules>");
}

TEST(DspDescription, WiresNameSourceAndDestinationDspPinsInChildOrder)
{
    DocumentFixture fx;
    CUG* a = fx.add(mixerType());
    CUG* b = fx.add(mixerType());
    fx.connect(b, 2, a, 1);
    fx.connect(a, 2, b, 0);
    Written written(*fx.master());
    // b, added last, is first in the child list, so its wire comes first.
    ASSERT_EQ(fx.master()->GetChildren().front(), b);
    // The second wire enters pin 0 of b and so has no ToPin, while both leave from pin 2 and name
    // it.
    EXPECT_EQ(written.LinesText(), "<Lines><Line FromPin=\"2\" From=\"" + h(b) + "\" ToPin=\"1\" To=\"" + h(a) +
                                       "\" /><Line FromPin=\"2\" From=\"" + h(a) + "\" To=\"" + h(b) + "\" /></Lines>");
}

TEST(DspDescription, MutedModulesAndEverythingInMutedContainersAreLeftOutWithTheirWires)
{
    DocumentFixture fx;
    CUG* a = fx.add(mixerType());
    CUG* muted = fx.add(mixerType());
    CContainer* inner = fx.addContainer();
    CUG* insideMuted = fx.add(mixerType(), inner);
    // One wire in each direction, so the muted module is tested both as destination and as source.
    fx.connect(a, 2, muted, 0);
    fx.connect(muted, 2, a, 0);
    muted->SetMuted(true);
    inner->SetMuted(true);
    Written written(*fx.master());
    const std::string modules = written.ModulesText();
    EXPECT_EQ(modules.find("Id=\"" + h(muted) + "\""), std::string::npos) << modules;
    EXPECT_EQ(modules.find("Id=\"" + h(inner) + "\""), std::string::npos) << modules;
    // This module is not muted itself; it goes because its container is.
    EXPECT_EQ(modules.find("Id=\"" + h(insideMuted) + "\""), std::string::npos) << modules;
    EXPECT_NE(modules.find("Id=\"" + h(a) + "\""), std::string::npos) << modules;
    // The element is still written when no wire is left.
    EXPECT_EQ(written.LinesText(), "<Lines />");
}

TEST(DspDescription, PluginExportLeavesOutModulesMarkedDontExportAndTheWiresToThem)
{
    DocumentFixture fx;
    CContainer* plugin = fx.addContainer();
    CUG* kept = fx.add(mixerType(), plugin);
    CUG* excluded = fx.add(mixerType(), plugin);
    excluded->excludeFromVst = true;
    fx.connect(kept, 2, excluded, 0);
    fx.connect(excluded, 2, kept, 0);

    // ExportDspXml is called directly here, so the test both sets and clears the word. It is
    // global and would otherwise reach later tests.
    doccontext::exportFlags = 0x4000;
    TiXmlDocument document;
    auto* dsp = new TiXmlElement("DSP");
    // The TinyXML document takes ownership of the element, so no delete follows.
    document.LinkEndChild(dsp);
    fx.master()->ExportDspXml(dsp, dspmode::exportedPlugin);
    doccontext::exportFlags = 0;

    const std::string text = print(&document);
    EXPECT_NE(text.find("Id=\"" + h(plugin) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Id=\"" + h(kept) + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Id=\"" + h(excluded) + "\""), std::string::npos) << text;
    // The bare handle is searched for, without the Id attribute, because a wire would name the
    // module in From or To.
    EXPECT_EQ(text.find(h(excluded)), std::string::npos) << "a wire still names the excluded module: " << text;
}

TEST(DspDescription, ContainerWithAPolyphonySourceKeepsItselfAndIsPolyphonic)
{
    DocumentFixture fx;
    CContainer* voices = fx.addContainer();
    fx.add(testType(L"Test Poly Source", 0x100 | 0x20 | 0x40, {}, {{L"Out", 1, 5}}), voices);
    // The control: without a polyphony source inside, the container gets neither extra attribute.
    CContainer* plain = fx.addContainer();
    fx.add(mixerType(), plain);
    Written written(*fx.master());

    const std::string modules = written.ModulesText();
    EXPECT_NE(modules.find("<Module Id=\"" + h(voices) + "\" Type=\"Container\" ExpandInline=\"0\" Polyphonic=\"1\">"),
              std::string::npos)
        << modules;
    EXPECT_NE(modules.find("<Module Id=\"" + h(plain) + "\" Type=\"Container\">"), std::string::npos) << modules;
}

TEST(DspDescription, WritingMarksSdkTypesInUse)
{
    DocumentFixture fx;
    Module_Info* sdk = testType(L"Test Sdk Dsp", 0x100, {}, {{L"Out", 1, 5}}, true);
    fx.add(sdk);
    // The record is shared by the whole process and may have been marked earlier. Clearing it
    // after the module is added leaves the write as the step that has to set it.
    sdk->inUse = false;
    Written written(*fx.master());
    EXPECT_TRUE(sdk->inUse);
}
