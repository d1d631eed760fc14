#pragma once
// A structural error found while the engine graph is built.

#include <cstdint>
#include <stdexcept>
#include <string>

class WbException : public std::runtime_error
{
public:
    WbException(int32_t errorCode, int32_t first, int32_t second, std::wstring text);

    int32_t code;
    int32_t value1;
    int32_t value2;
    std::wstring message;
};
