#include "moduledb/Utf16Order.h"

#include <algorithm>

namespace
{
// The first UTF-16 unit of a code point, widened so that it orders like the unit.
unsigned leadUnit(char32_t c)
{
    if (c < 0x10000)
        return static_cast<unsigned>(c);
    return 0xD800 + ((static_cast<unsigned>(c) - 0x10000) >> 10);
}

unsigned trailUnit(char32_t c)
{
    return 0xDC00 + ((static_cast<unsigned>(c) - 0x10000) & 0x3FF);
}
} // namespace

bool Utf16Less::operator()(std::wstring_view a, std::wstring_view b) const
{
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto ca = static_cast<char32_t>(a[i]);
        const auto cb = static_cast<char32_t>(b[i]);
        if (ca == cb)
            continue;
        const unsigned la = leadUnit(ca);
        const unsigned lb = leadUnit(cb);
        if (la != lb)
            return la < lb;
        // Same high surrogate: both lie outside the BMP.
        return trailUnit(ca) < trailUnit(cb);
    }
    return a.size() < b.size();
}
