#pragma once
// The gain curves that "Pan", "X-Mix" and "VCA" share through the engine's lookup tables, and the
// interpolated reads of them. A table is filled once per process, under the shared-table lock, by
// whichever module asks first; every other asker waits for that fill to finish.

#include <cstdint>

class ug_base;

enum class GainCurveId : int32_t
{
    equalPower,    // "Equal Power Curve": sqrt(x), 514 entries over 0..1
    sinEqualPower, // "Sin Equal Power Curve": sin(x pi / 2), 514 entries over 0..1
    decibel,       // "db Curve": 1202 entries over 0..30 V
    truncatedExp,  // "UVCA Trunc Exp Curve": 1202 entries over 0..30 V
    decibelOld,    // "db Curve - old": 1202 entries over 0..30 V
};

// One curve: the shared table, or, when no table could be had, its formula entry by entry.
struct GainCurve
{
    const float* table = nullptr;
    float (*entry)(int32_t index) = nullptr;

    float At(int32_t index) const { return table ? table[index] : entry(index); }

    // Between the entries around a position inside the table.
    float Interpolate(float position) const
    {
        const int32_t k = static_cast<int32_t>(position);
        const float below = At(k);
        return below + (position - static_cast<float>(k)) * (At(k + 1) - below);
    }
};

// [audio thread, at Open] The shared, filled table of the curve.
GainCurve obtainGainCurve(ug_base& module, GainCurveId id);

// The control limited to 0..1; not a number counts as 0.
inline float clampUnit(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

// A 514-entry curve at x (limited to 0..1), interpolated.
float readUnitCurve(const GainCurve& curve, float x);
// A 1202-entry curve at a volume sample v (400 entries per 10 V): below 0 (or not a number) the
// first entry, from 30 V the entry for 30 V, interpolated between.
// Inline: the VCA reads it for every sample.
inline float readVolumeCurve(const GainCurve& curve, float v)
{
    const float position = v * 400.0f;
    if (!(position >= 0.0f))
        return curve.At(0);
    if (position >= 1200.0f)
        return curve.At(1200);
    return curve.Interpolate(position);
}
