// Copies of a voice's modules are wired as the originals are, in an order that depends only on the
// voice, so that inputs fed by several copies sum them in the same order on every run.

#include "TestModules.h"

#include "engine/Voice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace wbtest;

TEST(VoiceCloning, CopiesAreWiredInTheVoicesOrderNotByAddress)
{
    EngineFixture engine;
    auto* first = new RecordingModule();
    auto* second = new RecordingModule();
    // The source listed first lies higher in memory: an order by address would swap the two.
    if (std::less<RecordingModule*>()(first, second))
        std::swap(first, second);
    auto* target = new RecordingModule();

    Voice prototype(engine.container.get(), 1);
    for (RecordingModule* module : {first, second, target})
    {
        module->audioMaster = &engine.master;
        module->flags |= UGF_POLYPHONIC;
        prototype.AddModule(module);
    }
    // A MIDI input takes any number of wires, with no adder in between.
    UPlug* in = target->AddTestPlug(DR_IN, DT_MIDI);
    first->Connect(first->AddTestPlug(DR_OUT, DT_MIDI), in);
    second->Connect(second->AddTestPlug(DR_OUT, DT_MIDI), in);
    ASSERT_EQ(prototype.modules, (std::vector<ug_base*>{first, second, target}));

    // Copies stay alive together, as a container's voices do: each knows the next clone.
    std::vector<std::unique_ptr<Voice>> copies;
    for (int32_t index : {2, 3})
    {
        SCOPED_TRACE(index);
        auto& copy = *copies.emplace_back(std::make_unique<Voice>(engine.container.get(), index));
        copy.CloneModulesFrom(&prototype);
        ASSERT_EQ(copy.modules.size(), 3u);
        ug_base* firstCopy = copy.modules[0];
        ug_base* secondCopy = copy.modules[1];
        ug_base* targetCopy = copy.modules[2];
        EXPECT_EQ(targetCopy->plugs[0]->connections, (std::vector<UPlug*>{firstCopy->plugs[0], secondCopy->plugs[0]}));
    }
}
