#pragma once
// Base of every DSP class written against the module SDK: one reference-counted object behind the
// older and newer DSP faces and the two host-taking faces, its host, its registered pins and the
// state the event loop and the sleep logic share. MpBase2 and MpBase add the event loop.

#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <map>

class MpPinBase;
class MpPluginBase;

// A pin's event handler: a member function of the module.
using MpBaseMemberPtr = void (MpPluginBase::*)(const gmpi::MpEvent*);

// A host-taking face that is never handed out by queryInterface.
class IoldSchoolInitialisation
{
public:
    virtual int32_t setHost(gmpi::IMpUnknown* host) = 0; // [build thread]

protected:
    ~IoldSchoolInitialisation() = default;
};

class MpPluginBase
    : public wb::RefCounted<gmpi::IMpPlugin, gmpi::IMpPlugin2, IoldSchoolInitialisation, gmpi::IMpLegacyInitialization>
{
public:
    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    // The faces' operations; each face reaches the same object.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override; // [any thread]
    int32_t setHost(gmpi::IMpUnknown* host) override;                                 // [build thread]
    int32_t open() override { return 0; }                                             // [build thread]
    int32_t setBuffer(int32_t pinId, float* buffer) override;                         // [audio thread]
    // [audio thread]
    int32_t receiveMessageFromGui(int32_t /*id*/, int32_t /*size*/, const void* /*data*/) override { return 0; }

    virtual ~MpPluginBase();
    virtual void onMidiMessageLegacy(int32_t /*pin*/, const uint8_t* /*bytes*/, int32_t /*size*/) {} // [audio thread]
    // [audio thread]
    virtual void onMidiMessage(int32_t pin, const uint8_t* bytes, int32_t size)
    {
        onMidiMessageLegacy(pin, bytes, size);
    }
    // [audio thread] After the events of one instant when any of them set a value or streaming.
    virtual void onSetPins() {}
    virtual void onSetStreaming(bool isStreaming) = 0; // [audio thread]
    virtual void onGraphStart();                       // [audio thread]

    // [build thread] Pin registration, in the constructor. An id of -1 takes the next free id (0 for the first).
    void initializePin(MpPinBase& pin, MpBaseMemberPtr handler = nullptr);
    void initializePinWithId(int32_t id, MpPinBase& pin, MpBaseMemberPtr handler = nullptr); // [build thread]
    // [build thread]
    template <class Module> void initializePin(MpPinBase& pin, void (Module::*handler)(const gmpi::MpEvent*))
    {
        initializePin(pin, static_cast<MpBaseMemberPtr>(handler));
    }

    gmpi::IMpHost* getHost() const { return host_; }            // [engine thread]
    int32_t getBlockPosition() const { return blockPosition_; } // [audio thread]
    int32_t getBlockSize();                                     // [engine thread]
    float getSampleRate();                                      // [engine thread]
    // [audio thread] The countdown becomes the host's block size.
    void resetSleepCountdown() { sleepCountdown_ = getBlockSize(); }
    // [audio thread] After an output change at `blockPosition`: a whole block of the host's size is processed after
    // it before the module may sleep, so its output buffers hold nothing older than that change. A
    // later requirement already counted (another output changed later in the same stretch) stands.
    // The event loop takes a stretch off the countdown after running it, so a change inside the
    // stretch is counted from where the stretch began.
    void resetSleepCountdown(int32_t blockPosition)
    {
        const int32_t needed = getBlockSize() + blockPosition - blockPosition_;
        if (sleepCountdown_ < needed)
            sleepCountdown_ = needed;
    }
    // [audio thread]
    void raiseSleepCountdown(int32_t atLeast)
    {
        if (sleepCountdown_ < atLeast)
            sleepCountdown_ = atLeast;
    }
    MpPinBase* getPin(int32_t id) const; // [engine thread]

    // [audio thread] The default handler of MIDI inputs: the module's MIDI handler.
    void midiHelper(const gmpi::MpEvent* e);

protected:
    // The sleep rule over `frames` samples from the block position, which it advances: while
    // sleeping is allowed the module's runStretch(n) processes stretches of the countdown, and the
    // host is asked to sleep once it runs out (unless a later event of the span holds sleep off).
    // False when sleeping is not allowed: the rest ran in one stretch.
    template <class Module> bool runWithSleep(int32_t frames, Module& module);
    bool sleepAllowed() const { return sleepMode_ == 1 || (sleepMode_ == -1 && streamingPinCount_ == 0); }

    // Runs one group of events with the same time: the three passes and onSetPins.
    void dispatchEventGroup(const gmpi::MpEvent* first, const gmpi::MpEvent* end);

    gmpi::IMpHost* host_ = nullptr;
    gmpi::IGmpiHost* gmpiHost_ = nullptr;
    std::map<int32_t, MpPinBase*> pins_;
    int32_t blockPosition_ = 0;
    int32_t sleepCountdown_ = 0;
    int32_t streamingPinCount_ = 0;
    int32_t sleepMode_ = -1; // -1 sleep when no audio pin streams, 0 never, 1 always allowed
    bool maySleepNow_ = true;
};
