/*
 * Turns an enumeration-list text into numbered items, in one of two forms told apart by the first
 * five characters. The range form computes its items from two bounds, while the comma form walks
 * the text once, carrying a running value that each item raises by one or replaces. Values are
 * held to the int32 range in both.
 */
#include "core/ParseEnumList.h"

#include "core/NumberUtils.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The base-10 integer at the start of `text`, if one is there.
bool readLeadingInt(const char* text, int64_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    out = v;
    return true;
}

int32_t saturate32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

std::vector<EnumListItem> ParseEnumList(const std::string& text)
{
    std::vector<EnumListItem> items;

    if (text.size() >= 5 && text.compare(0, 5, "range") == 0)
    {
        const auto blank = text.find(' ');
        const auto comma = text.find(',');
        if (blank == std::string::npos || comma == std::string::npos)
            return items;
        const int64_t lo = saturate32(cStrToInt64(text.c_str() + blank + 1));
        const int64_t hi = saturate32(cStrToInt64(text.c_str() + comma + 1));
        if (hi < lo)
            return items;
        // The bounds fit int32 but the arithmetic is 64-bit, so even the widest range cannot
        // overflow before the cap; "range -2,2" gives 2 + 2 + 1 = 5 items.
        const int64_t count = std::min<int64_t>(hi - lo + 1, maxParsedEnumItems);
        items.reserve(static_cast<std::size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            const int64_t v = lo + i;
            items.push_back({static_cast<int>(i), static_cast<int>(v), std::to_string(v)});
        }
        return items;
    }

    std::size_t start = 0;
    int64_t value = -1;
    int index = 0;
    while (start < text.size())
    {
        auto comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string piece = text.substr(start, comma - start);
        // An item without a number follows its predecessor: "a,b=5,c" gives 0, 5 and 6.
        value = saturate32(value + 1);
        const auto equals = piece.find('=');
        int64_t given = 0;
        // strtoll would skip blanks, so the first character is checked here: "a= 5" keeps its
        // whole text as the name.
        if (equals != std::string::npos && equals + 1 < piece.size() &&
            (piece[equals + 1] == '-' || piece[equals + 1] == '+' ||
             (piece[equals + 1] >= '0' && piece[equals + 1] <= '9')) &&
            readLeadingInt(piece.c_str() + equals + 1, given))
        {
            value = saturate32(given);
            piece.resize(equals);
        }
        items.push_back({index++, static_cast<int>(value), std::move(piece)});
        start = comma + 1;
    }
    return items;
}
