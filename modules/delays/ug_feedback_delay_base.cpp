/*
 * Carries event values such as MIDI, numbers, texts and blobs across a feedback loop with two
 * linked halves of one template. InsertHelperModules makes the out-half at build time and points
 * the two at each other through `partner`; Open then derives the delay from their sort orders.
 * While running, the in-half's HandleEvent restamps incoming values and queues them on the
 * out-half, whose own HandleEvent transmits them.
 */
#include "modules/delays/ug_feedback_delay_base.h"

#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ListedPinCache.h"
#include "engine/UPlug.h"
#include "modules/delays/FeedbackPair.h"

namespace
{
// The size of the zero value "Out" starts with, as the engine's value handling reads the
// datatype: eight bytes for double and int64, none for texts and blobs, four for the rest.
constexpr int32_t initialValueSize(int datatype)
{
    switch (datatype)
    {
    case DT_DOUBLE:
    case DT_INT64:
        return 8;
    case DT_TEXT:
    case DT_BLOB:
    case DT_STRING_UTF8:
        return 0;
    default:
        return 4;
    }
}
} // namespace

// Either half may be destroyed first. Clearing the survivor's pointer keeps its later `partner`
// tests truthful instead of leaving it pointing at freed memory.
template <int Datatype, int Half> ug_feedback_delay_base<Datatype, Half>::~ug_feedback_delay_base()
{
    if (partner)
        partner->partner = nullptr;
}

// The order of the pins is relied on elsewhere: "Out" is at position 1 in both halves, which is
// why Open and HandleEvent can use plugs[1] for either, and the in-half's link is at position 2,
// the value of linkPlug.
template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::ListPins(InterfaceObjectArray& pins)
{
    constexpr auto carried = static_cast<PinDatatype>(Datatype);
    if constexpr (Half == 0)
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr); // link to the out-half
    }
    else
    {
        AddInterfaceObject(pins, nullptr, L"", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr); // link from the in-half
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
    }
}

template <int Datatype, int Half> const ListedPinCache* ug_feedback_delay_base<Datatype, Half>::CachedPins() const
{
    return &ListedPinCache::Of<ug_feedback_delay_base>();
}

template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::InsertHelperModules()
{
    if constexpr (Half == 0)
    {
        // A module that already has its out-half must not make a second one, and without a parent
        // container no pair is made; `partner` then stays null and HandleEvent drops incoming
        // values.
        if (partner || !parentContainer)
            return;
        auto* out = new Partner();
        partner = out;
        out->partner = this;
        JoinFeedbackPair(this, out, linkPlug, {1});
    }
}

template <int Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::ReconnectCopy(ug_base* prototype, CloneMap& cloneMap)
{
    ug_base::ReconnectCopy(prototype, cloneMap);
    LinkCopiedPartners<ug_feedback_delay_base, Partner>(this, prototype, cloneMap);
}

// Polyphony and voice numbers spread through the pair as if it were one module.
template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::PropagatePolyphonicUpstream()
{
    ug_base::PropagatePolyphonicUpstream();
    // The partner's ug_base version is called by its qualified name on purpose: its override would
    // call back into this half, and the two would recurse without end.
    if (partner)
        partner->ug_base::PropagatePolyphonicUpstream();
}

template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::PropagateVoiceNumberUpstream(int32_t n)
{
    ug_base::PropagateVoiceNumberUpstream(n);
    if (partner)
        partner->ug_base::PropagateVoiceNumberUpstream(n);
}

template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::RelinkFeedbackPlug(int32_t /*voice*/)
{
    if constexpr (Half == 0)
        RemoveFeedbackPair(this, partner, linkPlug); // may destroy this module
}

template <int Datatype, int Half> int32_t ug_feedback_delay_base<Datatype, Half>::Open()
{
    ug_base::Open();
    // The delay depends on the sort orders, so they must be settled before Open. With the out-half
    // at 3, the in-half at 7 and a block of 64 samples, the delay is 64; with the order reversed,
    // or with no partner, it is 0.
    if constexpr (Half == 0)
    {
        // Inside a loop the out-half runs first, so what arrives here leaves it a block later.
        delay = partner && partner->sortOrder < sortOrder ? audioMaster->GetBlockSize() : 0;
    }
    snapshotMode = audioMaster->IsSnapshotMode();
    // MIDI is a stream of messages with no resting value, so only the other datatypes send a
    // starting zero. The eight zero bytes cover the largest size returned by initialValueSize.
    if constexpr (Datatype != DT_MIDI)
    {
        static constexpr char zeros[8] = {};
        plugs[1]->Transmit(clock, initialValueSize(Datatype), zeros);
    }
    return 0;
}

template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::HandleEvent(EngineEvent* e)
{
    // Only values and MIDI messages cross the pair; other events are for this module itself and
    // get the base handling.
    if (e->eventType != UET_EVENT_SETPIN && e->eventType != UET_EVENT_MIDI)
    {
        ug_base::HandleEvent(e);
        return;
    }
    if constexpr (Half == 0)
    {
        // The value is dropped here with its payload still attached to `e`, since nothing has been
        // moved yet.
        if (snapshotMode || !partner)
            return;
        // The payload moves to the copy the out-half receives.
        auto* copy = new EngineEvent(e->time + delay, e->eventType, e->parm1, e->parm2, e->parm3, e->parm4);
        // The payload must belong to one event only, so the original lets go of it as the copy
        // takes it. With a delay of 64, a value stamped 1010 reaches the out-half stamped 1074.
        copy->extraData = e->extraData;
        e->extraData = nullptr;
        partner->AddEvent(copy, Datatype);
    }
    else
    {
        // The in-half has already added the delay to the time, so it is passed on as it is; parm2
        // is the size that goes with the data.
        plugs[1]->Transmit(e->time, e->parm2, e->Data());
    }
}

// The member bodies are in this .cpp, so other translation units can link only to the
// instantiations listed here. A new datatype needs a line for each half, because each half refers
// to the other through Partner.
template class ug_feedback_delay_base<DT_MIDI, 0>;
template class ug_feedback_delay_base<DT_FLOAT, 0>;
template class ug_feedback_delay_base<DT_INT, 0>;
template class ug_feedback_delay_base<DT_TEXT, 0>;
template class ug_feedback_delay_base<DT_DOUBLE, 0>;
template class ug_feedback_delay_base<DT_BOOL, 0>;
template class ug_feedback_delay_base<DT_INT64, 0>;
template class ug_feedback_delay_base<DT_BLOB, 0>;
template class ug_feedback_delay_base<DT_MIDI, 1>;
template class ug_feedback_delay_base<DT_FLOAT, 1>;
template class ug_feedback_delay_base<DT_INT, 1>;
template class ug_feedback_delay_base<DT_TEXT, 1>;
template class ug_feedback_delay_base<DT_DOUBLE, 1>;
template class ug_feedback_delay_base<DT_BOOL, 1>;
template class ug_feedback_delay_base<DT_INT64, 1>;
template class ug_feedback_delay_base<DT_BLOB, 1>;

namespace
{
// Only half 0 is registered; the out-half is made by InsertHelperModules.
template <int Datatype> RegisterOutcome registerFeedbackDelay(const wchar_t* id, const wchar_t* name)
{
    return registerModuleNamed(id, name, L"Special/Feedback", &ug_feedback_delay_base<Datatype, 0>::CreateInstance,
                               0x20100);
}

// These constants exist for their initializers, which register the modules during static
// initialization; their values are not read here.
[[maybe_unused]] const RegisterOutcome midiRegistered =
    registerFeedbackDelay<DT_MIDI>(L"Feedback Delay - MIDI", L"Feedback - MIDI");
[[maybe_unused]] const RegisterOutcome floatRegistered =
    registerFeedbackDelay<DT_FLOAT>(L"WB Feedback Delay - Float", L"Feedback - Float");
[[maybe_unused]] const RegisterOutcome intRegistered =
    registerFeedbackDelay<DT_INT>(L"WB Feedback Delay - Int", L"Feedback - Int");
[[maybe_unused]] const RegisterOutcome textRegistered =
    registerFeedbackDelay<DT_TEXT>(L"WB Feedback Delay - Text", L"Feedback - Text");
[[maybe_unused]] const RegisterOutcome doubleRegistered =
    registerFeedbackDelay<DT_DOUBLE>(L"WB Feedback Delay - Double", L"Feedback - Double");
[[maybe_unused]] const RegisterOutcome boolRegistered =
    registerFeedbackDelay<DT_BOOL>(L"WB Feedback Delay - Bool", L"Feedback - Bool");
[[maybe_unused]] const RegisterOutcome int64Registered =
    registerFeedbackDelay<DT_INT64>(L"WB Feedback Delay - Int64", L"Feedback - Int64");
[[maybe_unused]] const RegisterOutcome blobRegistered =
    registerFeedbackDelay<DT_BLOB>(L"WB Feedback Delay - Blob", L"Feedback - Blob");
} // namespace
