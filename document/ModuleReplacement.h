#pragma once
// Helpers of module replacement shared with its tests.

#include <string>

// The Levenshtein distance of two texts, counted in UTF-16 units.
unsigned editDistance(const std::wstring& a, const std::wstring& b);
