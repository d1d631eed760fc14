#pragma once
// An enumeration-list text split into the items the views show.

#include <cstdint>
#include <string>
#include <vector>

struct EnumListItem
{
    int index;
    int value;
    std::string text;
    bool operator==(const EnumListItem&) const = default;
};

// A "range" list holds at most this many items; the rest of a longer range is
// left out rather than materialised.
inline constexpr int64_t maxParsedEnumItems = 100000;

// "range lo,hi" or comma-separated "name" / "name=value" items (UTF-8).
std::vector<EnumListItem> ParseEnumList(const std::string& text);
