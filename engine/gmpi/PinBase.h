#pragma once
// A pin of a built-in processor. Pins are members of the processor and register with it while it
// is being made, in declaration order; an input keeps the processor's count of streaming inputs.

#include "interfaces/ProcessorApi.h"

#include <cstdint>

namespace gmpi
{
class Processor;

class PinBase
{
public:
    explicit PinBase(int32_t pinDirection); // [build thread] 0 input, 1 output
    virtual ~PinBase() = default;
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;

    virtual void setBuffer(float* /*buffer*/) {}               // [audio thread]
    virtual void preProcessEvent(const api::Event* /*e*/) {}   // [audio thread]
    virtual void processEvent(const api::Event* e);            // [audio thread]
    virtual void postProcessEvent(const api::Event* /*e*/) {}  // [audio thread]
    virtual int32_t getDirection() const { return direction; } // [any thread]
    virtual void sendFirstUpdate() {}                          // [audio thread] outputs only

    Processor* processor = nullptr; // null when made outside a processor's construction
    int32_t index = -1;
    int32_t direction;
    bool streaming = false;
};
} // namespace gmpi
