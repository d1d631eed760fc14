// A GUI pin over a byte block counts as changed unless the same size and bytes arrive.

#include "sdk/MpGuiBlobPin.h"

#include <gtest/gtest.h>

TEST(MpGuiBlobPin, EqualOnlyForTheSameSizeAndBytes)
{
    MpGuiPin<MpBlob> pin;
    EXPECT_EQ(pin.getDatatype(), 10);
    EXPECT_TRUE(pin.setValueRaw(0, 3, "abc"));
    EXPECT_FALSE(pin.setValueRaw(0, 3, "abc"));
    EXPECT_TRUE(pin.setValueRaw(0, 2, "abc"));
    EXPECT_TRUE(pin.setValueRaw(0, 2, "xb"));
    EXPECT_EQ(pin.getValueSize(), 2);
    EXPECT_EQ(std::string(static_cast<const char*>(pin.getValueRaw()), 2), "xb");
}
