/*
 * Feeds MIDI 1.0 byte messages to a converter and compares the MIDI 2.0 packets that come out,
 * then checks value scaling and header decoding on their own. A rig owns the converter and
 * collects each packet with its time through the callback. Controller selections and data entry
 * values stay in the converter between messages, so the order of sends matters and separate cases
 * need separate rigs. Packets are compared as hex text, which keeps a mismatch readable.
 */
#include "engine/Midi1To2Converter.h"
#include "engine/UmpPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace
{
struct Produced
{
    Bytes bytes;
    int64_t time;
};

// The callback captures this rig's address, so a rig must not be copied or moved once built. out
// is declared before converter, so it exists first and is destroyed last.
struct ConverterRig
{
    std::vector<Produced> out;
    Midi1To2Converter converter{[this](gmpi::midi::message_view m, int64_t t) {
        out.push_back({Bytes(m.begin(), m.end()), t});
    }};

    void send(const Bytes& message, int64_t time = 0)
    {
        converter.processMidi(gmpi::midi::message_view(message.data(), static_cast<int>(message.size())), time);
    }
    std::vector<Bytes> packets() const
    {
        std::vector<Bytes> result;
        for (const auto& p : out)
            result.push_back(p.bytes);
        return result;
    }
};

std::string hex(const std::vector<Bytes>& packets)
{
    std::string text;
    // Two hex digits, a space and the terminating null fill the four bytes exactly.
    char buffer[4];
    for (const auto& packet : packets)
    {
        for (uint8_t b : packet)
        {
            std::snprintf(buffer, sizeof(buffer), "%02X ", b);
            text += buffer;
        }
        text += "| ";
    }
    return text;
}

struct ConversionCase
{
    const char* name;
    std::vector<Bytes> input;
    std::vector<Bytes> expected;
};
} // namespace

TEST(Midi1To2Converter, ConvertsEachKindOfMessage)
{
    // Velocities scale linearly: 64 * 65535 / 127 is 33025.5, cut to 0x8101. Data entry joins two
    // 7-bit halves: 2 in controller 6 makes 2 * 128 = 256, which becomes 0x04000000. Either half
    // sends a packet once an RPN is selected, so four messages give two packets. In System
    // Exclusive packets the second byte holds the position (0 whole, 1 start, 2 middle, 3 end) and
    // the byte count, so 13 data bytes split into 6, 6 and 1.
    const ConversionCase cases[] = {
        {"note on with velocity 0 is a note off", {{0x90, 60, 0}}, {{0x40, 0x80, 0x3C, 0, 0, 0, 0, 0}}},
        {"note on velocity 127", {{0x91, 64, 127}}, {{0x40, 0x91, 0x40, 0, 0xFF, 0xFF, 0, 0}}},
        {"note on velocity 1 gives 516", {{0x90, 1, 1}}, {{0x40, 0x90, 0x01, 0, 0x02, 0x04, 0, 0}}},
        {"note off keeps its velocity", {{0x82, 60, 64}}, {{0x40, 0x82, 0x3C, 0, 0x81, 0x01, 0, 0}}},
        {"pitch bend centre", {{0xE0, 0x00, 0x40}}, {{0x40, 0xE0, 0, 0, 0x80, 0, 0, 0}}},
        {"pitch bend top", {{0xE0, 0x7F, 0x7F}}, {{0x40, 0xE0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"pitch bend bottom", {{0xE3, 0x00, 0x00}}, {{0x40, 0xE3, 0, 0, 0, 0, 0, 0}}},
        {"control change", {{0xB0, 7, 127}}, {{0x40, 0xB0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"program change", {{0xC5, 0x85}}, {{0x40, 0xC5, 0, 0, 0x05, 0, 0, 0}}},
        {"channel pressure full", {{0xD0, 127}}, {{0x40, 0xD0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"poly pressure none", {{0xA0, 60, 0}}, {{0x40, 0xA0, 60, 0, 0, 0, 0, 0}}},
        {"RPN 0/0 then data entry",
         {{0xB1, 101, 0}, {0xB1, 100, 0}, {0xB1, 6, 2}, {0xB1, 38, 0}},
         {{0x40, 0x21, 0, 0, 0x04, 0, 0, 0}, {0x40, 0x21, 0, 0, 0x04, 0, 0, 0}}},
        {"RPN 1/5 data entry at the top",
         {{0xB2, 101, 1}, {0xB2, 100, 5}, {0xB2, 6, 127}, {0xB2, 38, 127}},
         {{0x40, 0x22, 1, 5, 0xFE, 0x03, 0xF0, 0x1F}, {0x40, 0x22, 1, 5, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"NRPN gives an assignable controller",
         {{0xB0, 99, 2}, {0xB0, 98, 3}, {0xB0, 6, 64}},
         {{0x40, 0x30, 2, 3, 0x80, 0, 0, 0}}},
        {"data entry without a selection is a plain controller",
         {{0xB4, 6, 127}},
         {{0x40, 0xB4, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
        {"System Exclusive of 7 data bytes",
         {{0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}},
         {{0x30, 0x16, 1, 2, 3, 4, 5, 6}, {0x30, 0x31, 7, 0, 0, 0, 0, 0}}},
        {"System Exclusive in one packet", {{0xF0, 0x7E, 0x10, 0xF7}}, {{0x30, 0x02, 0x7E, 0x10, 0, 0, 0, 0}}},
        {"System Exclusive of 13 data bytes",
         {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xF7}},
         {{0x30, 0x16, 1, 2, 3, 4, 5, 6}, {0x30, 0x26, 7, 8, 9, 10, 11, 12}, {0x30, 0x31, 13, 0, 0, 0, 0, 0}}},
        {"empty System Exclusive", {{0xF0, 0xF7}}, {}},
        {"one-byte System Exclusive", {{0xF0}}, {}},
        {"clock", {{0xF8}}, {}},
        {"running-status data byte", {{0x40, 0x40}}, {}},
        {"note on cut short", {{0x90, 60}}, {}},
        {"control change cut short", {{0xB0}}, {}},
        {"program change cut short", {{0xC0}}, {}},
        {"empty message", {{}}, {}},
        {"universal packet passes unchanged",
         {{0x40, 0x91, 0x3C, 0x00, 0x12, 0x34, 0x56, 0x78}},
         {{0x40, 0x91, 0x3C, 0x00, 0x12, 0x34, 0x56, 0x78}}},
    };
    for (const auto& c : cases)
    {
        ConverterRig rig;
        for (const auto& message : c.input)
            rig.send(message, 77);
        EXPECT_EQ(hex(rig.packets()), hex(c.expected)) << c.name;
        for (const auto& produced : rig.out)
            EXPECT_EQ(produced.time, 77) << c.name;
    }
}

TEST(Midi1To2Converter, DataEntryValueIsSharedByAllChannels)
{
    ConverterRig rig;
    rig.send({0xB0, 101, 0});
    rig.send({0xB0, 100, 0});
    rig.send({0xB3, 38, 0x7F}); // a plain controller on channel 4, but it sets the shared value
    rig.send({0xB0, 6, 0x40});  // combines with the LSB from channel 4
    // The two selecting messages send nothing, so out holds the plain controller 38 and then the
    // registered controller, whose 14-bit value is 64 * 128 + 127 = 8319.
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(gmpi::midi_2_0::dataWord(rig.out[1].bytes.data()),
              gmpi::midi_2_0::scaleUpBits(0x40 * 128 + 0x7F, 14, 32));
}

TEST(Midi1To2Converter, SelectingAnRpnClearsTheNrpnOfThatChannel)
{
    ConverterRig rig;
    rig.send({0xB0, 99, 1});
    rig.send({0xB0, 101, 0});
    // Controller 100 was not sent, yet data entry already gives a registered packet. A status byte
    // of 0x30 would mean that the NRPN was still selected.
    rig.send({0xB0, 6, 1});
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0].bytes[1], 0x20); // registered, channel 1
}

TEST(UmpPacket, ScalingsKeepMinimumCentreAndMaximum)
{
    using namespace gmpi::midi_2_0;
    struct Case
    {
        uint32_t in;
        uint32_t out;
    };
    // A shift by 18 bits is enough for 256 and 8192, but would leave 16383 at 0xFFFC0000, so
    // values above the centre also need their low bits filled.
    for (const Case c : {Case{0, 0}, Case{8192, 0x80000000u}, Case{16383, 0xFFFFFFFFu}, Case{256, 0x04000000u}})
        EXPECT_EQ(scaleUpBits(c.in, 14, 32), c.out) << c.in;
    EXPECT_EQ(unitToUint32(0.0f), 0u);
    EXPECT_EQ(unitToUint32(0.5f), 0x80000000u);
    EXPECT_EQ(unitToUint32(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(unitToUint32(3.0f), 0xFFFFFFFFu);
    EXPECT_EQ(unitToUint32(-1.0f), 0u);
}

TEST(UmpPacket, HeaderNamesTypeOnlyWhenTheSizeFits)
{
    using namespace gmpi::midi_2_0;
    // 0x45 splits into type 4 and group 5, 0x93 into status 9 and channel 3. Type 4 takes 8 bytes,
    // so a 4-byte view of the same data decodes to invalidMessageType.
    const Bytes packet{0x45, 0x93, 60, 0, 0, 0, 0, 0};
    Header header = decodeHeader(gmpi::midi::message_view(packet.data(), 8));
    EXPECT_EQ(header.messageType, 4);
    EXPECT_EQ(header.group, 5);
    EXPECT_EQ(header.status, 9);
    EXPECT_EQ(header.channel, 3);
    header = decodeHeader(gmpi::midi::message_view(packet.data(), 4));
    EXPECT_EQ(header.messageType, invalidMessageType);
}
