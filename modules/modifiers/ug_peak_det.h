#pragma once
// Follows the level of a signal with an attack and a decay rate ("Peak Follower").

#include "engine/ug_base.h"

class ug_peak_det : public ug_base
{
public:
    ug_peak_det();
    static ug_base* CreateInstance() { return new ug_peak_det(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]

private:
    float* signalIn = nullptr;
    float* attack = nullptr;
    float* decay = nullptr;
    float* signalOut = nullptr;
};
