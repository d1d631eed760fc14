// The container's default setter: one output per unconnected input, carrying the input's default
// and sent once at the start; voice copies carry the same values and send them too.

#include "modules/controls/ug_default_setter.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wbtest;

namespace
{
TEST(DefaultSetter, UnconnectedInputsGetTheirDefaultsAtTheFirstSample)
{
    SignalRig rig;
    ug_base* vca = rig.Add(L"VCA"); // "Signal" 0 V, "Volume" 8 V, "Response Curve" 1
    UPlug* out = vca->GetPlug(2);
    rig.Watch(out);
    rig.Start();

    auto* setter = dynamic_cast<ug_default_setter*>(rig.container->defaultSetter);
    ASSERT_NE(setter, nullptr);
    EXPECT_TRUE(setter->flags & UGF_DEFAULT_SETTER);
    ASSERT_EQ(setter->plugs.size(), 3u);
    for (int32_t i : {0, 1, 3})
    {
        UPlug* input = vca->GetPlug(i);
        ASSERT_EQ(input->connections.size(), 1u) << i;
        EXPECT_EQ(input->connections[0]->owner, setter);
        EXPECT_FALSE(input->InUse()) << "an input fed by the default setter counts as unconnected";
    }
    EXPECT_EQ(vca->GetPlug(1)->GetSamplePtr()[0], 0.8f);

    rig.Run(64);
    // The list value reached the input as an event at the start.
    EXPECT_EQ(vca->GetPlug(3)->Value<int16_t>(), 1);
    for (UPlug* plug : setter->plugs)
        EXPECT_FALSE(plug->flags & PF_VALUE_CHANGED) << "sent once";
    EXPECT_TRUE(setter->sleeping);
    // Signal 0 V: the output is known to be silent and reported once.
    ASSERT_EQ(rig.probe->events.size(), 1u);
    EXPECT_EQ(rig.probe->events[0].time, 0);
}

TEST(DefaultSetter, AVoiceCopyCarriesTheValuesAndSendsThem)
{
    SignalRig rig;
    ug_base* vca = rig.Add(L"VCA");
    vca->ApplyPinDefaults();
    ug_base* setter = rig.container->defaultSetter;
    ASSERT_NE(setter, nullptr);

    std::unique_ptr<ug_base> copy(setter->Clone());
    ASSERT_EQ(copy->plugs.size(), setter->plugs.size());
    for (size_t i = 0; i < copy->plugs.size(); ++i)
    {
        UPlug* from = setter->plugs[i];
        UPlug* to = copy->plugs[i];
        EXPECT_TRUE(to->flags & PF_VALUE_CHANGED) << i;
        if (to->datatype == DT_FSAMPLE)
            EXPECT_EQ(rig.master.GetConstantOutputValue(to), rig.master.GetConstantOutputValue(from));
        else
            EXPECT_EQ(to->Value<int16_t>(), from->Value<int16_t>());
    }
    EXPECT_EQ(rig.master.GetConstantOutputValue(copy->plugs[1]), 0.8f);
    for (UPlug* plug : copy->plugs)
        rig.master.constantOutputs.erase(plug);
}
} // namespace
