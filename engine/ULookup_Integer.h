#pragma once
// A shared table of int32 entries.

#include "engine/LookupTable.h"

class ULookup_Integer : public LookupTable
{
public:
    int32_t* Data() const { return static_cast<int32_t*>(data); }
    void SetValue(int32_t index, int32_t value) { Data()[index] = value; } // [any engine thread]
};
