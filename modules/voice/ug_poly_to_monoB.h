#pragma once
// "WB Poly to Mono": passes on the signal of the voice that became active most recently. Its
// pins come from its XML description; a "WB Poly to MonoA" helper per voice reports activity.

#include "engine/ug_adder2.h"

class ug_poly_to_monoB : public ug_adder2
{
public:
    ug_poly_to_monoB();
    static ug_base* CreateInstance() { return new ug_poly_to_monoB(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
};
