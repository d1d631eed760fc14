#pragma once
// Command-line text to document objects: pin references ("H:pin", H a number
// or an "$alias", pin an index or a name) and positions ("x,y").

#include <cstdint>
#include <string>

class CUG;
struct RunContext;

struct PinReference
{
    int32_t handle = 0;
    std::string pin; // index or name, possibly empty
};

// Fails without a ':' or when the handle part does not resolve.
bool parsePinRef(const std::string& text, const RunContext& context, PinReference& reference);
// A leading number is always an index, checked by the caller against the pins;
// otherwise the first pin whose name equals the text, ASCII letters in any case.
bool resolvePin(const CUG& module, const std::string& text, int& index);
// Two floats separated by a comma, x first; refuses values that are not finite
// or too large for the document's grid.
bool parsePosition(const std::string& text, float& x, float& y);
