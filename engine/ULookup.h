#pragma once
// A shared table of float entries.

#include "engine/LookupTable.h"

class ULookup : public LookupTable
{
public:
    float* Data() const { return static_cast<float*>(data); }
    // [any engine thread] Tables hold no denormal numbers: tiny values are stored as 0.
    void SetValue(int32_t index, float value)
    {
        if (value > -1e-20f && value < 1e-20f)
            value = 0.0f;
        Data()[index] = value;
    }
};
