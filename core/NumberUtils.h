#pragma once
// Numbers from text, four-character codes, MIDI time-stamp units and flag
// words. Stateless, any thread.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Numbers are read as the C library reads them: leading white space skipped,
// an optional sign, the longest readable prefix; 0 when nothing reads. 32-bit
// results saturate at the int32 limits, as a 32-bit strtol does.
double wstringToDouble(std::wstring_view text);
float wstringToFloat(std::wstring_view text); // read as double, then narrowed
int32_t wstringToInt(std::wstring_view text, int base = 10);
int32_t cStrToInt(const char* text, int base = 10);   // null gives 0
int64_t cStrToInt64(const char* text, int base = 10); // null gives 0
double cStrToDouble(const char* text);                // as atof; null gives 0

// A double narrowed to float; values beyond the float range become infinities
// (what the hardware does) instead of undefined behaviour.
float narrowToFloat(double value);

// The text followed by four blanks; the first four bytes (taken unsigned)
// packed with the first in the top byte: "setd" is 0x73657464.
constexpr int32_t fourCharCode(std::string_view text)
{
    uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = code * 256u + (i < text.size() ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(' '));
    return static_cast<int32_t>(code);
}
// The same over the first four UTF-16 units of a wide text.
int32_t fourCharCode(std::wstring_view text);

// Four bytes, the first in the top byte.
int32_t readFourCC(const void* bytes);

// Reverses the byte order of each word in place.
void byteSwap32(uint32_t* words, std::size_t count);

// Sample count to milliseconds, rounded to the nearest one; 0 for a rate of
// 0 or less. Saturates at the int32 limits.
int32_t samplesToMs(int64_t samples, int32_t sampleRate);
// Milliseconds to samples, truncating.
int64_t msToSamples(int32_t milliseconds, int32_t sampleRate);

// Sets (on) or clears the mask bits; true when the word did not change.
template <std::integral Word, std::integral Mask> bool setFlagBits(Word& flags, Mask mask, bool on)
{
    const Word before = flags;
    if (on)
        flags = static_cast<Word>(flags | static_cast<Word>(mask));
    else
        flags = static_cast<Word>(flags & ~static_cast<Word>(mask));
    return flags == before;
}
