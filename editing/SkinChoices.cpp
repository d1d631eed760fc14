/*
 * Keeps the installed service as one unowned pointer, null at first, which setSkinChoices swaps.
 */
#include "editing/SkinChoices.h"

namespace
{
SkinChoices*& installed()
{
    static SkinChoices* choices = nullptr;
    return choices;
}
} // namespace

SkinChoices* skinChoices()
{
    return installed();
}

SkinChoices* setSkinChoices(SkinChoices* choices)
{
    SkinChoices* previous = installed();
    installed() = choices;
    return previous;
}
