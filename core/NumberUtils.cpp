/*
 * Reads numbers from text and converts between sample counts, milliseconds and packed four-byte
 * codes. Wide text is turned into UTF-8 and handed to the C-string readers, whose 64-bit or double
 * result is then narrowed with explicit limits.
 */
#include "core/NumberUtils.h"

#include "core/TextEncoding.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
int32_t saturateToInt32(long long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool isValidBase(int base)
{
    // Base 0 lets strtoll pick the base from the prefix, so "0x10" reads as 16.
    return base == 0 || (base >= 2 && base <= 36);
}
} // namespace

int64_t cStrToInt64(const char* text, int base)
{
    if (text == nullptr || !isValidBase(base))
        return 0;
    return std::strtoll(text, nullptr, base);
}

int32_t cStrToInt(const char* text, int base)
{
    // strtoll clamps at 64 bits and this clamps again at 32: "3000000000" gives 2147483647.
    return saturateToInt32(cStrToInt64(text, base));
}

double cStrToDouble(const char* text)
{
    return text ? std::strtod(text, nullptr) : 0.0;
}

float narrowToFloat(double value)
{
    if (std::isnan(value))
        return static_cast<float>(value);
    // Half a float step above FLT_MAX is 2^103. Below that point the value rounds down to FLT_MAX,
    // from it upwards to infinity. Deciding here keeps out-of-range values away from the cast.
    if (value > FLT_MAX)
        return value < static_cast<double>(FLT_MAX) + 0.5 * std::ldexp(1.0, 104) ? FLT_MAX : INFINITY;
    if (value < -FLT_MAX)
        return value > -(static_cast<double>(FLT_MAX) + 0.5 * std::ldexp(1.0, 104)) ? -FLT_MAX : -INFINITY;
    return static_cast<float>(value);
}

double wstringToDouble(std::wstring_view text)
{
    return cStrToDouble(wideToUtf8(text).c_str());
}

float wstringToFloat(std::wstring_view text)
{
    return narrowToFloat(wstringToDouble(text));
}

int32_t wstringToInt(std::wstring_view text, int base)
{
    return cStrToInt(wideToUtf8(text).c_str(), base);
}

int32_t fourCharCode(std::wstring_view text)
{
    const std::u16string units = toUtf16(text);
    uint32_t code = 0;
    // Short text is padded with blanks: "ab" gives 0x61622020. A unit above 255 carries into the
    // bytes before it.
    for (std::size_t i = 0; i < 4; ++i)
        code = code * 256u + (i < units.size() ? units[i] : u' ');
    return static_cast<int32_t>(code);
}

int32_t readFourCC(const void* bytes)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}

void byteSwap32(uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const uint32_t w = words[i];
        // 0x11223344 becomes 0x44332211.
        words[i] = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    }
}

int32_t samplesToMs(int64_t samples, int32_t sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    // Whole seconds and the remainder are scaled apart, so that samples * 1000 is not formed for
    // large counts. At 44100, 66150 samples give 1 second and 500 ms, hence 1500.
    const int64_t whole = samples / sampleRate;
    const int64_t rest = ((samples % sampleRate) * 1000 + sampleRate / 2) / sampleRate;
    // Beyond this the product overflows 64 bits; the result saturates anyway.
    constexpr int64_t limit = INT64_MAX / 1000 - 1;
    if (whole > limit)
        return INT32_MAX;
    if (whole < -limit)
        return INT32_MIN;
    return saturateToInt32(whole * 1000 + rest);
}

int64_t msToSamples(int32_t milliseconds, int32_t sampleRate)
{
    const int64_t rate = sampleRate;
    // 1500 ms at 44100 gives 44100 + 22050 = 66150; 1 ms gives 44, the fraction being dropped.
    return rate * (milliseconds / 1000) + rate * (milliseconds % 1000) / 1000;
}
