// "WB Blob2 Test" in its host: pins by position although described as 1, 3 and 99999; a trigger
// sends the counter in a view nobody holds, and with both views held it only counts.

#include "engine/EngineEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "modules/diagnostic/Blob2Test.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// Keeps every blob it receives (and the reference that came with it).
class HoldingReceiver : public ug_base
{
public:
    ug_base* Create() override { return new HoldingReceiver(); }
    void HandleEvent(EngineEvent* e) override
    {
        // Only set-pin events with a parm2 of 8 pass, the size of the pointer copied below on a
        // 64-bit build.
        if (e->eventType != UET_EVENT_SETPIN || e->parm2 != 8)
            return;
        gmpi::ISharedBlob* blob = nullptr;
        std::memcpy(&blob, e->Data(), sizeof blob);
        // No release follows, so the view stays in use until a test releases it by hand.
        held.push_back(blob);
    }
    // Reads each view as it is now, not as it was on arrival. Once a view is reused, its older
    // entry in held shows the new text too.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (gmpi::ISharedBlob* blob : held)
        {
            const uint8_t* data = nullptr;
            int64_t size = 0;
            blob->read(&data, &size);
            texts.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        }
        return texts;
    }
    std::vector<gmpi::ISharedBlob*> held;
};

// Wires plug 2 of the module to a receiver in a fake host. If the type or its module can't be had,
// the constructor stops early and Object() gives null, so tests assert on that first.
struct Blob2Rig
{
    Blob2Rig()
    {
        Module_Info* type = ModuleRegistry::instance().findModule(L"WB Blob2 Test");
        module.reset(type ? type->createDspModule() : nullptr);
        if (!module)
            return;
        module->audioMaster = &master;
        master.RegisterDynamicModule(module.get());
        module->SetupDynamic();
        receiver.audioMaster = &master;
        master.RegisterDynamicModule(&receiver);
        auto* in = new UPlug(&receiver, DR_IN, DT_BLOB2);
        receiver.AddPlug(in);
        if (UPlug* out = module->GetPlug(2))
            module->Connect(out, in);
        module->Open();
        receiver.Open();
        master.RunBlock(64);
    }
    // Members are destroyed in reverse order, the receiver before the module, so the wires between
    // them are cut while both still exist.
    ~Blob2Rig()
    {
        if (module)
            for (UPlug* plug : module->plugs)
                plug->DisconnectAll();
    }
    Blob2Test* Object() const
    {
        auto* host = dynamic_cast<ug_plugin3Base*>(module.get());
        return host ? dynamic_cast<Blob2Test*>(host->GetPlugin()) : nullptr;
    }
    // Sends 1 and then 0, a block apart, so the pin is low again before the next call. One call
    // counts once: three calls take the counter from 1234 to 1237.
    void Trigger()
    {
        for (const uint8_t value : {1, 0})
        {
            module->AddPinEvent(master.sampleClock + 1, 0, DT_BOOL, &value, 1);
            master.RunBlock(64);
        }
    }

    FakeAudioMaster master;
    std::unique_ptr<ug_base> module;
    HoldingReceiver receiver;
};
} // namespace

TEST(Blob2TestModule, ItsPinsArePlugsZeroToTwoInDescriptionOrder)
{
    Blob2Rig rig;
    ASSERT_NE(rig.Object(), nullptr);
    ASSERT_EQ(rig.module->plugs.size(), 3u);
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, DT_BOOL}, {3, DT_BLOB2}, {99999, DT_BLOB2}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rig.module->plugs[i]->pinId, expected[i].first);
        EXPECT_EQ(rig.module->plugs[i]->datatype, expected[i].second);
    }
    EXPECT_EQ(rig.module->plugs[2]->direction, DR_OUT);
}

TEST(Blob2TestModule, WithBothViewsHeldATriggerOnlyCounts)
{
    Blob2Rig rig;
    ASSERT_NE(rig.Object(), nullptr);
    for (int i = 0; i < 3; ++i)
        rig.Trigger();
    // The first two triggers use up both views. The third finds none free, so it sends nothing,
    // yet still counts.
    EXPECT_EQ(rig.receiver.Texts(), (std::vector<std::string>{"1234", "1235"}));
    EXPECT_NE(rig.receiver.held[0], rig.receiver.held[1]);
    EXPECT_EQ(rig.Object()->counter(), 1237);

    // Once the receiver lets one go, that view is used again.
    rig.receiver.held[0]->release();
    // The fourth trigger sends 1237, the count before it, so the text 1236 is never seen.
    rig.Trigger();
    ASSERT_EQ(rig.receiver.held.size(), 3u);
    EXPECT_EQ(rig.receiver.held[2], rig.receiver.held[0]);
    EXPECT_EQ(rig.receiver.Texts()[2], "1237");
}

TEST(Blob2TestModule, ABlobOnItsInputIsPassedOnUnchanged)
{
    Blob2Rig rig;
    ASSERT_NE(rig.Object(), nullptr);
    SharedBlobView outside;
    gmpi::ISharedBlob* pointer = &outside;
    // The event's data is the pointer itself, hence the address of the pointer. Plug 1 is the pin
    // described as 3.
    rig.module->AddPinEvent(rig.master.sampleClock + 3, 1, DT_BLOB2, &pointer, sizeof pointer);
    rig.master.RunBlock(64);
    // Exactly one blob arrives, so neither start-up nor this input makes the module send its
    // counter.
    ASSERT_EQ(rig.receiver.held.size(), 1u);
    EXPECT_EQ(rig.receiver.held[0], &outside);
    EXPECT_EQ(outside.getRefCount(), 3); // its own, the module's input and the receiver's
}
