#pragma once
// A module that runs a container at a multiple of the outer rate and is the audio master of the
// modules inside it. What the module base needs of it: carrying a plug across its edge, and
// naming the inside plug that one of its own plugs stands for.

#include "engine/AudioMasterBase.h"
#include "engine/ug_base.h"

class ug_oversampler : public ug_base, public AudioMasterBase
{
public:
    ug_oversampler() : AudioMasterBase(0.0f, nullptr) {}

    // [build thread] Makes a plug on this module that stands outside for a plug of a module inside,
    // wires the two together and answers the outside plug.
    virtual UPlug* addBoundaryPin(UPlug* inside) = 0;
    // [build thread] The inside plug that one of this module's plugs stands for; null when none.
    virtual UPlug* InsidePlugFor(UPlug* mirror) = 0;
};
