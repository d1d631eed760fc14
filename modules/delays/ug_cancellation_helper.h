#pragma once
// "WB: Cancellation Helper": can be placed and saved, but never runs.

#include "engine/ug_base.h"

class ug_cancellation_helper : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_cancellation_helper(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    // Never opened, so the engine never runs it. [build thread]
    int32_t Open() override { return 0; }

private:
    int32_t unused = -1;
};
