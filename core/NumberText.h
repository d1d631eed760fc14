#pragma once
// Numbers as the program shows them. Always the "C" number format.

#include <string>

// Fixed-point with decimals by magnitude: below 0.001 one, below 1 three,
// below 10 two, below 100 one, else none. NaN and infinities give "".
std::string formatDisplayNumber(double value);

// decimals < 0: three significant digits in general notation; else fixed with
// that many decimals. A negative value that prints as zero loses its sign.
std::wstring floatToWString(float value, int decimals);

// General notation, six significant digits (a stream's default).
std::wstring doubleToWString(double value);

std::wstring intToWString(int value);

// printf-style formatting into a std::string of whatever length it takes.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
