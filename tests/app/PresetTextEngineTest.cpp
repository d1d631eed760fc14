// The editor's preset text is one the engine reads: a program's preset written by the document's
// patch manager, applied to the engine-side twin made from the same document's engine description.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "core/HandleRegistry.h"
#include "core/ParameterFieldType.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/WirebenchDoc.h"
#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using namespace apptest;

TEST(PresetTextEngine, TheEngineReadsTheEditorsPresetText)
{
    AppFolders folders;
    WirebenchApp application;
    application.dialogsToConsole = true;
    application.NewDocument();
    ASSERT_TRUE(application.GetDocument()->NewDocument());
    CContainer* master = application.GetDocument()->GetMasterContainer();
    // Keeps whatever adding the module prints out of the test's output; the captured text is
    // thrown away.
    testing::internal::CaptureStdout();
    CUG* slider = master->AddModule(256, L"Slider", -1, {100, 100});
    testing::internal::GetCapturedStdout();
    ASSERT_NE(slider, nullptr);
    IPatchParameter* parameter = slider->GetModuleParameter();
    ASSERT_NE(parameter, nullptr);
    const float value = 2.5f;
    // The 4 is the size of the float in bytes, as the field is passed as raw memory.
    parameter->setField(FT_VALUE, &value, 4, 0, -1);

    IPatchManager* manager = master->GetPatchManager();
    const std::string text = manager->GetPresetXml(0x1234, -1);
    // The parameter is named by its handle, the key that the engine side looks it up by as well.
    const std::string expected = "<Param id=\"" + std::to_string(parameter->getHandle()) + "\" val=\"2.5\" />";
    ASSERT_NE(text.find(expected), std::string::npos) << text;

    TiXmlElement description("Container");
    // Writes a PatchManager element under the description, which is the element the twin is built
    // from.
    manager->ExportDspXml(&description, 0);
    auto twin = DspPatchManager::CreateFromXml(nullptr, description.FirstChildElement("PatchManager"), {});
    // The cast gives null both for an unknown handle and for a parameter of another type, so the
    // check below covers the two cases.
    auto* floatTwin = dynamic_cast<DspParameterFloat*>(twin->FindParameterByHandle(parameter->getHandle()));
    ASSERT_NE(floatTwin, nullptr);
    EXPECT_EQ(floatTwin->GetValue(0), 2.5f); // the description carries the value too: start elsewhere
    twin->SetPresetFromXml("<Preset><Param id=\"" + std::to_string(parameter->getHandle()) + "\" val=\"1\"/></Preset>",
                           true);
    // Must hold before the real text is applied: with the twin at 1, the final 2.5 can come from
    // nothing but the editor's preset.
    ASSERT_EQ(floatTwin->GetValue(0), 1.0f);
    twin->SetPresetFromXml(text, true);
    EXPECT_EQ(floatTwin->GetValue(0), 2.5f);
}
