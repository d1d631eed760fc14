#include "modules/mixers/ug_vca.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/TableReads.h"
#include "modules/common/WideLanes.h"
#include "modules/common/WideTableReads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iterator>
#include <xmmintrin.h>

namespace
{
enum Plug : int32_t
{
    plugSignal = 0,
    plugVolume = 1,
    plugOutput = 2,
    plugResponseCurve = 3,
};

// t[k] and t[k + 1] for four indexes, as readTablePairs gives them: each pair loaded straight into
// a half of a vector, which takes fewer instructions to sort.
inline void readPairs(const float* table, __m128i indexes, __m128& below, __m128& above)
{
    auto at = [table](__m128i k)
    { return reinterpret_cast<const __m64*>(table + static_cast<uint32_t>(_mm_cvtsi128_si32(k))); };
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at(indexes)), at(_mm_shuffle_epi32(indexes, 0x55)));
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), at(_mm_shuffle_epi32(indexes, 0xAA))),
                                    at(_mm_shuffle_epi32(indexes, 0xFF)));
    below = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)); // t[k0], t[k1], t[k2], t[k3]
    above = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
}

// The four-lane loop below, eight samples at a time; answers the samples done (whole eights).
WB_WIDE_LANES int32_t gainFromTableWide(const float* table, const float* in, const float* v, float* out,
                                        int32_t sampleFrames)
{
    const __m256 scale = _mm256_set1_ps(400.0f);
    const __m256 lowest = _mm256_setzero_ps();
    const __m256 highest = _mm256_set1_ps(1200.0f);
    int32_t i = 0;
    for (; i + 8 <= sampleFrames; i += 8)
    {
        const __m256 position =
            _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(v + i), scale), lowest), highest);
        const __m256i k = _mm256_cvttps_epi32(position);
        __m256 below;
        __m256 above;
        readTablePairsWide(table, k, below, above);
        const __m256 gain = interpolateLanesWide(below, above, _mm256_sub_ps(position, _mm256_cvtepi32_ps(k)));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(in + i), gain));
    }
    return i;
}

// out = in x the curve's gain at v, sample by sample; `wide` takes the eight-lane loop first.
void gainFromCurve(const GainCurve& curve, const float* in, const float* v, float* out, int32_t sampleFrames, bool wide)
{
    int32_t i = 0;
    if (const float* table = curve.table)
    {
        if (wide)
            i = gainFromTableWide(table, in, v, out, sampleFrames);
        // Four samples at a time, the reads of readVolumeCurve with the same interpolation. The
        // position is held to 0..1200 instead of choosing the end entries by mask: at 0 and at 1200
        // the fraction is 0, and an entry plus 0 times a finite difference is the entry itself
        // (no entry is -0, and max gives 0 for a NaN position), so no gain changes.
        const __m128 scale = _mm_set1_ps(400.0f);
        const __m128 lowest = _mm_setzero_ps();
        const __m128 highest = _mm_set1_ps(1200.0f);
        for (; i + 4 <= sampleFrames; i += 4)
        {
            const __m128 position = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(v + i), scale), lowest), highest);
            const __m128i k = _mm_cvttps_epi32(position);
            __m128 below;
            __m128 above;
            readPairs(table, k, below, above);
            const __m128 gain = interpolateLanes(below, above, _mm_sub_ps(position, _mm_cvtepi32_ps(k)));
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), gain));
        }
    }
    for (; i < sampleFrames; ++i)
        out[i] = in[i] * readVolumeCurve(curve, v[i]);
}
} // namespace

// VCAs run as a group, each its own routine: one call and one time reading for all.
const ug_base::LaneRoutineEntry ug_vca::laneTable[] = {
    {static_cast<ProcessRoutine>(&ug_vca::ProcessTable), &ug_vca::TableLanes},
    {static_cast<ProcessRoutine>(&ug_vca::ProcessLinear), &ug_base::RunEach},
    {static_cast<ProcessRoutine>(&ug_vca::ProcessScaled), &ug_base::RunEach},
    {static_cast<ProcessRoutine>(&ug_vca::ProcessCopy), &ug_base::RunEach},
    {static_cast<ProcessRoutine>(&ug_vca::ProcessStatic), &ug_base::RunEach},
};

ug_vca::ug_vca()
{
    pinsOnly = true;
    SetLaneRoutines(laneTable, static_cast<int32_t>(std::size(laneTable)));
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_vca::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"Audio Input Signal", &signal);
    AddInterfaceObject(pins, nullptr, L"Volume", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &volume);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &responseCurve, L"Response Curve", DR_IN, DT_ENUM, L"1",
                       L"Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
                       L"In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)", nullptr);
}

int32_t ug_vca::Open()
{
    exponentialCurve = obtainGainCurve(*this, GainCurveId::truncatedExp);
    decibelCurve = obtainGainCurve(*this, GainCurveId::decibel);
    decibelOldCurve = obtainGainCurve(*this, GainCurveId::decibelOld);
    currentCurve = exponentialCurve;
    ChooseTable();
    return ug_base::Open();
}

bool ug_vca::StartsPolyphony()
{
    return (plugs[plugSignal]->flags & PF_POLYPHONIC_REACHED) && (plugs[plugVolume]->flags & PF_POLYPHONIC_REACHED);
}

void ug_vca::ChooseTable()
{
    switch (responseCurve)
    {
    case decibelOld:
        currentCurve = decibelOldCurve;
        break;
    case exponential:
        currentCurve = exponentialCurve;
        break;
    case decibel:
        currentCurve = decibelCurve;
        break;
    default:
        break; // linear needs no table
    }
}

float ug_vca::CalcGain(int16_t curve, float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    if (curve != linear)
        x = std::min(x, 3.0f);

    float gain;
    switch (curve)
    {
    case decibelOld:
    {
        float p = (x - 1.0f) * 5.0f;
        if (p < -4.0f)
            p = 3.0f * p + 8.0f;
        gain = std::pow(10.0f, p);
        break;
    }
    case linear:
        gain = x;
        break;
    case decibel:
        gain = std::pow(10.0f, (x - 1.0f) * 1.9444444f);
        if (x < 0.1f)
            gain *= std::sin(x * 15.707964f);
        break;
    case exponential:
    default:
        gain = 1.0f - (1.0f - std::exp((x - 1.0f) * 3.0f)) * 1.0523957f;
        break;
    }
    if (static_cast<double>(x) < 0.001)
        gain *= x * 1000.0f;
    return gain;
}

void ug_vca::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    const int32_t at = GetBlockPosition();
    const int32_t index = plug->index;
    if (index == plugResponseCurve)
    {
        ChooseTable();
        staticGain = CalcGain(responseCurve, volume[at]);
    }
    if (index == plugVolume && state < ST_RUN)
        staticGain = CalcGain(responseCurve, volume[at]);

    const UPlug* signalPlug = plugs[plugSignal];
    const UPlug* volumePlug = plugs[plugVolume];
    UPlug* outputPlug = plugs[plugOutput];
    uint8_t e = std::max(signalPlug->streamingState, volumePlug->streamingState);
    bool knownZero = false;
    if (signalPlug->streamingState != ST_RUN && (signal[at] == 0.0f || std::isnan(signal[at])))
    {
        e = ST_ONE_OFF;
        knownZero = true;
    }
    if (volumePlug->streamingState != ST_RUN && !(volume[at] > 0.0f))
        knownZero = true;

    if (!knownZero && e == ST_RUN)
    {
        if (volumePlug->streamingState == ST_RUN)
        {
            if (responseCurve == linear)
                SetProcessRoutine(&ug_vca::ProcessLinear);
            else
                SetProcessRoutine(&ug_vca::ProcessTable);
        }
        else if (staticGain == 1.0f)
        {
            SetProcessRoutine(&ug_vca::ProcessCopy);
        }
        else
        {
            SetProcessRoutine(&ug_vca::ProcessScaled);
        }
        outputPlug->TransmitState(time, ST_RUN);
        return;
    }

    SetProcessRoutine(&ug_vca::ProcessStatic);
    // A zero output that was already announced as zero stays quiet.
    if (outputPlug->streamingState == ST_RUN || !knownZero || lastStaticValue != 0.0f)
    {
        lastStaticValue = signal[at] * staticGain;
        ResetSleepCountdown();
        outputPlug->TransmitState(time, ST_ONE_OFF);
    }
}

void ug_vca::ProcessTable(int32_t bufferOffset, int32_t sampleFrames)
{
    // A local curve: its formula fallback is a call, after which members would be read again.
    const GainCurve curve = currentCurve;
    gainFromCurve(curve, signal + bufferOffset, volume + bufferOffset, output + bufferOffset, sampleFrames,
                  lanes::wideLanes());
}

void ug_vca::TableLanes(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames)
{
    const bool wide = lanes::wideLanes(); // once for the group
    for (int32_t m = 0; m < count; ++m)
    {
        const auto* vca = static_cast<const ug_vca*>(modules[m]);
        const GainCurve curve = vca->currentCurve;
        gainFromCurve(curve, vca->signal + bufferOffset, vca->volume + bufferOffset, vca->output + bufferOffset,
                      sampleFrames, wide);
    }
}

// The loops below read through locals: a store through a member pointer could change the members,
// and reading them again after every sample keeps the compiler from vectorizing.
void ug_vca::ProcessLinear(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = signal + bufferOffset;
    const float* v = volume + bufferOffset;
    float* out = output + bufferOffset;
    for (int32_t i = 0; i < sampleFrames; ++i)
        out[i] = (v[i] > 0.0f ? v[i] : 0.0f) * in[i];
}

void ug_vca::ProcessScaled(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* in = signal + bufferOffset;
    float* out = output + bufferOffset;
    const float gain = staticGain;
    for (int32_t i = 0; i < sampleFrames; ++i)
        out[i] = in[i] * gain;
}

void ug_vca::ProcessCopy(int32_t bufferOffset, int32_t sampleFrames)
{
    std::memmove(output + bufferOffset, signal + bufferOffset, sizeof(float) * sampleFrames);
}

void ug_vca::ProcessStatic(int32_t bufferOffset, int32_t sampleFrames)
{
    const float value = signal[bufferOffset] * staticGain;
    std::fill(output + bufferOffset, output + bufferOffset + sampleFrames, value);
    sleepCountdown -= sampleFrames;
    if (sleepCountdown <= 0)
        SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VCA", 413, 303, &ug_vca::CreateInstance, 0x100);
} // namespace
