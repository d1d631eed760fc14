// Patch cables of the front panel become feedback delays between their two pins; records that do
// not name two pins of two modules in one voice container are skipped.

#include "PatchManagerFixture.h"

#include "core/CableList.h"

#include <gtest/gtest.h>

using namespace wbtest;

TEST(PatchCableDelays, OnlyCablesBetweenTwoExistingPinsGetADelay)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="28" Handle="5" HostControl="49"/>)"));
    auto* from = f.engine.Add<RecordingModule>();
    auto* to = f.engine.Add<RecordingModule>();
    UPlug* out = from->AddTestPlug(DR_OUT, DT_FLOAT);
    UPlug* in = to->AddTestPlug(DR_IN, DT_FLOAT);

    const std::vector<CableListXml::Cable> cables = {
        {from->handle, to->handle, 0, 0, 0},  // a real cable
        {from->handle, to->handle, -1, 0, 0}, // no "fp"
        {from->handle, to->handle, 0, -1, 0}, // no "tp"
        {from->handle, to->handle, 7, 0, 0},  // no such pin
        {9999, to->handle, 0, 0, 0},          // no such module
    };
    const std::string text = CableListXml::serialise(cables);
    dsp_patch_parameter_base* parameter = f.manager->FindHostControlParameter(49, -1);
    ASSERT_NE(parameter, nullptr);
    ASSERT_TRUE(parameter->SetValueRawAt(text.data(), static_cast<int32_t>(text.size()), 0, 0));

    f.engine.container->InsertPatchCableDelays();

    // One pair: its in-half takes the cable's source, its out-half feeds the cable's destination.
    const auto halves = f.engine.ModulesOfType(L"WB Feedback Delay - Float");
    ASSERT_EQ(halves.size(), 2u);
    ASSERT_EQ(out->connections.size(), 1u);
    EXPECT_EQ(out->connections[0], halves[0]->GetPlug(0));
    ASSERT_EQ(in->connections.size(), 1u);
    EXPECT_EQ(in->connections[0], halves[1]->GetPlug(1));
}

TEST(PatchCableDelays, TextThatDoesNotParseGivesNoCables)
{
    PatchManagerFixture f(patchManagerXml(R"(<Parameter DataType="28" Handle="5" HostControl="49"/>)"));
    f.engine.Add<RecordingModule>();
    const std::string text = "<Cables><Cable fm=";
    dsp_patch_parameter_base* parameter = f.manager->FindHostControlParameter(49, -1);
    ASSERT_NE(parameter, nullptr);
    parameter->SetValueRawAt(text.data(), static_cast<int32_t>(text.size()), 0, 0);
    const size_t before = f.engine.container->front()->modules.size();
    f.engine.container->InsertPatchCableDelays();
    EXPECT_EQ(f.engine.container->front()->modules.size(), before);
}
