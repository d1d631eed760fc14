#pragma once
// Clips a signal between a high and a low limit.

#include "engine/ug_base.h"

class ug_clipper : public ug_base
{
public:
    ug_clipper();
    static ug_base* CreateInstance() { return new ug_clipper(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }       // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;           // [any thread]

private:
    float* signalIn = nullptr;
    float* hiLimit = nullptr;
    float* loLimit = nullptr;
    float* signalOut = nullptr;
};
