// The parameter setter in a built engine: a container's patch manager sends its parameters' values
// through the setter's outputs into the module inputs linked to them, from the first sample on.

#include "BuiltPatch.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"

#include <gtest/gtest.h>

#include <string>

using namespace wbtest;

namespace
{
constexpr int32_t sliderSignalOut = 6;

// Two sliders, each with its own float parameter (persistence type 22).
BuiltPatch twoSliders(const char* firstValue, const char* secondValue)
{
    return BuiltPatch(moduleElement("Slider", 5) + moduleElement("Slider", 6), "",
                      std::string(R"(
  <PatchManager><Parameters>
    <Parameter DataType="22" Handle="7" Module="5" ModuleParamId="0"><patch-list><s>)") +
                          firstValue + R"(</s></patch-list></Parameter>
    <Parameter DataType="22" Handle="8" Module="6" ModuleParamId="0"><patch-list><s>)" +
                          secondValue + R"(</s></patch-list></Parameter>
  </Parameters></PatchManager>)");
}

TEST(ParameterSetterInAnEngine, SlidersOutputTheirParametersFromTheFirstSample)
{
    BuiltPatch patch = twoSliders("5", "-3");
    ASSERT_TRUE(patch.ok);
    auto out = patch.Render(64, {{5, sliderSignalOut}, {6, sliderSignalOut}});

    struct Case
    {
        int32_t handle;
        float level;
    };
    for (const Case& c : {Case{5, 0.5f}, Case{6, -0.3f}})
    {
        SCOPED_TRACE(c.handle);
        const auto& samples = out[{c.handle, sliderSignalOut}];
        ASSERT_EQ(samples.size(), 64u);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], c.level) << i;
    }
}

// Each parameter-linked input gets an output of its own on the container's setter, joined to the
// parameter: the two sliders' inputs are fed by two different setter outputs.
TEST(ParameterSetterInAnEngine, EachLinkedInputHasItsOwnSetterOutput)
{
    BuiltPatch patch = twoSliders("1", "2");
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
