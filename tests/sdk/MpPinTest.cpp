// Control pins take exactly the bytes their value holds; text travels as UTF-16; a Blob2 input
// releases the block it held when the next one arrives.

#include "RecordingHost.h"

#include "sdk/Blob2Pin.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace sdktest;

namespace
{
class PinHolder : public MpBase2
{
public:
    PinHolder()
    {
        initializePin(flag);
        initializePin(number);
        initializePin(text);
        initializePin(blob);
        initializePin(result);
    }
    BoolInPin flag;
    FloatInPin number;
    StringInPin text;
    Blob2InPin blob;
    IntOutPin result;
};
} // namespace

TEST(MpControlPin, ValuesTakeOnlyTheBytesTheyHold)
{
    PinHolder module;
    struct BoolCase
    {
        std::string bytes;
        bool expected;
    };
    // A 4-byte integer counts when it is not 0; any other size takes the first byte.
    for (const BoolCase& c :
         {BoolCase{std::string("\x02\x00\x00\x00", 4), true}, BoolCase{std::string("\x00\x01\x00\x00", 4), true},
          BoolCase{std::string("\x00\x00\x00\x00", 4), false}, BoolCase{"\x01", true},
          BoolCase{std::string("\x00", 1), false}, BoolCase{std::string("\x00\x01", 2), false}})
    {
        module.flag.setValueRaw(static_cast<int32_t>(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(module.flag.getValue(), c.expected);
    }
    module.flag.setValueRaw(1, "\x01");
    module.flag.setValueRaw(0, "\x00");
    EXPECT_TRUE(module.flag.getValue()); // nothing given changes nothing

    // A float takes at most its four bytes, however many arrive.
    const double wide = 123.0;
    const float value = 2.5f;
    char eight[8];
    std::memcpy(eight, &value, 4);
    std::memcpy(eight + 4, &wide, 4);
    module.number.setValueRaw(8, eight);
    EXPECT_EQ(module.number.getValue(), 2.5f);
    module.number.setValueRaw(0, eight);
    module.number.setValueRaw(-4, eight);
    EXPECT_EQ(module.number.getValue(), 2.5f);
}

TEST(MpControlPin, TextArrivesAsUtf16UnitsOutsideTheBasicPlaneToo)
{
    PinHolder module;
    const std::u16string units = u"a\U0001D11Eb"; // a, G clef (two units), b
    module.text.setValueRaw(static_cast<int32_t>(units.size() * 2), units.data());
    EXPECT_EQ(module.text.getValue(), std::wstring(L"a\U0001D11Eb"));
    EXPECT_EQ(module.text.getValueSize(), 8);
    EXPECT_EQ(std::memcmp(module.text.getValueRaw(), units.data(), 8), 0);
    module.text.setValueRaw(3, units.data()); // an odd byte is dropped
    EXPECT_EQ(module.text.getValue(), L"a");
}

TEST(MpControlPin, AnOutputSendsOnlyNewValuesAtItsPosition)
{
    RecordingHost host;
    auto* module = new PinHolder();
    module->setHost(static_cast<gmpi::IMpHost*>(&host));
    module->result.setValue(5, 12);
    module->result.setValue(5, 13);
    module->result.setValue(6);
    ASSERT_EQ(host.values.size(), 2u);
    EXPECT_EQ(host.values[0].position, 12);
    EXPECT_EQ(host.values[0].pin, 4);
    EXPECT_EQ(host.values[0].bytes, std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(host.values[1].position, 0);
    module->release();
}

namespace
{
class CountingBlob : public SharedBlobView
{
};
} // namespace

TEST(Blob2InPin, ANewBlockReleasesThePreviousOne)
{
    PinHolder module;
    CountingBlob first;
    CountingBlob second;
    first.addRef(); // the host adds one reference for the receiver
    gmpi::ISharedBlob* pointer = &first;
    EventList events;
    events.add(0, gmpi::EVENT_PIN_SET, 3, &pointer, 8);
    module.process(4, events.first());
    EXPECT_EQ(module.blob.getValue(), &first);
    EXPECT_EQ(first.getRefCount(), 2);

    second.addRef();
    pointer = &second;
    EventList next;
    next.add(0, gmpi::EVENT_PIN_SET, 3, &pointer, 8);
    module.process(4, next.first());
    EXPECT_EQ(first.getRefCount(), 1);
    EXPECT_EQ(second.getRefCount(), 2);
    EXPECT_EQ(module.blob.getValue(), &second);
}
