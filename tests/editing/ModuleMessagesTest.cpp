// A module object's messages: "setd" values to the engine, the engine's reports to the module (the
// CPU history, inspected-pin texts and samples, module-SDK messages for the GUI), each bounded by
// its payload.

#include "ParameterTestSupport.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "document/CUG2.h"
#include "document/IPlug.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"
#include "support/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace paramtest;

namespace
{
// A GUI pin first, then a float and a text input of the DSP.
Module_Info* messagesType()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXml(R"(<PluginList><Plugin id="Test Module Messages" name="Messages">
  <GUI><Pin name="Gui" datatype="float"/></GUI>
  <Audio>
    <Pin name="Level" datatype="float"/>
    <Pin name="Label" datatype="string"/>
    <Pin name="Choice" datatype="enum" metadata="Low=1,Mid=5,High=9"/>
    <Pin name="Out" datatype="float" direction="out"/>
  </Audio>
</Plugin></PluginList>)");
                   });
    return ModuleRegistry::instance().findModule(L"Test Module Messages");
}

template <class... Words> std::string words(Words... values)
{
    std::string bytes;
    for (int32_t value : {static_cast<int32_t>(values)...})
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

// Delivers one engine message to the module as the application would.
void deliver(CUG* module, const char* id, const std::string& payload)
{
    wbtest::MemoryInputStream stream(payload);
    const int32_t code = std::strlen(id) == 3 ? fourCharCode(id) & ~0xFF : fourCharCode(id);
    module->OnUiMsg(code, stream, static_cast<int32_t>(payload.size()));
    EXPECT_LE(stream.position, payload.size());
}

struct Heard : Notifiable
{
    void OnNotify(Notifier*, int code, void* data) override
    {
        if (code == notify::inspectedPinText)
            texts.push_back(static_cast<InspectedPinText*>(data)->text);
        else if (code == notify::inspectedPinSamples)
            samples.push_back(static_cast<InspectedPinSamples*>(data)->samples);
        else if (code == notify::moduleGuiMessage)
        {
            auto* m = static_cast<ModuleGuiMessage*>(data);
            gui.push_back(std::to_string(m->id) + ":" + std::string(static_cast<const char*>(m->data), m->size));
        }
        else if (code == notify::cpuRecordChanged)
            ++cpu;
    }
    std::vector<std::string> texts;
    std::vector<std::vector<float>> samples;
    std::vector<std::string> gui;
    int cpu = 0;
};
} // namespace

TEST(ModuleMessages, AValueForTheSecondDspPinCarriesIndexOneAndItsText)
{
    ParameterFixture fixture;
    CUG* module = fixture.add(messagesType());
    ASSERT_EQ(module->GetPlug(0)->GetName(), L"Gui");
    fixture.application.queue.bytes.clear();
    fixture.application.queue.published = 0;

    module->GetPlug(2)->SetDefault(L"hello");
    module->GetPlug(0)->SetDefault(L"3"); // a GUI pin: nothing for the engine
    // (The pin announces a new value more than once; each announcement is the same message.)
    const std::vector<Message> sent = messagesOf(fixture.application.queue);
    ASSERT_FALSE(sent.empty());
    for (const Message& m : sent)
    {
        EXPECT_EQ(m.handle, module->GetHandle());
        EXPECT_EQ(m.id, fourCharCode("setd"));
        EXPECT_EQ(m.payload.size(), 18u);
        EXPECT_EQ(m.payload, words(1, 5) + toUtf16Bytes(L"hello"));
    }

    // No engine, no message.
    fixture.application.engineRuns = false;
    module->GetPlug(1)->SetDefault(L"2");
    EXPECT_EQ(messagesOf(fixture.application.queue).size(), sent.size());
}

TEST(ModuleMessages, EngineReportsReachTheModuleWithinTheirPayload)
{
    ParameterFixture fixture;
    CUG* module = fixture.add(messagesType());
    Heard heard;
    fixture.master()->AddListener(&heard);
    module->cpuHistory = std::make_unique<CpuHistory>();

    const float load[2] = {0.5f, 0.25f};
    std::string cpu(reinterpret_cast<const char*>(load), 8);
    deliver(module, "cpu", cpu + words(2) + "\x03\x02");
    EXPECT_EQ(heard.cpu, 1);
    EXPECT_EQ(module->cpuHistory->loadHistory[1], -3.0f);
    EXPECT_EQ(module->cpuHistory->instanceStates[1], 2);
    EXPECT_EQ(module->cpuHistory->instanceStates[2], 0xFF);
    // More than 128 states: 128 kept, the rest read past.
    deliver(module, "cpu", cpu + words(130) + std::string(130, '\x01'));
    EXPECT_EQ(module->cpuHistory->instanceStates[128], 0xFF);
    EXPECT_EQ(module->cpuHistory->position, 2);
    // A negative count or one past the payload: dropped.
    deliver(module, "cpu", cpu + words(-1));
    deliver(module, "cpu", cpu + words(5) + "ab");
    deliver(module, "cpu", std::string(6, '\0'));
    EXPECT_EQ(module->cpuHistory->position, 2);
    // Without a meter the report is read and dropped.
    module->cpuHistory.reset();
    deliver(module, "cpu", cpu + words(1) + "\x03");

    deliver(module, "hvsv", words(4) + "2.50");
    deliver(module, "hvsv", words(9) + "short");
    deliver(module, "hvsv", words(-3));
    module->SetInspectedPin(3); // the enumerated input
    heard.texts.clear();
    deliver(module, "hvse", words(5));
    deliver(module, "hvse", words(7)); // no item has it
    deliver(module, "hvse", "ab");
    module->SetInspectedPin(-1);
    deliver(module, "hvse", words(-12));
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"Mid", "", "-12"}));

    const float wave[3] = {0.1f, -0.2f, 0.3f};
    deliver(module, "hvsw", words(3) + std::string(reinterpret_cast<const char*>(wave), 12));
    deliver(module, "hvsw", words(4) + std::string(reinterpret_cast<const char*>(wave), 12));
    deliver(module, "hvsw", words(0x40000001));
    ASSERT_EQ(heard.samples.size(), 1u);
    EXPECT_EQ(heard.samples[0], (std::vector<float>{0.1f, -0.2f, 0.3f}));

    // "sdk" is the module-SDK object's message for its GUI.
    deliver(module, "sdk", words(7, 3) + "abc");
    deliver(module, "sdk", words(7, -1));
    deliver(module, "sdk", words(7, 4) + "abc");
    deliver(module, "sdk", words(7));
    EXPECT_EQ(heard.gui, std::vector<std::string>{"7:abc"});
    fixture.master()->RemoveListener(&heard);
}
