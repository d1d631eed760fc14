#pragma once
// A pin as the module description reader collects it before the description is made.

#include <cstdint>
#include <string>

struct XmlPinRecord
{
    int32_t flags = 0;
    uint8_t direction = 0;
    uint8_t datatype = 5;
    std::wstring name;
    std::wstring notes; // read, never kept
    std::wstring metadata;
    std::wstring defaultText;
    std::wstring hostControlName;
    std::string className;
};
