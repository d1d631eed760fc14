/*
 * Picks cable colours from a fixed table and keeps the shared rotation.
 */
#include "views/PatchCableColour.h"

#include "views/DrawingHelpers.h"

namespace WB2
{
namespace
{
int32_t rotation = 0;

struct Srgb
{
    int r;
    int g;
    int b;
};
constexpr Srgb cableColours[patchCableColourCount] = {
    {0, 181, 110}, {237, 54, 74}, {255, 180, 55}, {54, 149, 239}, {139, 74, 222},
};
} // namespace

int32_t patchCableColourIndex(int32_t requested)
{
    if (requested >= 0)
        return requested % patchCableColourCount;
    // Moves before answering, so the first new cable gets 1: 7 is kept as 2.
    if (requested == -1)
        rotation = (rotation + 1) % patchCableColourCount;
    return rotation;
}

gmpi::drawing::Color patchCableColour(int32_t index, float alpha)
{
    // The second modulo makes negative indexes valid: -1 gives 4.
    const Srgb& c = cableColours[((index % patchCableColourCount) + patchCableColourCount) % patchCableColourCount];
    return srgbColour(c.r, c.g, c.b, alpha);
}
} // namespace WB2
