#pragma once
// A pin as constant registration data gives it (static module records, pin listers).

#include <cstdint>
#include <string>

struct StaticPinRecord
{
    std::wstring name;
    uint8_t direction = 0;
    uint8_t datatype = 0;
    std::wstring defaultText;
    std::wstring metadata;
    int32_t flags = 0;
    std::wstring notes; // only "{FT_SHORT_NAME}" and "{FT_ENUM_LIST}" mean something
};
