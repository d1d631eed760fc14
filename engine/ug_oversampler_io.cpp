/*
 * Carries audio and events over both edges of an oversampled container. partnerPins[i] is the
 * outer pin for plugs[i]; the in-module reads its buffer and the out-module writes it directly, so
 * no outer copy is made. Both modules advance outerPosition and phase together at the end of a
 * process call, which lets inner chunks of uneven length add up to whole outer samples. A pin goes
 * from streaming to tail, holding and quiet: stop events start the descent, the process routines
 * carry it on, and a start event returns it to streaming. Factor, filter and pins must be settled
 * before Open, which sizes the per-pin state from them.
 */
#include "engine/ug_oversampler_io.h"

#include "core/TextEncoding.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/LookupTable.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace oversampling;

namespace
{
constexpr int32_t historyLead = 20; // the interpolator reads 16 outer samples, 20 behind the newest
} // namespace

// ---------------------------------------------------------------------------------------------
// Both modules

ug_oversampler_io::ug_oversampler_io()
{
    flags |= UGF_POLYPHONIC_AGREGATOR; // the feedback search never enters the edge
}

// Grows plugs and partnerPins by one entry each, which keeps the shared index that the process
// routines and event handlers rely on. PF_CV is the one flag taken over, because Open picks the
// Gaussian table instead of the sinc table by it.
UPlug* ug_oversampler_io::addBoundaryPin(UPlug* partner)
{
    auto* plug = new UPlug(this, insideDirection(), static_cast<PinDatatype>(partner->datatype));
    plug->flags |= partner->flags & PF_CV;
    AddPlug(plug);
    plug->CreateBuffer();
    partnerPins.push_back(partner);
    return plug;
}

// The index selects just the returned pin; the partner is appended. Clones must therefore be
// paired in index order from 0, or partnerPins no longer lines up with plugs.
UPlug* ug_oversampler_io::pairBoundaryPin(int32_t index, UPlug* partner)
{
    partnerPins.push_back(partner);
    return GetPlug(index);
}

// Without an owner there is no clock offset to subtract, so the time is merely divided; the max
// keeps a factor of 0 from dividing by zero.
int64_t ug_oversampler_io::OuterTime(int64_t innerTime) const
{
    return owner ? owner->OuterTime(innerTime) : innerTime / std::max(factor, 1);
}

// The byte count must match the datatype, as the same eight zero bytes serve for all of them.
// Types not listed go out with length 0, an empty value.
void ug_oversampler_io::SendInitialValue(UPlug* plug, int64_t time)
{
    const char zeros[8] = {};
    switch (plug->datatype)
    {
    case DT_FSAMPLE:
    case DT_MIDI:
        return;
    case DT_ENUM:
    case DT_FLOAT:
    case DT_INT:
        plug->Transmit(time, 4, zeros);
        return;
    case DT_DOUBLE:
    case DT_INT64:
        plug->Transmit(time, 8, zeros);
        return;
    case DT_BOOL:
        plug->Transmit(time, 1, zeros);
        return;
    default:
        plug->Transmit(time, 0, zeros);
        return;
    }
}

// Copies what the prototype was configured with. owner and partnerPins are left out, since a clone
// stands at the edge of its own oversampler and is paired with that one's mirror pins.
void ug_oversampler_io::CopyIoSettings(ug_oversampler_io* clone) const
{
    clone->factor = factor;
    clone->filterLatency = filterLatency;
}

// Returns null when the table can't be had or is smaller than asked; the process routines then
// pass over the pin. The lock is held through the fill, so a caller that finds filled already set
// also finds the coefficients complete.
float* ug_oversampler_io::SharedTable(const std::wstring& name, int32_t entries,
                                      const std::function<void(float*)>& fill)
{
    LookupTable* table = nullptr;
    audioMaster->AllocateSharedMemory(name, &table, -1, entries, false, true, true);
    if (!table || !table->data || table->size < entries)
        return nullptr;
    // Another engine may be filling it: the fill runs under the filters' lock.
    std::lock_guard lock(filterDesignLock());
    if (!table->filled.exchange(true))
        fill(static_cast<float*>(table->data));
    return static_cast<float*>(table->data);
}

// ---------------------------------------------------------------------------------------------
// In-module

ug_base* ug_oversampler_in::Clone()
{
    auto* clone = static_cast<ug_oversampler_in*>(ug_base::Clone());
    CopyIoSettings(clone);
    clone->tailLength = tailLength;
    return clone;
}

// Reports this module's own delay and asks nothing upstream: inside the container it is where the
// signals begin.
int32_t ug_oversampler_in::CalcLatency()
{
    latency = filterLatency;
    return latency;
}

int32_t ug_oversampler_in::Open()
{
    ug_base::Open();
    // In inner samples: with factor 4 and at least one pin it is 84. resumeInterpolator loads it
    // into running countdowns.
    tailLength = plugs.empty() ? factor : 21 * factor;
    const int32_t entries = interpolatorTaps * factor;
    float* sinc = nullptr;
    float* gauss = nullptr;
    interpolators.assign(plugs.size(), {});
    countdown.assign(plugs.size(), -1);
    pinState.assign(plugs.size(), streaming);
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        if (plugs[i]->datatype != DT_FSAMPLE)
            continue;
        const bool gaussian = (plugs[i]->flags & PF_CV) != 0;
        float*& table = gaussian ? gauss : sinc;
        // One sinc and one Gaussian table serve all pins of their kind, so each is fetched once
        // and the pointer reused.
        if (!table)
            table = SharedTable(interpolatorTableName(factor, gaussian), entries,
                                [this, gaussian](float* t) { fillInterpolatorTable(t, factor, gaussian); });
        Interpolator& interpolator = interpolators[i];
        interpolator.table = table;
        // Interpolator::write starts at 20, the same figure as historyLead, so the first 20 zeros
        // count as the past before the first outer sample. The two numbers must change together.
        // The rest is room for the samples pushed in one call.
        interpolator.history.assign(static_cast<size_t>(audioMaster->GetBlockSize() + historyLead + 4), 0.0f);
    }
    ScheduleCall(clock, &ug_oversampler_in::StartProcessing);
    return 0;
}

void ug_oversampler_in::StartProcessing(ug_base* module, EngineEvent*)
{
    module->SetProcessRoutine(&ug_oversampler_in::process);
}

// Counts at zero or below stay as they are, so a pin whose countdown has run out is not set going
// again.
void ug_oversampler_in::resumeInterpolator()
{
    phase = 0;
    for (int32_t& c : countdown)
        if (c > 0)
            c = tailLength;
}

void ug_oversampler_in::HandleEvent(EngineEvent* e)
{
    // A negative parm1 turns into a huge size_t, so the single upper bound check rejects it too
    // and plug becomes null.
    const auto pin = static_cast<size_t>(e->parm1);
    UPlug* plug = pin < plugs.size() ? plugs[pin] : nullptr;
    switch (e->eventType)
    {
    case UET_EVENT_SETPIN:
    case UET_EVENT_MIDI:
        // Values are held back by the filter's delay so that they stay aligned with the audio,
        // which leaves the interpolator that much later.
        if (plug)
            plug->Transmit(e->time + filterLatency, e->parm2, e->Data());
        return;
    case UET_EVENT_STREAMING_START:
        if (plug && plug->datatype == DT_FSAMPLE)
        {
            plug->TransmitState(e->time, ST_RUN);
            pinState[pin] = streaming;
        }
        return;
    case UET_EVENT_STREAMING_STOP:
        if (plug && plug->datatype == DT_FSAMPLE)
        {
            // The input is static now, but the interpolator still holds older samples, so the pin
            // keeps running. process sends ST_ONE_OFF once this countdown, in inner samples, is
            // used up.
            plug->TransmitState(e->time, ST_RUN);
            countdown[pin] = 2 * filterLatency;
            pinState[pin] = tail;
        }
        return;
    case UET_GRAPH_START:
        ug_base::HandleEvent(e);
        for (size_t i = 0; i < plugs.size(); ++i)
        {
            UPlug* p = plugs[i];
            if (p->datatype != DT_FSAMPLE)
            {
                SendInitialValue(p, e->time);
                continue;
            }
            // Until the outside says it streams, a pin runs its tail out and then holds.
            const bool wired = i < partnerPins.size() && !partnerPins[i]->connections.empty();
            if (wired)
            {
                p->TransmitState(e->time, ST_RUN);
                pinState[i] = tail;
                countdown[i] = 2 * filterLatency;
            }
            else
            {
                pinState[i] = quiet;
            }
        }
        return;
    default:
        ug_base::HandleEvent(e);
        return;
    }
}

void ug_oversampler_in::process(int32_t bufferOffset, int32_t sampleFrames)
{
    // Number of outer samples completed in this chunk. With factor 4, phase 3 and 6 frames it is 9
    // / 4 = 2, and the phase left over at the end is 1.
    const int32_t pushes = (sampleFrames + phase) / factor;
    for (size_t i = plugs.size(); i-- > 0;)
    {
        Interpolator& interpolator = interpolators[i];
        // Open gives tables to audio pins alone, so this skips the value pins as well as pins
        // whose table could not be had.
        if (!interpolator.table)
            continue;
        UPlug* mirror = partnerPins[i];
        const float* outer = mirror->GetSamplePtr();
        float* out = plugs[i]->GetSamplePtr();
        if (mirror->connections.empty() || !outer || !out)
            continue;

        // 1. The new outer samples join the history, which moves back to the start when full.
        std::vector<float>& history = interpolator.history;
        // Between calls write - read stays at 20, so the move carries just those samples to the
        // front. They must survive, because the next outputs are computed from them.
        if (interpolator.write + pushes > static_cast<int32_t>(history.size()))
        {
            std::memmove(history.data(), history.data() + interpolator.read,
                         sizeof(float) * static_cast<size_t>(interpolator.write - interpolator.read));
            interpolator.write -= interpolator.read;
            interpolator.read = 0;
        }
        std::memcpy(history.data() + interpolator.write, outer + outerPosition, sizeof(float) * pushes);
        interpolator.write += pushes;

        // 2. The outputs this pin's state asks for.
        int32_t computed = 0;
        switch (pinState[i])
        {
        case streaming:
            computed = sampleFrames;
            break;
        case tail:
            computed = std::min(countdown[i], sampleFrames);
            countdown[i] -= computed;
            break;
        default:
            break;
        }

        int32_t read = interpolator.read;
        int32_t p = phase;
        out += bufferOffset;
        for (int32_t j = 0; j < computed; ++j)
        {
            // The table holds one row of taps per phase. With 16 taps and phase 3 the row starts
            // at entry 48; the history window stays put until the phase wraps, then moves on by
            // one outer sample.
            const float* taps = interpolator.table + interpolatorTaps * p;
            const float* h = history.data() + read;
            float sum = 0.0f;
            for (int32_t k = 0; k < interpolatorTaps; ++k)
                sum += taps[k] * h[k];
            out[j] = sum;
            if (++p == factor)
            {
                p = 0;
                ++read;
            }
        }
        // Advances even when nothing was computed, so a holding or quiet pin keeps current history
        // and can stream again at once.
        interpolator.read += pushes;

        int32_t done = computed;
        // With a countdown of 100 and chunks of 64, the first call computes 64 and the second 36;
        // ST_ONE_OFF is then sent for clock + 36 and the other 28 samples are already held. A tail
        // that ends exactly with a chunk changes state in the next call.
        if (pinState[i] == tail && done < sampleFrames)
        {
            plugs[i]->TransmitState(clock + done, ST_ONE_OFF);
            pinState[i] = holding;
            countdown[i] = audioMaster->GetBlockSize();
        }
        // Holding writes the constant for a whole block's length, over several calls if need be,
        // so that no stale tail samples remain in the buffer once the pin is quiet and no longer
        // written.
        if (pinState[i] == holding && done < sampleFrames)
        {
            const int32_t n = std::min(countdown[i], sampleFrames - done);
            const float value = outer[std::min(outerPosition + pushes, audioMaster->GetBlockSize() - 1)];
            std::fill(out + done, out + done + n, value);
            countdown[i] -= n;
            done += n;
            if (done < sampleFrames)
                pinState[i] = quiet;
        }
    }
    // Shared by all pins, so both are changed only after the loop. outerPosition just grows here
    // and has to be set back for each new outer block.
    outerPosition += pushes;
    phase = (sampleFrames + phase) % factor;
}

// ---------------------------------------------------------------------------------------------
// Out-module

ug_base* ug_oversampler_out::Clone()
{
    auto* clone = static_cast<ug_oversampler_out*>(ug_base::Clone());
    CopyIoSettings(clone);
    clone->layout = layout;
    clone->useFir = useFir;
    clone->filterType = filterType;
    clone->tailLength = tailLength;
    return clone;
}

// Must run before Open, which chooses between FIR and elliptic filter, and sizes the rings, from
// the layout stored here.
void ug_oversampler_out::setUpLatency(int32_t filter, int32_t oversampling)
{
    filterType = filter;
    factor = oversampling;
    layout = outputFilterLayout(filter, oversampling);
    useFir = layout.useFir;
    filterLatency = layout.latency;
    tailLength = layout.tailLength;
    ownLatency = filterLatency;
}

int32_t ug_oversampler_out::Open()
{
    ug_base::Open();
    const size_t pins = plugs.size();
    countdown.assign(pins, -1);
    pinState.assign(pins, streaming);

    std::lock_guard lock(filterDesignLock());
    if (!useFir)
    {
        iirStates.assign(pins, {});
        IirState prototype;
        std::string failure;
        const auto design = designEllipticLowPass(layout.iirOrder, factor, &failure);
        // A message left from an earlier Open would make the next graph start fail although the
        // design now succeeded.
        designFailure.clear();
        if (design)
        {
            // Capped because IirState has fixed arrays of maxIirSections. processIir never divides
            // by a leading denominator coefficient, so the stages have to come normalised to a0 =
            // 1.
            prototype.count = std::min(design->getNumStages(), maxIirSections);
            for (int32_t s = 0; s < prototype.count; ++s)
                prototype.sections[s] = {
                    static_cast<float>(design->getA(s, 0)), static_cast<float>(design->getA(s, 1)),
                    static_cast<float>(design->getA(s, 2)), static_cast<float>(design->getB(s, 0)),
                    static_cast<float>(design->getB(s, 1)), static_cast<float>(design->getB(s, 2))};
        }
        else
        {
            designFailure = L"The output filter of an oversampled container could not be designed: " +
                            utf8ToWide(failure.empty() ? std::string("unknown reason") : failure);
            ShowMessage(designFailure);
        }
        // Every pin gets the same coefficients but its own w1 and w2, starting at zero.
        for (IirState& state : iirStates)
            state = prototype;
        return 0;
    }

    firStates.assign(pins, {});
    const float* tables[2] = {};
    for (size_t i = 0; i < pins; ++i)
    {
        if (plugs[i]->datatype != DT_FSAMPLE)
            continue;
        const bool gaussian = (plugs[i]->flags & PF_CV) != 0;
        const float*& table = tables[gaussian ? 1 : 0];
        if (!table)
            table = SharedTable(firTableName(layout, factor, gaussian), layout.taps,
                                [this, gaussian](float* t) { fillFirTable(t, layout, factor, gaussian); });
        FirState& state = firStates[i];
        state.table = table;
        const int32_t kept = layout.taps + layout.pad;
        // Before a call the ring holds the kept samples plus up to factor - 1 that have not yet
        // made a full outer sample; one chunk must fit behind them. The extra 2 * factor and block
        // size provide that room.
        state.ring.assign(static_cast<size_t>(kept + 2 * factor + audioMaster->GetBlockSize() + 4), 0.0f);
        state.read = 0;
        state.write = kept;
    }
    return 0;
}

void ug_oversampler_out::ReportRunFailure()
{
    // The shell marks the run failed too, so no recorder of it replaces an earlier file.
    if (IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr)
        shell->ReportRunFailure(designFailure);
    if (WbAudioMaster* top = GetTopAudioMaster())
        top->RequestRestart();
}

void ug_oversampler_out::HandleEvent(EngineEvent* e)
{
    const auto pin = static_cast<size_t>(e->parm1);
    UPlug* plug = pin < plugs.size() ? plugs[pin] : nullptr;
    UPlug* partner = pin < partnerPins.size() ? partnerPins[pin] : nullptr;
    switch (e->eventType)
    {
    case UET_EVENT_SETPIN:
    case UET_EVENT_MIDI:
        // The delay is added on the inner clock, before conversion. With factor 4, clockOffset 0
        // and a latency of 24, an event at inner time 1000 leaves at outer time 1024 / 4 = 256.
        if (partner)
            partner->Transmit(OuterTime(e->time + filterLatency), e->parm2, e->Data());
        return;
    case UET_EVENT_STREAMING_START:
        if (plug && partner && plug->datatype == DT_FSAMPLE)
        {
            pinState[pin] = streaming;
            partner->TransmitState(OuterTime(e->time), ST_RUN);
        }
        return;
    case UET_EVENT_STREAMING_STOP:
        if (plug && partner && plug->datatype == DT_FSAMPLE)
        {
            pinState[pin] = tail;
            // The elliptic filter needs no countdown here: processIir finds the end of the tail by
            // watching the output settle, and sets the countdown when it enters holding.
            if (useFir)
                countdown[pin] = tailLength;
            partner->TransmitState(OuterTime(e->time), ST_RUN);
        }
        return;
    case UET_GRAPH_START:
        // After a failed design the sections are empty and processIir would pass the input on
        // unfiltered, so the check comes before a process routine is chosen.
        if (!designFailure.empty())
        {
            // Silence in place of the container's sound would pass for a good render: the run fails.
            SetProcessRoutine(&ug_base::DoNothing);
            ReportRunFailure();
        }
        else if (useFir)
            SetProcessRoutine(&ug_oversampler_out::processFir);
        else
            SetProcessRoutine(&ug_oversampler_out::processIir);
        for (size_t i = 0; i < plugs.size() && i < partnerPins.size(); ++i)
        {
            SendInitialValue(partnerPins[i], OuterTime(e->time));
            // Until the inside says it streams, a pin settles and then holds.
            pinState[i] = tail;
            countdown[i] = tailLength;
        }
        return;
    default:
        ug_base::HandleEvent(e);
        return;
    }
}

// Runs the recursive filter on every inner sample, since each result depends on the ones before,
// and stores one in factor. Holding and quiet pins skip the filter; its memory stays as settled,
// which suits their constant input.
void ug_oversampler_out::processIir(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t outputs = (sampleFrames + phase) / factor;
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        const int32_t state = pinState[i];
        UPlug* in = plugs[i];
        if (state == quiet || in->datatype != DT_FSAMPLE)
            continue;
        const float* input = in->GetSamplePtr();
        float* out = partnerPins[i]->GetSamplePtr();
        if (!input || !out)
            continue;
        input += bufferOffset;
        out += outerPosition;

        if (state == holding)
        {
            // Counts outer samples, unlike the countdown in processFir. outputs can be 0 for a
            // short chunk, which leaves the pin as it is.
            const int32_t n = std::min(countdown[i], outputs);
            std::fill(out, out + n, input[0]);
            countdown[i] -= n;
            if (countdown[i] <= 0)
            {
                pinState[i] = quiet;
                partnerPins[i]->TransmitState(OuterTime(clock + sampleFrames), ST_ONE_OFF);
            }
            continue;
        }

        IirState& s = iirStates[i];
        int32_t p = phase;
        int32_t written = 0;
        for (int32_t j = 0; j < sampleFrames; ++j)
        {
            float x = input[j];
            for (int32_t k = 0; k < s.count; ++k)
            {
                // Each section keeps two past values of w and feeds its result to the next
                // section, so the order of sections and of these updates matters: w2 must take the
                // old w1 before w replaces it.
                const IirSection& c = s.sections[k];
                const float w = x - c.a1 * s.w1[k] - c.a2 * s.w2[k];
                x = c.b0 * w + c.b1 * s.w1[k] + c.b2 * s.w2[k];
                s.w2[k] = s.w1[k];
                s.w1[k] = w;
            }
            // The first inner sample of each group is kept. With factor 4, phase 2 and 4 frames,
            // the sample at j = 2 goes to out[1]; outerPosition then moves by 1, so the next call
            // finds that slot already filled as its out[0].
            if (p == 0)
                out[written] = x;
            if (++p == factor)
            {
                p = 0;
                ++written;
            }
        }

        if (state == tail)
        {
            const float v = input[0];
            // Settled means no output strays from the input's value, or more than 20 outputs
            // follow the last that did: after a stray one, 20 good outputs bring the counter to 0
            // and the 21st to -1. With no outputs it stays 0 and the tail goes on.
            int32_t counter = 0;
            for (int32_t j = 0; j < outputs; ++j)
                counter = std::fabs(out[j] - v) >= 1e-6f ? 20 : counter - 1;
            if (counter < 0)
            {
                pinState[i] = holding;
                countdown[i] = audioMaster->GetBlockSize();
            }
        }
    }
    outerPosition += outputs;
    phase = (sampleFrames + phase) % factor;
}

// Has no feedback, so it computes just the samples that are kept, one window of taps per outer
// sample. The ring takes in every inner sample, whatever the pin's state.
void ug_oversampler_out::processFir(int32_t bufferOffset, int32_t sampleFrames)
{
    const int32_t outputs = (sampleFrames + phase) / factor;
    const int32_t taps = layout.taps;
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        UPlug* in = plugs[i];
        FirState& s = firStates[i];
        const float* input = in->GetSamplePtr();
        float* out = partnerPins[i]->GetSamplePtr();
        if (in->datatype != DT_FSAMPLE || !s.table || !input || !out)
            continue;
        input += bufferOffset;
        out += outerPosition;

        std::vector<float>& ring = s.ring;
        // After the move the ring starts with the unread samples, including those of an unfinished
        // outer sample, so windows continue across calls without a gap.
        if (s.write + sampleFrames > static_cast<int32_t>(ring.size()))
        {
            std::memmove(ring.data(), ring.data() + s.read, sizeof(float) * static_cast<size_t>(s.write - s.read));
            s.write -= s.read;
            s.read = 0;
        }
        // A quiet pin keeps its history current (its input is constant) but computes nothing.
        std::memcpy(ring.data() + s.write, input, sizeof(float) * static_cast<size_t>(sampleFrames));
        s.write += sampleFrames;
        if (pinState[i] == quiet)
        {
            // The same distance the output loop would have moved, so write - read stays bounded
            // and the pin can start streaming with a correct window.
            s.read += outputs * factor;
            continue;
        }

        for (int32_t j = 0; j < outputs; ++j)
        {
            const float* x = ring.data() + s.read;
            float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f, sum3 = 0.0f;
            // Takes four taps per step with separate sums, so layout.taps must be a multiple of 4
            // or the last step reads past the table.
            for (int32_t k = 0; k < taps; k += 4)
            {
                sum0 += s.table[k] * x[k];
                sum1 += s.table[k + 1] * x[k + 1];
                sum2 += s.table[k + 2] * x[k + 2];
                sum3 += s.table[k + 3] * x[k + 3];
            }
            out[j] = (sum0 + sum1) + (sum2 + sum3);
            s.read += factor;
        }

        if (pinState[i] != streaming)
        {
            // Counts inner samples. With 10 left and 64 frames the count becomes -54, and
            // ST_ONE_OFF is timed at clock + 10, where the tail ended; before is clamped so the
            // event is never dated ahead of this chunk.
            const int32_t before = countdown[i];
            countdown[i] -= sampleFrames;
            if (countdown[i] < 0)
            {
                if (pinState[i] == tail)
                {
                    partnerPins[i]->TransmitState(OuterTime(clock + std::max(before, 0)), ST_ONE_OFF);
                    pinState[i] = holding;
                    // Adding to the negative rest takes the samples already past the tail's end
                    // off the holding time. The filter goes on computing while holding, so the
                    // constant spreads through the outer buffer before the pin falls quiet.
                    countdown[i] += (audioMaster->GetBlockSize() + 1) * factor;
                }
                else
                {
                    pinState[i] = quiet;
                }
            }
        }
    }
    outerPosition += outputs;
    phase = (sampleFrames + phase) % factor;
}
