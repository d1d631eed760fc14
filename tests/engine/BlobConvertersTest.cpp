// The converters the engine puts into a wire between the two blob datatypes: the bytes arrive
// intact through "WB BlobToBlob2" and through "WB Blob2ToBlob", and an empty blob arrives empty.

#include "TestModules.h"

#include "interfaces/ISharedBlob.h"
#include "interfaces/MpBlob.h"
#include "sdk/Blob2Pin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// What a blob carries, as bytes.
std::string bytesOf(gmpi::ISharedBlob* blob)
{
    const uint8_t* data = nullptr;
    int64_t size = 0;
    if (!blob || blob->read(&data, &size) != 0 || size < 0 || (size > 0 && !data))
        return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

// Takes Blob2 values as a Blob2 input does: reads the block that arrived and lets it go again.
class Blob2Receiver : public RecordingModule
{
public:
    ug_base* Create() override { return new Blob2Receiver(); }
    void HandleEvent(EngineEvent* e) override
    {
        if (e->eventType == UET_EVENT_SETPIN && e->parm2 == static_cast<int32_t>(sizeof(void*)))
        {
            gmpi::ISharedBlob* blob = nullptr;
            std::memcpy(&blob, e->Data(), sizeof(blob));
            arrived.push_back(bytesOf(blob));
            if (blob)
                blob->release();
        }
        RecordingModule::HandleEvent(e);
    }
    std::vector<std::string> arrived;
};

// Payloads in the order they are sent: bytes with a NUL and a 0xFF in them, nothing, other bytes.
const std::vector<std::string> payloads{std::string("\x01\x00\xff"
                                                    "blob",
                                                    7),
                                        std::string(), std::string("a second, longer block of bytes")};

TEST(BlobConverters, BlobBytesArriveIntactOnABlob2Input)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    UPlug* out = source->AddTestPlug(DR_OUT, DT_BLOB);
    auto* receiver = engine.Add<Blob2Receiver>();
    UPlug* in = receiver->AddTestPlug(DR_IN, DT_BLOB2);
    source->Connect(out, in);
    const auto converters = engine.ModulesOfType(L"WB BlobToBlob2");
    ASSERT_EQ(converters.size(), 1u);
    for (ug_base* module : {static_cast<ug_base*>(source), static_cast<ug_base*>(receiver), converters[0]})
        module->Open();

    for (const std::string& bytes : payloads)
    {
        SCOPED_TRACE(bytes.size());
        receiver->arrived.clear();
        out->Value<MpBlob>().setValueRaw(static_cast<int64_t>(bytes.size()), bytes.data());
        source->SendPlugValue(engine.master.sampleClock + 3, out);
        engine.master.RunBlock(64);
        engine.master.RunBlock(64);
        EXPECT_EQ(receiver->arrived, std::vector<std::string>{bytes});
    }
}

TEST(BlobConverters, Blob2BytesArriveIntactOnABlobInput)
{
    EngineFixture engine;
    auto* source = engine.Add<RecordingModule>();
    UPlug* out = source->AddTestPlug(DR_OUT, DT_BLOB2);
    auto* receiver = engine.Add<RecordingModule>();
    UPlug* in = receiver->AddTestPlug(DR_IN, DT_BLOB);
    source->Connect(out, in);
    const auto converters = engine.ModulesOfType(L"WB Blob2ToBlob");
    ASSERT_EQ(converters.size(), 1u);
    for (ug_base* module : {static_cast<ug_base*>(source), static_cast<ug_base*>(receiver), converters[0]})
        module->Open();

    // Each empty form follows bytes, so a value left over from before would show.
    struct Sent
    {
        const char* name;
        bool block; // a block is sent (else a null pointer)
        bool data;  // the block points at the bytes (else at nothing)
        std::string bytes;
    };
    const Sent sent[] = {
        {"bytes", true, true, payloads[0]},       {"an empty block", true, true, ""},
        {"more bytes", true, true, payloads[2]},  {"a block without data", true, false, ""},
        {"bytes again", true, true, payloads[0]}, {"no block", false, false, ""},
    };
    for (const Sent& s : sent)
    {
        SCOPED_TRACE(s.name);
        SharedBlobView view;
        view.setData(s.data ? reinterpret_cast<const uint8_t*>(s.bytes.data()) : nullptr,
                     static_cast<int64_t>(s.bytes.size()));
        gmpi::ISharedBlob* pointer = s.block ? &view : nullptr;
        std::memcpy(out->valuePtr, &pointer, sizeof(pointer));
        receiver->handled.clear();
        source->SendPlugValue(engine.master.sampleClock + 3, out);
        engine.master.RunBlock(64);
        engine.master.RunBlock(64);
        size_t values = 0;
        for (const HandledEvent& e : receiver->handled)
            values += e.type == UET_EVENT_SETPIN && e.pin == in->index ? 1 : 0;
        EXPECT_EQ(values, 1u) << "one value arrives";
        const MpBlob& arrived = in->Value<MpBlob>();
        EXPECT_EQ(std::string(arrived.getData() ? arrived.getData() : "", static_cast<size_t>(arrived.getSize())),
                  s.bytes);
        EXPECT_EQ(view.getRefCount(), 1) << "the converter keeps no reference to the sender's block";
    }
}
} // namespace
