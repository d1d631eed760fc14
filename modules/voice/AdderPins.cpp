/*
 * Gives the voice combiner and the voice monitor one shared pin list, so their layouts cannot
 * drift apart.
 */
#include "modules/voice/AdderPins.h"

#include "engine/ug_base.h"

void listAdderPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
    // isAdderInputPin and linearInput
    AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"0", L"", 0x280, L"", nullptr);
}
