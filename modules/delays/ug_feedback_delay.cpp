/*
 * Lets a signal loop be processed block by block, by splitting the delay into two modules. The
 * in-half writes its input straight into the out-half's output buffer and queues the state changes
 * there; the out-half processes no audio and only passes those states on at the right time. When
 * the out-half is sorted first, its readers see each block one block later; otherwise there is no
 * delay. As the link between them can be cut, the halves also hold pointers to each other, which
 * carry the build-time searches across.
 */
#include "modules/delays/ug_feedback_delay.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/FeedbackTrace.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ListedPinCache.h"
#include "engine/UPlug.h"
#include "modules/common/SleepCountdown.h"
#include "modules/delays/FeedbackPair.h"

#include <algorithm>
#include <cstring>

namespace
{
enum Pin : int32_t
{
    audioInPin = 0,
    audioOutPin = 1,
    delayTimeOutPin = 2,
    linkPin = 3, // in-half: output to the out-half; out-half: plug 0 is the link input
};

// "Delay Time Out": the delay in milliseconds.
float milliseconds(int32_t samples, float sampleRate)
{
    return static_cast<float>(samples) * 1000.0f / sampleRate;
}

void sendDelayTimeOut(ug_base* module, EngineEvent*)
{
    module->SendPlugValue(module->clock, module->plugs[delayTimeOutPin]);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// In-half

ug_feedback_delay::~ug_feedback_delay()
{
    // Whichever half goes first clears the other's pointer, so the survivor sees a null partner
    // and not a destroyed one.
    if (partner)
        partner->partner = nullptr;
}

void ug_feedback_delay::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Audio In", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTimeOut, L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0,
                       L"The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).", nullptr);
    AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
}

const ListedPinCache* ug_feedback_delay::CachedPins() const
{
    return &ListedPinCache::Of<ug_feedback_delay>();
}

void ug_feedback_delay::InsertHelperModules()
{
    // A second call must not make a second out-half, and without a container there is nowhere to
    // put one.
    if (partner || !parentContainer)
        return;
    auto* out = new ug_feedback_delay_out();
    partner = out;
    out->partner = this;
    JoinFeedbackPair(this, out, linkPin, {audioOutPin, delayTimeOutPin});
}

void ug_feedback_delay::ReconnectCopy(ug_base* prototype, CloneMap& cloneMap)
{
    ug_base::ReconnectCopy(prototype, cloneMap);
    LinkCopiedPartners<ug_feedback_delay, ug_feedback_delay_out>(this, prototype, cloneMap);
}

std::unique_ptr<FeedbackTrace> ug_feedback_delay::FindFeedbackLoop()
{
    auto own = ug_base::FindFeedbackLoop();
    if (!partner)
        return own;
    // What reads the delayed signal is wired to the out-half, so the search goes on from there. A
    // loop found on that side is preferred to the in-half's own, and the mark for reaching a sink
    // is copied back so that it holds for both halves.
    auto trace = partner->FindFeedbackLoop();
    if (partner->flags & UGF_REACHES_SINK)
        flags |= UGF_REACHES_SINK;
    return trace ? std::move(trace) : std::move(own);
}

void ug_feedback_delay::PropagateVoiceNumberDownstream(int32_t n)
{
    ug_base::PropagateVoiceNumberDownstream(n);
    // Continues on the far side even if the link is cut. The qualified call runs the base version
    // alone, so no override in the partner can send the call back.
    if (partner)
        partner->ug_base::PropagateVoiceNumberDownstream(n);
}

void ug_feedback_delay::RelinkFeedbackPlug(int32_t /*voice*/)
{
    RemoveFeedbackPair(this, partner, linkPin); // may destroy this module
}

int32_t ug_feedback_delay::Open()
{
    ug_midi_device::Open();
    // Inside a loop the out-half runs first: what arrives here leaves it one block later.
    delay = partner && partner->sortOrder < sortOrder ? audioMaster->GetBlockSize() : 0;
    snapshotMode = audioMaster->IsSnapshotMode();
    plugs[audioOutPin]->TransmitState(0, ST_STATIC);
    delayTimeOut = milliseconds(delay, GetSampleRate());
    ScheduleCall(clock, &sendDelayTimeOut);
    SetProcessRoutine(&ug_feedback_delay::CopyToPartner);
    return 0;
}

void ug_feedback_delay::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    // Set before the base class runs, because OnPlugStateChange measures delayed changes against
    // the end of the span in progress.
    spanEnd = clock + sampleFrames;
    ug_base::ProcessBlock(bufferOffset, sampleFrames);
}

void ug_feedback_delay::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    if (plug != plugs[audioInPin])
        return;

    // A static input that did not change is not reported again.
    bool report = true;
    if (state == ST_ONE_OFF)
    {
        const float x = plug->GetSampleAtBlockPos();
        // After streaming, the value is reported even if it equals the last static one, since the
        // out-half must learn that the stream has ended.
        report = lastInputState == ST_RUN || x != lastInputValue;
        lastInputValue = x;
    }
    if (report && partner)
    {
        // The offset counts from the start of the out-half's span. With a delay that is its next
        // span: in blocks of 64, a change at time 10 gives 10 + 64 - 64 = 10 and is sent at 64 +
        // 10 = 74. Without one the out-half still has to run in this block, so the offset counts
        // from the block's start.
        const int64_t offset = delay != 0 ? time + delay - spanEnd : time - audioMaster->GetBlockStartClock();
        partner->Wake();
        partner->AddPendingState(static_cast<int32_t>(offset), static_cast<uint8_t>(state));
    }
    lastInputState = static_cast<uint8_t>(state);

    if (snapshotMode)
    {
        SetProcessRoutine(&ug_feedback_delay::ZeroPartner);
    }
    else if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_feedback_delay::CopyToPartner);
    }
    else
    {
        ResetSleepCountdown();
        // The static value is still copied for a while, so that the partner's whole buffer holds
        // it before the copying stops.
        SetProcessRoutine(&ug_feedback_delay::CopyThenSleep);
    }
}

void ug_feedback_delay::CopyToPartner(int32_t start, int32_t count)
{
    // Written at the same position in the partner's buffer. In a loop the out-half's readers have
    // their turn earlier in the block, so they find these samples in the next one.
    float* destination = partner ? partner->plugs[audioOutPin]->GetSamplePtr() : nullptr;
    if (destination)
        std::memcpy(destination + start, input + start, sizeof(float) * static_cast<size_t>(count));
}

void ug_feedback_delay::CopyThenSleep(int32_t start, int32_t count)
{
    CopyToPartner(start, count);
    countDownToSleep(*this, count);
}

void ug_feedback_delay::ZeroPartner(int32_t start, int32_t count)
{
    // In snapshot mode silence is written instead of the input, so nothing circulates in the loop.
    float* destination = partner ? partner->plugs[audioOutPin]->GetSamplePtr() : nullptr;
    if (destination)
        std::fill(destination + start, destination + start + count, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Out-half

ug_feedback_delay_out::~ug_feedback_delay_out()
{
    if (partner)
        partner->partner = nullptr;
}

void ug_feedback_delay_out::ListPins(InterfaceObjectArray& pins)
{
    // Plugs 1 and 2 must have the same indices as in the in-half, because forwarded wires are
    // matched by index.
    AddInterfaceObject(pins, nullptr, L"", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr); // link from the in-half
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTimeOut, L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
}

const ListedPinCache* ug_feedback_delay_out::CachedPins() const
{
    return &ListedPinCache::Of<ug_feedback_delay_out>();
}

void ug_feedback_delay_out::ReconnectCopy(ug_base* prototype, CloneMap& cloneMap)
{
    ug_base::ReconnectCopy(prototype, cloneMap);
    LinkCopiedPartners<ug_feedback_delay_out, ug_feedback_delay>(this, prototype, cloneMap);
}

void ug_feedback_delay_out::PropagatePolyphonicUpstream()
{
    ug_base::PropagatePolyphonicUpstream();
    // The upstream counterpart of the in-half's downstream step: the modules feeding the pair hang
    // on the in-half.
    if (partner)
        partner->ug_base::PropagatePolyphonicUpstream();
}

void ug_feedback_delay_out::PropagateVoiceNumberUpstream(int32_t n)
{
    ug_base::PropagateVoiceNumberUpstream(n);
    if (partner)
        partner->ug_base::PropagateVoiceNumberUpstream(n);
}

int32_t ug_feedback_delay_out::Open()
{
    ug_base::Open();
    // Room for eight waiting states, so that the usual few need no allocation during processing.
    pending.reserve(8);
    plugs[audioOutPin]->TransmitState(0, ST_STATIC);
    ScheduleCall(clock,
                 [](ug_base* m, EngineEvent* e)
                 {
                     // A pair whose link was cut breaks a loop and delays by one block.
                     auto* self = static_cast<ug_feedback_delay_out*>(m);
                     if (self->plugs[0]->connections.empty())
                         self->delayTimeOut = milliseconds(m->audioMaster->GetBlockSize(), m->GetSampleRate());
                     sendDelayTimeOut(m, e);
                 });
    SetProcessRoutine(&ug_feedback_delay_out::ReportStates);
    return 0;
}

void ug_feedback_delay_out::AddPendingState(int32_t offset, uint8_t state)
{
    pending.push_back({offset, state});
}

void ug_feedback_delay_out::ReportStates(int32_t start, int32_t count)
{
    const int64_t spanStart = audioMaster->GetBlockStartClock() + start;
    size_t kept = 0;
    for (const PendingState& record : pending)
    {
        // A state due within this span is sent at its exact time; a later one stays, counted from
        // the next span: offset 70 in a span of 64 becomes 6. The records kept are packed to the
        // front in their order, and `kept` cannot overtake the record being read.
        if (record.offset < count)
            plugs[audioOutPin]->TransmitState(spanStart + record.offset, record.state);
        else
            pending[kept++] = {record.offset - count, record.state};
    }
    pending.resize(kept);
    // Sleeping with a state still waiting would delay it until something else woke the module.
    if (pending.empty())
        SleepIfIdle(start, count);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered = registerModuleNamed(
    L"Feedback Delay", L"Feedback - Volts", L"Special/Feedback", &ug_feedback_delay::CreateInstance, 0x20100);
} // namespace
