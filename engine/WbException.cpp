/*
 * Fills an exception with its codes and text.
 */
#include "engine/WbException.h"

#include "core/TextEncoding.h"

#include <utility>

// The base initialises first, so text is converted before being moved from.
WbException::WbException(int32_t errorCode, int32_t first, int32_t second, std::wstring text)
    : std::runtime_error(wideToUtf8(text)), code(errorCode), value1(first), value2(second), message(std::move(text))
{
}
