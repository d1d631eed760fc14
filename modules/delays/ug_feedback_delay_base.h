#pragma once
// The event-value feedback delays (text, MIDI, double, bool, float, int, int64, blob): one
// template over the datatype code it carries and the half (0 the registered in-half, 1 the
// out-half that it makes at build time). Inside a loop the in-half hands every value it receives to
// the out-half, which sends it on one block later; outside a loop the pair is replaced by a wire.

#include "engine/ug_base.h"

#include <cstdint>

template <int Datatype, int Half> class ug_feedback_delay_base : public ug_base
{
public:
    using Partner = ug_feedback_delay_base<Datatype, 1 - Half>;

    ug_feedback_delay_base() { SetProcessRoutine(&ug_base::SleepIfIdle); }
    ~ug_feedback_delay_base() override;
    static ug_base* CreateInstance() { return new ug_feedback_delay_base(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                       // [any thread]
    const ListedPinCache* CachedPins() const override;                        // [any thread]
    void InsertHelperModules() override;                                      // [build thread] in-half
    void ReconnectCopy(ug_base* prototype, CloneMap& cloneMap) override;      // [build thread]
    void PropagatePolyphonicUpstream() override;                              // [build thread]
    void PropagateVoiceNumberUpstream(int32_t n) override;                    // [build thread]
    void RelinkFeedbackPlug(int32_t voice) override;                          // [build thread] in-half
    int32_t Open() override;                                                  // [audio thread]
    // In-half: forwards values to the out-half; out-half: sends them on "Out". [audio thread]
    void HandleEvent(EngineEvent* e) override;

    Partner* partner = nullptr;
    int32_t delay = 0; // samples added to forwarded values (in-half)
    bool snapshotMode = false;

private:
    static constexpr int32_t linkPlug = 2; // the in-half's output to its out-half
};
