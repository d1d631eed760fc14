#pragma once
// Orders wide texts by their UTF-16 code units, as the module registry and the
// catalogue are ordered. Wide text holds whole code points here, so characters
// outside the BMP (surrogate pairs in UTF-16) sort before U+E000..U+FFFF.

#include <string_view>

struct Utf16Less
{
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const;
};
