// "VoiceSplitter": each voice's copy writes to the output of its own voice.

#include "modules/voice/ug_voice_splitter.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <array>

using namespace wbtest;

// Runs one block of 0.75 through a fresh VoiceSplitter for each voice number and checks which of
// three output buffers received it. The outputs are added by hand after SetupDynamic, and buffers
// and voice number are set before Open and ProcessBlock use them.
TEST(VoiceSplitter, EachVoiceWritesItsOwnOutput)
{
    struct Case
    {
        int32_t voice;
        int32_t output; // 0: none
    };
    // Voices 0 and 1 share the first output. Voice 4 has no output among the three, so it must
    // write nowhere.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 0}})
    {
        FakeAudioMaster master;
        ug_container container;
        container.audioMaster = &master;
        Module_Info* type = ModuleRegistry::instance().findModule(L"VoiceSplitter");
        ug_base* splitter = type ? type->createDspModule() : nullptr;
        ASSERT_NE(dynamic_cast<ug_voice_splitter*>(splitter), nullptr);
        container.AddUG(splitter);
        splitter->SetupDynamic();
        ASSERT_EQ(splitter->plugs.size(), 1u); // the outputs are added per wire
        std::array<float, 64> in{};
        in.fill(0.75f);
        // Zeroed buffers make an untouched output recognisable, because the input is 0.75
        // throughout.
        std::array<std::array<float, 64>, 3> outs{};
        splitter->plugs[0]->storage.buffer = in.data();
        for (auto& out : outs)
        {
            auto* plug = new UPlug(splitter, DR_OUT, DT_FSAMPLE);
            splitter->AddPlug(plug);
            plug->storage.buffer = out.data();
        }
        splitter->voiceNumber = c.voice;
        splitter->Open();
        splitter->ProcessBlock(0, 64);
        for (int32_t k = 1; k <= 3; ++k)
            EXPECT_EQ(outs[k - 1][10], k == c.output ? 0.75f : 0.0f) << "voice " << c.voice << ", output " << k;
    }
}
