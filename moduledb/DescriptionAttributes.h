#pragma once
// The flag attributes of module descriptions, one table each for the reader and
// the writer, so that everything written is read back. Rows stand in the order
// the writer writes them.

#include "moduledb/Module_Info3_base.h"
#include "moduledb/ParameterDescription.h"
#include "moduledb/PinFlags.h"

#include <cstdint>

struct FlagAttribute
{
    const char* name;
    int32_t bit;
};

// Pin attributes; "isAdderInputPin" and "redrawOnChange" came later and follow the older ones.
inline constexpr FlagAttribute pinFlagAttributeTable[] = {
    {"private", pinflag::isPrivate},
    {"autoRename", pinflag::autoRename},
    {"isFilename", pinflag::isFilename},
    {"settableOutput", pinflag::settableOutput},
    {"linearInput", pinflag::linearInput},
    {"ignorePatchChange", pinflag::ignorePatchChange},
    {"autoDuplicate", pinflag::autoDuplicate},
    {"isContainerIoPlug", pinflag::isContainerIoPlug},
    {"isMinimised", pinflag::isMinimised},
    {"isPolyphonic", pinflag::isPolyphonic},
    {"autoConfigureParameter", pinflag::autoConfigureParameter},
    {"noAutomation", pinflag::noAutomation},
    {"isAdderInputPin", pinflag::isAdderInputPin},
    {"redrawOnChange", pinflag::redrawOnChange},
};

// Parameter attributes that set a flag when "true" ("persistant" clears one when "false").
inline constexpr FlagAttribute parameterFlagAttributeTable[] = {
    {"private", paramflag::isPrivate},
    {"ignorePatchChange", paramflag::ignorePatchChange},
    {"isFilename", paramflag::isFilename},
    {"isPolyphonic", paramflag::isPolyphonic},
    {"isPolyphonicGate", paramflag::isPolyphonicGate},
};

// Plugin attributes of module-SDK types: the bits reading "true" sets in the DSP
// flags word, and the bit by which the writer tells the attribute is set.
struct SdkFlagAttribute
{
    const char* name;
    int32_t bitsRead;
    int32_t bitWritten;
};

inline constexpr SdkFlagAttribute sdkFlagAttributeTable[] = {
    {"polyphonicSource", 0x24, sdkflag::polyphonicSource},
    {"polyphonicAggregator", 0x40, sdkflag::polyphonicAggregator},
    {"polyphonic", 0x4, sdkflag::polyphonic},
    {"cloned", 0x4100000, sdkflag::cloned},
    {"voiceMonitorIgnore", 0x2, sdkflag::voiceMonitorIgnore},
    {"simdOverwritesBufferEnd", 0x800, sdkflag::simdOverwritesBufferEnd},
};
