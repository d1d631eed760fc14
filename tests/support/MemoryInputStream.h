#pragma once
// A message payload read from memory; any read past its end fails the test.

#include "core/my_input_stream.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace wbtest
{
class MemoryInputStream : public gmpi::hosting::my_input_stream
{
public:
    explicit MemoryInputStream(std::string payload) : bytes(std::move(payload)) {}
    void read(void* destination, int32_t count) override
    {
        ASSERT_GE(count, 0);
        ASSERT_LE(position + static_cast<size_t>(count), bytes.size()) << "read past the end of the payload";
        std::memcpy(destination, bytes.data() + position, static_cast<size_t>(count));
        position += static_cast<size_t>(count);
    }

    std::string bytes;
    size_t position = 0;
};
} // namespace wbtest
