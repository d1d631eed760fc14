/*
 * Delays audio through a circular buffer with feedback and a modulated read position. The state of
 * the pins selects one of eight process variants, so each sample reads only what changes. While
 * the input streams the variant runs directly; with a static input it runs inside TailWatch, which
 * puts the module to sleep after enough silent output. ResizeBuffer sets the buffer, its lengths
 * and the write position together, and the process code relies on them agreeing.
 */
#include "modules/delays/ug_delay.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "platform/FloatToInt.h"

#include <cmath>

namespace
{
enum Pin : int32_t
{
    signalInPin = 0,
    modulationPin = 1,
    signalOutPin = 2,
    delayTimePin = 3,
    interpolatePin = 4,
    feedbackPin = 5,
};

// Entry 1e7 at the end of a new buffer marks the wrap copy as not written yet.
constexpr float unwrittenMarker = 10000000.0f;

struct ReadOffset
{
    int32_t whole;
    float fraction;
};

// The read offset for d = (offset - modulation) * N + 1: d truncated and limited to 1..L, the
// fraction only with interpolation and only inside those limits. NaN reads at 1.
template <bool Interpolate> ReadOffset readOffset(float d, int32_t length)
{
    if (!(d >= 1.0f))
        return {1, 0.0f};
    if (d >= static_cast<float>(length))
        return {length, 0.0f};
    const int32_t whole = wb::platform::truncateToInt(d);
    return {whole, Interpolate ? d - static_cast<float>(whole) : 0.0f};
}
} // namespace

int32_t ug_delay::DelaySamples(float sampleRate, float seconds)
{
    const float samples = sampleRate * seconds;
    if (!(samples >= 1.0f))
        return 1;
    // The rate is truncated before it is multiplied, so the limit is a whole number of samples per
    // second times ten: 441000 at 44100 Hz.
    if (samples > sampleRate * 10.0f)
        return wb::platform::truncateToInt(sampleRate) * 10;
    return wb::platform::truncateToInt(samples);
}

void ug_delay::ListPins(InterfaceObjectArray& pins)
{
    ListDelayPins(pins, L"5", L"5,-5,5,-5", L"Varies the delay time dynamically ( -5V to +5V )", L"0.25");
}

void ug_delay2::ListPins(InterfaceObjectArray& pins)
{
    ListDelayPins(pins, L"10", L"10,0,10,0", L"Varies the delay time dynamically ( 0 to 10V )", L"1.0");
}

void ug_delay::ListDelayPins(InterfaceObjectArray& pins, const wchar_t* modulationDefault,
                             const wchar_t* modulationList, const wchar_t* modulationHint,
                             const wchar_t* delayTimeDefault)
{
    // The order of these calls gives the pins their indices and must match the Pin enumeration
    // above.
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Modulation", DR_IN, DT_FSAMPLE, modulationDefault, modulationList, 0x1,
                       modulationHint, &modulation);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTime, L"Delay Time (secs)", DR_IN, DT_FLOAT, delayTimeDefault, L"", 0x40000,
                       L"Max delay time in Seconds. Limited to maximum 10s.", nullptr);
    AddInterfaceObject(pins, &interpolate, L"Interpolate Output", DR_IN, DT_BOOL, L"0", L"", 0x40000,
                       L"Provides smoother modulation of delay time, but increases CPU load", nullptr);
    AddInterfaceObject(pins, nullptr, L"Feedback", DR_IN, DT_FSAMPLE, L"0", L"10,0,10,0", 0x1, L"", &feedback);
}

int32_t ug_delay::Open()
{
    ug_base::Open();
    plugs[signalOutPin]->TransmitState(clock, ST_RUN);
    // Keeps a buffer that a change of the delay time has already made.
    if (!buffer)
        ResizeBuffer();
    return 0;
}

void ug_delay::ResizeBuffer()
{
    buffer.reset();
    // At 48000 Hz, 0.25 s gives N = 12000, a ring of 12001 entries and an allocation of 12002. The
    // ring needs N + 1 entries because a sample is written before the one N samples older is read.
    // The new buffer is zeroed, so the echoes held in the old one are dropped.
    delaySamples = DelaySamples(GetSampleRate(), delayTime);
    bufferLength = delaySamples + 1;
    buffer.reset(new float[static_cast<size_t>(bufferLength) + 1]());
    buffer[static_cast<size_t>(bufferLength)] = unwrittenMarker;
    writePosition = 0;
    sleepCountdown = audioMaster->GetBlockSize() + delaySamples;
}

void ug_delay::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug == plugs[delayTimePin])
    {
        ResizeBuffer();
        return;
    }

    static const ProcessRoutine variants[8] = {
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<false, false, false>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<false, false, true>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<false, true, false>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<false, true, true>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<true, false, false>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<true, false, true>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<true, true, false>),
        static_cast<ProcessRoutine>(&ug_delay::ProcessVariant<true, true, true>),
    };
    // The three bits follow the order of the template arguments: interpolation on, modulation
    // streaming and feedback static give 4 + 2 = 6, the variant <true, true, false>.
    const int index = (interpolate ? 4 : 0) + (plugs[modulationPin]->streamingState == ST_RUN ? 2 : 0) +
                      (plugs[feedbackPin]->streamingState == ST_RUN ? 1 : 0);
    const ProcessRoutine variant = variants[index];

    if (plug == plugs[signalInPin])
    {
        // One block plus the full delay: the last input sample needs that long to leave the line.
        sleepCountdown = audioMaster->GetBlockSize() + delaySamples;
        plugs[signalOutPin]->TransmitState(time, ST_RUN);
    }

    if (plugs[signalInPin]->streamingState == ST_RUN)
    {
        SetProcessRoutine(variant);
        return;
    }
    // A static input: run until the echoes have died away.
    savedRoutine = variant;
    SetProcessRoutine(&ug_delay::TailWatch);
}

template <bool Interpolate, bool ModulationStreams, bool FeedbackStreams>
void ug_delay::ProcessVariant(int32_t start, int32_t count)
{
    const float* in = input + start;
    const float* mod = modulation + start;
    const float* fb = feedback + start;
    float* out = output + start;
    float* line = buffer.get();
    const int32_t length = bufferLength;
    const float n = static_cast<float>(delaySamples);
    const float offset = modulationOffset;

    float f = fb[0];
    ReadOffset read{1, 0.0f};
    // A static modulation needs its offset only once per call. Modulation equal to `offset` gives
    // d = 1, the oldest entry and so the full delay of N samples; modulation lower by 1 gives d =
    // N + 1 = L, which wraps round to the entry just written, no delay.
    if constexpr (!ModulationStreams)
        read = readOffset<Interpolate>((offset - mod[0]) * n + 1.0f, length);

    int32_t w = writePosition;
    float last = lastOutput;
    for (int32_t i = 0; i < count; ++i)
    {
        if constexpr (ModulationStreams)
            read = readOffset<Interpolate>((offset - mod[i]) * n + 1.0f, length);
        if constexpr (FeedbackStreams)
            f = fb[i];

        // Feedback uses the previous output, because this sample's output may depend on the entry
        // being written when the delay is zero.
        line[w] = last * f + in[i];
        // Interpolation reads entry r + 1, which for r = L - 1 lies just past the ring. The copy
        // of entry 0 there saves a second wrap test.
        if constexpr (Interpolate)
            if (w == 0)
                line[length] = line[0];

        int32_t r = w + read.whole;
        if (r >= length)
            r -= length;
        float y = line[r];
        if constexpr (Interpolate)
            y = y + (line[r + 1] - y) * read.fraction;

        last = y;
        out[i] = y;
        if (++w == length)
            w = 0;
    }
    writePosition = w;
    lastOutput = last;
}

// Runs the chosen variant, then looks for silence in what it wrote. One non-zero sample restarts
// the countdown, so a constant input that still sounds keeps the module awake; not-a-number counts
// as silence. With blocks of 64 and a delay of 100 the count goes 164, 100, 36, -28, and the
// module sleeps after the third silent span.
void ug_delay::TailWatch(int32_t start, int32_t count)
{
    (this->*savedRoutine)(start, count);
    const float* out = output + start;
    for (int32_t i = 0; i < count; ++i)
        if (out[i] != 0.0f && !std::isnan(out[i]))
        {
            sleepCountdown = audioMaster->GetBlockSize() + delaySamples;
            return;
        }
    sleepCountdown -= count;
    if (sleepCountdown > 0)
        return;
    SetProcessRoutine(&ug_base::SleepIfIdle);
    // Dated at the end of this span, as all the samples up to there have been processed.
    plugs[signalOutPin]->TransmitState(clock + count, ST_ONE_OFF);
}

namespace
{
[[maybe_unused]] const RegisterOutcome delayRegistered =
    registerModuleLegacy(L"Delay", 417, 32829, &ug_delay::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome delay2Registered =
    registerModuleLegacy(L"Delay2", 517, 317, &ug_delay2::CreateInstance, 0x100);
} // namespace
