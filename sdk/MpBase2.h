#pragma once
// The event loop of module-SDK DSP classes and its sleep logic. MpBase2's process functions take a
// sample count and read the block position; the older MpBase's take a start offset and a count.

#include "sdk/MpPluginBase.h"

#include <cstdint>

class MpBase2 : public MpPluginBase
{
public:
    using SubProcessPtr = void (MpBase2::*)(int sampleFrames);

    void process(int32_t count, const gmpi::MpEvent* events) override; // [audio thread]
    void onSetStreaming(bool isStreaming) override;                    // [audio thread]

    // [audio thread] Runs the sub-process in stretches and asks the host to sleep once the countdown
    // has run out while sleeping is allowed.
    void processWithSleep(int sampleFrames);
    void subProcessNothing(int /*sampleFrames*/) {}

    void setSubProcess(SubProcessPtr routine); // [engine thread]
    // [engine thread]
    template <class Module> void setSubProcess(void (Module::*routine)(int))
    {
        setSubProcess(static_cast<SubProcessPtr>(routine));
    }
    // [engine thread] true: sleep whenever the countdown runs out; false: never sleep.
    void setSleep(bool allowed);

    // The event loop's steps. [audio thread]
    void runActiveProcess(int32_t offset, int32_t sampleFrames);
    void runStretch(int32_t sampleFrames);
    void dispatchGroup(const gmpi::MpEvent* first, const gmpi::MpEvent* end) { dispatchEventGroup(first, end); }

protected:
    SubProcessPtr activeProcess_ = &MpBase2::processWithSleep;
    SubProcessPtr subProcess_ = &MpBase2::subProcessNothing;
};

class MpBase : public MpPluginBase
{
public:
    using SubProcessPtr = void (MpBase::*)(int bufferOffset, int sampleFrames);

    void process(int32_t count, const gmpi::MpEvent* events) override; // [audio thread]
    void onSetStreaming(bool isStreaming) override;                    // [audio thread]

    void processWithSleep(int bufferOffset, int sampleFrames);            // [audio thread]
    void subProcessNothing(int /*bufferOffset*/, int /*sampleFrames*/) {} // [audio thread]

    void setSubProcess(SubProcessPtr routine); // [engine thread]
    // [engine thread]
    template <class Module> void setSubProcess(void (Module::*routine)(int, int))
    {
        setSubProcess(static_cast<SubProcessPtr>(routine));
    }
    void setSleep(bool allowed); // [engine thread]

    // The event loop's steps. [audio thread]
    void runActiveProcess(int32_t offset, int32_t sampleFrames);
    void runStretch(int32_t sampleFrames);
    void dispatchGroup(const gmpi::MpEvent* first, const gmpi::MpEvent* end) { dispatchEventGroup(first, end); }

protected:
    SubProcessPtr activeProcess_ = &MpBase::processWithSleep;
    SubProcessPtr subProcess_ = &MpBase::subProcessNothing;
};
