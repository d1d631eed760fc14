// The parameter setter in a built engine: a container's patch manager sends its parameters' values
// through the setter's outputs into the module inputs linked to them, from the first sample on.

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

using namespace wbtest;

namespace
{
constexpr int32_t sliderSignalOut = 6;

struct BuiltPatch
{
    explicit BuiltPatch(const std::string& xml)
    {
        description.Parse(xml.c_str());
        EXPECT_FALSE(description.Error()) << description.ErrorDesc();
        master.SetHostBlockSize(64);
        ok = master.TryBuildDsp(&description, {}).ok;
    }
    ug_base* Module(int32_t handle) { return dynamic_cast<ug_base*>(master.FindModule(handle)); }

    TiXmlDocument description;
    FakeAudioMaster master{64, 44100.0f};
    bool ok = false;
};

// Two sliders, each with its own float parameter (persistence type 22).
std::string twoSliders(const char* firstValue, const char* secondValue)
{
    return std::string(R"(<Document><DSP><Container Id="1">
  <PatchManager><Parameters>
    <Parameter DataType="22" Handle="7" Module="5" ModuleParamId="0"><patch-list><s>)") +
           firstValue + R"(</s></patch-list></Parameter>
    <Parameter DataType="22" Handle="8" Module="6" ModuleParamId="0"><patch-list><s>)" +
           secondValue + R"(</s></patch-list></Parameter>
  </Parameters></PatchManager>
  <Modules><Module Type="Slider" Id="5"/><Module Type="Slider" Id="6"/></Modules>
</Container></DSP></Document>)";
}

TEST(ParameterSetterInAnEngine, SlidersOutputTheirParametersFromTheFirstSample)
{
    BuiltPatch patch(twoSliders("5", "-3"));
    ASSERT_TRUE(patch.ok);
    patch.master.Resume();
    patch.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0);

    struct Case
    {
        int32_t handle;
        float level;
    };
    for (const Case& c : {Case{5, 0.5f}, Case{6, -0.3f}})
    {
        SCOPED_TRACE(c.handle);
        ug_base* slider = patch.Module(c.handle);
        ASSERT_NE(slider, nullptr);
        const float* out = slider->GetPlug(sliderSignalOut)->GetSamplePtr();
        ASSERT_NE(out, nullptr);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], c.level) << i;
    }
}

// Each parameter-linked input gets an output of its own on the container's setter, joined to the
// parameter: the two sliders' inputs are fed by two different setter outputs.
TEST(ParameterSetterInAnEngine, EachLinkedInputHasItsOwnSetterOutput)
{
    BuiltPatch patch(twoSliders("1", "2"));
    ASSERT_TRUE(patch.ok);
    auto* first = patch.Module(5);
    auto* second = patch.Module(6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    auto setterFeeding = [](ug_base* module) -> UPlug*
    {
        for (UPlug* plug : module->plugs)
            if (plug->direction == DR_IN && !plug->connections.empty() &&
                dynamic_cast<ug_patch_param_setter*>(plug->connections.front()->owner))
                return plug->connections.front();
        return nullptr;
    };
    UPlug* a = setterFeeding(first);
    UPlug* b = setterFeeding(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->owner, b->owner);
    EXPECT_NE(a, b);
    // plug index equals position, as the events the setter sends assume
    for (UPlug* output : {a, b})
        EXPECT_EQ(output->owner->plugs.at(output->index), output);
}
} // namespace
