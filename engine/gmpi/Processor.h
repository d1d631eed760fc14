#pragma once
// Base of the built-in modules written against the processor interface: reference counting,
// interface queries, the host connection, pin buffers, the dispatch of a block's events to the pins
// in three passes, and a sub-process wrapper that lets the processor sleep once its inputs are quiet.

#include "interfaces/ProcessorApi.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <vector>

namespace gmpi
{
class PinBase;

class Processor : public wb::RefCounted<api::IProcessor>
{
public:
    using SubProcess = void (Processor::*)(int32_t frames);

    Processor(); // [build thread] pins constructed after this register with it
    virtual ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    int32_t queryInterface(const api::Guid& iid, void** returnInterface) override; // [any thread]
    int32_t open(api::IUnknown* hostObject) override;                              // [build thread]
    int32_t setBuffer(int32_t pinIndex, float* buffer) override;                   // [audio thread]
    void process(int32_t frames, const api::Event* events) override;               // [audio thread]
    virtual void onGraphStart();                                                   // [audio thread]
    // [audio thread] After the events of one instant when any of them set a value or streaming.
    virtual void onSetPins() {}

    void setSleep(bool allowed);              // [build thread]
    void subProcessWithSleep(int32_t frames); // [audio thread]
    void doNothing(int32_t) {}                // [audio thread]
    template <class Derived> void setSubProcess(void (Derived::*routine)(int32_t))
    {
        const auto base = static_cast<SubProcess>(routine);
        if (subProcess == realSubProcess)
            subProcess = base;
        realSubProcess = base;
    }

    // [build thread] The processor whose pins are being made on this thread; a factory clears it
    // once the processor is complete.
    static Processor*& underConstruction();
    void registerPin(PinBase* pin); // [build thread]

    api::IProcessorHost* host = nullptr; // counted reference
    SubProcess subProcess = &Processor::subProcessWithSleep;
    SubProcess realSubProcess = &Processor::doNothing;
    std::vector<PinBase*> pins;
    int32_t blockPos = 0;
    int32_t sleepCountdown = 0;
    int32_t streamingInputs = 0;
    int32_t sleepMode = -1; // -1 automatic, 0 never sleep, 1 may sleep
    bool atBlockEnd = true;
};
} // namespace gmpi
