/*
 * Reads a range out of comma-separated text and writes floats as text without an exponent. Both
 * range overloads share one splitter and differ only in how an item becomes a number.
 */
#include "editing/PatchParameterText.h"

#include "core/NumberUtils.h"

#include <cstdio>
#include <vector>

namespace
{
std::vector<std::wstring> rangeItems(const std::wstring& text)
{
    std::vector<std::wstring> items;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(L',', start);
        std::wstring item = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        // The first item keeps its leading white space. A trailing comma yields an empty last
        // item, so "5," counts as two.
        if (!items.empty())
            item.erase(0, item.find_first_not_of(L" \t\r\n\f\v") == std::wstring::npos
                              ? item.size()
                              : item.find_first_not_of(L" \t\r\n\f\v"));
        items.push_back(std::move(item));
        if (comma == std::wstring::npos)
            return items;
        start = comma + 1;
    }
}

template <class T, class Read> void parseRange(const std::wstring& text, T& minimum, T& maximum, Read read)
{
    const std::vector<std::wstring> items = rangeItems(text);
    if (items.size() == 2)
    {
        minimum = read(items[0]);
        maximum = read(items[1]);
    }
    else if (items.size() == 4)
    {
        // Four items name the maximum before the minimum: "a,b,10,0" gives the range 0 to 10.
        maximum = read(items[2]);
        minimum = read(items[3]);
    }
}
} // namespace

void parseRangeText(const std::wstring& text, int32_t& minimum, int32_t& maximum)
{
    parseRange(text, minimum, maximum, [](const std::wstring& item) { return wstringToInt(item, 10); });
}

void parseRangeText(const std::wstring& text, float& minimum, float& maximum)
{
    parseRange(text, minimum, maximum, [](const std::wstring& item) { return wstringToFloat(item); });
}

std::string storedFloatText(float value, int precision)
{
    if (precision < 0)
        precision = 6;
    char text[512];
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    const std::string general = text;
    // 1234567 with precision 6 first reads "1.23457e+06"; the e sends it to the fixed form, where
    // the precision counts decimals instead of significant digits.
    if (general.find_first_of("eE") == std::string::npos)
        return general;
    std::snprintf(text, sizeof text, "%.*f", precision, static_cast<double>(value));
    return text;
}
