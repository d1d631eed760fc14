/*
 * Checks that writing one half of a 14-bit number keeps the other half: 1 * 128 + 5 = 133.
 */
#include "core/Midi14Bit.h"

#include <gtest/gtest.h>

TEST(Midi14Bit, HalvesArriveSeparately)
{
    int16_t value = 0;
    Set14BitMsb(value, 1);
    Set14BitLsb(value, 5);
    EXPECT_EQ(value, 133);
    Set14BitLsb(value, 0);
    EXPECT_EQ(value, 128);
    Set14BitMsb(value, 127);
    EXPECT_EQ(value, 127 * 128);

    uint16_t number = 0xFFFF; // nothing selected yet
    // The low seven bits stay 127, while the two bits above the fourteen are cleared.
    Set14BitMsbUnsigned(number, 2);
    EXPECT_EQ(number, 2 * 128 + 127);
    Set14BitLsb(number, 6);
    EXPECT_EQ(number, 2 * 128 + 6);
}
