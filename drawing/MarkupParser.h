#pragma once
// The small markup language of rich text (headings, emphasis, code,
// strike-through, lists, quotes, rules, links) turned into plain text and
// style runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gmpi::directx
{
struct StyleRun
{
    int32_t start = 0;  // byte offset in the plain text
    int32_t length = 0; // bytes
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t strikethrough = 0;
    uint8_t code = 0;
    float size = 0.0f; // factor on the base size; 0 = unchanged
};

struct StyledText
{
    std::string text;           // UTF-8
    std::vector<StyleRun> runs; // in the order found, never nested
};

StyledText parseMarkup(std::string_view markup);
} // namespace gmpi::directx
