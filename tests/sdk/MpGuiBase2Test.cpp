// The GUI side of the SDK: the host stores values without a reaction and then notifies; each pin
// kind decides what counts as a change; values the GUI sets itself go to the host.

#include "sdk/MpGuiBase2.h"
#include "interfaces/MpInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A GUI with a reaction on two of its pins, each logging its name and the voice it was called
// with, so a test can tell both whether and for which voice a reaction ran.
class Meter final : public MpGuiBase2
{
public:
    Meter()
    {
        initializePin(0, count, &Meter::onCount);
        initializePin(1, flag, &Meter::onFlag);
        // Registered without a reaction, so notifying this pin succeeds and logs nothing.
        initializePin(2, name);
        initializePin(2, spare); // a taken id keeps its first pin
    }
    // The tests keep a Meter on the stack, so the count is only recorded and reaching zero deletes
    // nothing. It starts at 1 for the test's own hold.
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    void onCount(int32_t voice) { reactions.push_back("count " + std::to_string(voice)); }
    void onFlag(int32_t voice) { reactions.push_back("flag " + std::to_string(voice)); }

    MpGuiPin<int32_t> count;
    MpGuiPin<bool> flag;
    StringGuiPin name;
    MpGuiPin<float> spare;
    int32_t references = 1;
    std::vector<std::string> reactions;
};

struct Transmitted
{
    int32_t pin;
    std::string bytes;
    int32_t voice;
};

// A host with two interface faces on one object and one shared reference count. It records what
// the GUI transmits, and answers -1 to the calls these tests do not need.
class GuiHost final : public gmpi::IMpUserInterfaceHost2, public gmpi::IMpUserInterfaceHost
{
public:
    explicit GuiHost(bool offersPins = true) : offersPins_(offersPins) {}
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        // With offersPins_ false this id falls through to -2, while the other face is still
        // answered; that is how a host lacking the pin interface is imitated.
        if (iid == gmpi::iid::IMpUserInterfaceHost2 && offersPins_)
            *out = static_cast<gmpi::IMpUserInterfaceHost2*>(this);
        else if (iid == gmpi::iid::IMpUserInterfaceHost)
            *out = static_cast<gmpi::IMpUserInterfaceHost*>(this);
        else
            return -2;
        ++references;
        return 0;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override
    {
        // The bytes are copied with their explicit size, so zero bytes inside a value are kept and
        // can be compared after the call.
        sent.push_back({pinId, std::string(static_cast<const char*>(data), size), voice});
        return 0;
    }
    int32_t createPinIterator(gmpi::IMpPinIterator**) override { return -1; }
    int32_t getHandle(int32_t*) override { return -1; }
    int32_t sendMessageToAudio(int32_t, int32_t, const void*) override { return -1; }
    int32_t clearResourceUris() override { return -1; }
    int32_t registerResourceUri(const char*, const char*, gmpi::IString*) override { return -1; }
    int32_t openUri(const char*, gmpi::IProtectedFile2**) override { return -1; }
    int32_t findResourceUri(const char*, const char*, gmpi::IString*) override { return -1; }
    int32_t reservedOperation11() override { return -1; }
    int32_t reservedOperation5() override { return -1; }
    int32_t getHostId(int32_t, char16_t*) override { return -1; }
    int32_t getHostVersion(int32_t*) override { return -1; }
    int32_t resolveFilename(const char16_t*, int32_t, char16_t*) override { return -1; }
    int32_t getPinCount(int32_t*) override { return -1; }
    int32_t lastOperation(int32_t, void**) override { return -1; }

    int32_t references = 0;
    std::vector<Transmitted> sent;

private:
    bool offersPins_;
};

// The value's four bytes in the machine's own order, the form in which an int pin's value reaches
// pinTransmit.
std::string word(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}
} // namespace

TEST(MpGuiPin, AnIntCountsAsChangedWhenItsFourBytesDifferOrAnotherSizeArrives)
{
    Meter meter;
    const int32_t five = 5;
    EXPECT_TRUE(meter.count.setValueRaw(0, 4, &five));
    EXPECT_FALSE(meter.count.setValueRaw(0, 4, &five));
    // Reported as changed although the value stays 5, so a true result does not prove that the
    // value differs.
    EXPECT_TRUE(meter.count.setValueRaw(0, 2, &five)); // another size always counts
    EXPECT_EQ(meter.count.getValue(), 5);
    const int64_t wide = 0x0000000700000009;
    // On a little-endian machine the first four bytes hold 9, and the upper half, 7, is dropped.
    EXPECT_TRUE(meter.count.setValueRaw(0, 8, &wide)); // at most its own four bytes
    EXPECT_EQ(meter.count.getValue(), 9);
    EXPECT_FALSE(meter.count.setValueRaw(0, 0, &five)); // nothing given changes nothing
    EXPECT_EQ(meter.count.getValue(), 9);
}

TEST(MpGuiPin, ABoolTakesOneByteOrAFourByteInteger)
{
    Meter meter;
    const int32_t two = 2;
    EXPECT_TRUE(meter.flag.setValueRaw(0, 4, &two));
    EXPECT_TRUE(meter.flag.getValue());
    const uint8_t one = 1;
    // The pin compares truth values, not bytes: the integer 2 was stored as true, so a single byte
    // 1 is no change, even though its size and content differ.
    EXPECT_FALSE(meter.flag.setValueRaw(0, 1, &one));
    const uint8_t zero = 0;
    EXPECT_TRUE(meter.flag.setValueRaw(0, 1, &zero));
    EXPECT_FALSE(meter.flag.getValue());
}

TEST(MpGuiPin, TextIsEqualWhenTheSameBytesArrive)
{
    Meter meter;
    const std::u16string text = u"\U0001F3B9 keys";
    // The size is in bytes, not characters: the emoji takes two UTF-16 units and " keys" five, so
    // 7 units make 14 bytes.
    const auto size = static_cast<int32_t>(text.size() * 2);
    EXPECT_TRUE(meter.name.setValueRaw(0, size, text.data()));
    EXPECT_EQ(meter.name.getValue(), L"\U0001F3B9 keys");
    EXPECT_FALSE(meter.name.setValueRaw(0, size, text.data()));
    // For text, size 0 is a real value, the empty string, and the data pointer may then be null.
    // An int pin ignores size 0.
    EXPECT_TRUE(meter.name.setValueRaw(0, 0, nullptr));
    EXPECT_EQ(meter.name.getValue(), L"");
}

TEST(MpGuiBase2, TheHostStoresThenNotifiesAndTheGuiSendsItsOwnChanges)
{
    GuiHost host; // outlives the GUI, which releases it
    Meter meter;
    ASSERT_EQ(meter.setHost(static_cast<gmpi::IMpUserInterfaceHost2*>(&host)), 0);
    // The host was passed in by its other face, yet getHost gives this one, so the GUI holds both
    // faces of the same object.
    EXPECT_EQ(meter.getHost(), static_cast<gmpi::IMpUserInterfaceHost*>(&host));

    const int32_t seven = 7;
    // The arguments are pin id, voice, size and data. The voice is not used until a reaction runs,
    // which receives the one given to notifyPin.
    EXPECT_EQ(meter.setPin(0, 3, 4, &seven), 0);
    EXPECT_TRUE(meter.reactions.empty()); // stored, no reaction yet
    EXPECT_EQ(meter.notifyPin(0, 3), 0);
    EXPECT_EQ(meter.reactions, std::vector<std::string>{"count 3"});
    EXPECT_EQ(meter.notifyPin(9, 0), -1);
    EXPECT_EQ(meter.setPin(9, 0, 4, &seven), -1);
    EXPECT_EQ(meter.notifyPin(2, 0), 0); // a pin without a reaction

    // Notified together with the value only when it changed.
    EXPECT_EQ(meter.setPinNotify(0, 1, 4, &seven), 0);
    // Still only the reaction from before: the 7 was stored for voice 3 and arrives now for voice
    // 1, but the comparison is with the pin's one stored value.
    EXPECT_EQ(meter.reactions.size(), 1u);
    const int32_t eight = 8;
    meter.setPinNotify(0, 1, 4, &eight);
    EXPECT_EQ(meter.reactions.back(), "count 1");

    // The host's last value, 8, is what setValue compares with, so a value that came from the host
    // is not echoed back to it.
    meter.count.setValue(8); // unchanged: nothing sent
    meter.count.setValue(11);
    meter.name.setValue(L"ab");
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0].pin, 0);
    EXPECT_EQ(host.sent[0].bytes, word(11));
    EXPECT_EQ(host.sent[0].voice, 0);
    EXPECT_EQ(host.sent[1].pin, 2);
    // Text travels as UTF-16, two bytes for each of these letters, whatever the width of wchar_t.
    // The length 4 is given because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(host.sent[1].bytes, std::string("a\0b\0", 4));
}

TEST(MpGuiBase2, AHostWithoutThePinFaceIsRefused)
{
    GuiHost host(false);
    Meter meter;
    // This face alone is not enough: setHost passes on the -2 the host gives when asked for its
    // pin interface.
    EXPECT_EQ(meter.setHost(static_cast<gmpi::IMpUserInterfaceHost*>(&host)), -2);
}

TEST(MpGuiBase2, AnswersTheTwoGuiIdsAndTheBaseIdOnly)
{
    Meter meter;
    for (const gmpi::MpGuid& id : {gmpi::iid::IMpUserInterface2, gmpi::iid::IMpUserInterface2B, gmpi::iid::IMpUnknown})
    {
        void* out = nullptr;
        EXPECT_EQ(meter.queryInterface(id, &out), 0);
        // The three ids lead to one and the same pointer, so a caller may compare them for
        // identity.
        EXPECT_EQ(out, static_cast<gmpi::IMpUserInterface2B*>(&meter));
    }
    // One initial reference plus one for each of the three successful queries, which the caller
    // would have to release.
    EXPECT_EQ(meter.references, 4);
    // Starts out non-null, so the check below shows that a refused query clears the pointer.
    void* out = &out;
    EXPECT_EQ(meter.queryInterface(gmpi::iid::IMpPlugin2, &out), -2);
    EXPECT_EQ(out, nullptr);
}
