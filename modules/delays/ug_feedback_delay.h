#pragma once
// "Feedback Delay" (audio): the in-half of a pair that breaks a feedback loop by one internal
// block. The out-half, made at build time, runs early in the block and outputs what the in-half
// copied into its buffer in the block before; the input's streaming changes follow a block later.

#include "modules/midi/ug_midi_device.h"

#include <cstdint>
#include <memory>
#include <vector>

class ug_feedback_delay_out;

class ug_feedback_delay : public ug_midi_device
{
public:
    ~ug_feedback_delay() override;
    static ug_base* CreateInstance() { return new ug_feedback_delay(); }       // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    const ListedPinCache* CachedPins() const override;                         // [any thread]
    void InsertHelperModules() override;                                       // [build thread]
    void ReconnectCopy(ug_base* prototype, CloneMap& cloneMap) override;       // [build thread]
    std::unique_ptr<FeedbackTrace> FindFeedbackLoop() override;                // [build thread]
    void PropagateVoiceNumberDownstream(int32_t n) override;                   // [build thread]
    void RelinkFeedbackPlug(int32_t voice) override;                           // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override;    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    ug_feedback_delay_out* partner = nullptr;

private:
    // Process routines. [audio thread]
    void CopyToPartner(int32_t start, int32_t count);
    void CopyThenSleep(int32_t start, int32_t count);
    void ZeroPartner(int32_t start, int32_t count);

    int64_t spanEnd = 0;
    bool snapshotMode = false;
    float* input = nullptr;
    float* output = nullptr;
    float lastInputValue = -123456.0f; // none yet
    uint8_t lastInputState = 0;
    int32_t delay = 0;         // samples: one block inside a loop
    float delayTimeOut = 0.0f; // milliseconds
};

// The out-half: its audio output is written by the in-half; it reports the input's streaming
// changes at their delayed times.
class ug_feedback_delay_out : public ug_base
{
public:
    ~ug_feedback_delay_out() override;
    static ug_base* CreateInstance() { return new ug_feedback_delay_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                  // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                      // [any thread]
    const ListedPinCache* CachedPins() const override;                       // [any thread]
    void ReconnectCopy(ug_base* prototype, CloneMap& cloneMap) override;     // [build thread]
    void PropagatePolyphonicUpstream() override;                             // [build thread]
    void PropagateVoiceNumberUpstream(int32_t n) override;                   // [build thread]
    int32_t Open() override;                                                 // [audio thread]
    // A streaming change to report `offset` samples after the start of the next span. [audio thread]
    void AddPendingState(int32_t offset, uint8_t state);

    ug_feedback_delay* partner = nullptr;

private:
    void ReportStates(int32_t start, int32_t count); // [audio thread]

    struct PendingState
    {
        int32_t offset;
        uint8_t state;
    };

    float* output = nullptr;
    float delayTimeOut = 0.0f;         // milliseconds
    std::vector<PendingState> pending; // in time order
};
