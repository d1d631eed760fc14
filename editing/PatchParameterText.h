#pragma once
// Texts of typed patch parameters: the range a module description gives, and the value text that
// files and the engine description store.

#include <cstdint>
#include <string>

// "min, max" or "a, b, max, min"; any other item count leaves the range as it is. Items after a
// comma lose their leading white space.
void parseRangeText(const std::wstring& text, int32_t& minimum, int32_t& maximum);
void parseRangeText(const std::wstring& text, float& minimum, float& maximum);

// A stored float: general notation with `precision` significant digits (six when negative); a
// text that would show an exponent is written fixed with that many decimals instead, so files
// never hold exponents ("1234567.000000", "0.000000" for 1e-07).
std::string storedFloatText(float value, int precision);
