/*
 * Formats numbers through formatText, which measures the result with one vsnprintf pass and writes
 * it with a second. The wide variants widen that text afterwards.
 */
#include "core/NumberText.h"

#include "core/TextEncoding.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string result;
    if (length > 0)
    {
        result.resize(static_cast<std::size_t>(length));
        // The extra byte is the terminator, which lands on the string's own closing null.
        std::vsnprintf(result.data(), result.size() + 1, format, again);
    }
    va_end(again);
    return result;
}

std::string formatDisplayNumber(double value)
{
    if (!std::isfinite(value))
        return {};
    const double a = std::fabs(value);
    int decimals = 0;
    // Decimals are chosen before rounding: 0.0004 gives "0.0", 0.5 gives "0.500" and 9.999 gives
    // "10.00".
    if (a < 0.001)
        decimals = 1;
    else if (a < 1.0)
        decimals = 3;
    else if (a < 10.0)
        decimals = 2;
    else if (a < 100.0)
        decimals = 1;
    return formatText("%.*f", decimals, value);
}

std::wstring floatToWString(float value, int decimals)
{
    // A double has no more than 1074 significant decimals; a larger count would only pad zeros.
    constexpr int maxDecimals = 1100;
    decimals = decimals > maxDecimals ? maxDecimals : decimals;
    const double x = value;
    std::string text = decimals < 0 ? formatText("%.3g", x) : formatText("%.*f", decimals, x);
    // "-0.000" becomes "0.000", while "-0.5" keeps its sign because of the 5.
    if (text.size() > 1 && text[0] == '-' && x > -1.0 && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return utf8ToWide(text);
}

std::wstring doubleToWString(double value)
{
    return utf8ToWide(formatText("%g", value));
}

std::wstring intToWString(int value)
{
    return std::to_wstring(value);
}
