/*
 * Supplies the mixers' gain curves. obtainGainCurve looks up the name, size and formula of a
 * curve, asks the module for the shared table and fills it under the lock if no one has yet. The
 * returned GainCurve carries the formula as well, so reads still work without a table, only
 * computed entry by entry.
 */
#include "modules/mixers/GainCurves.h"

#include "core/StaticTables.h"
#include "engine/ULookup.h"
#include "engine/ug_base.h"

#include <cmath>
#include <mutex>

namespace
{
// x = 1 reads position 512, and the interpolation also touches entry 513, hence two entries beyond
// the 512 steps.
constexpr int32_t unitEntries = 514;
constexpr int32_t volumeEntries = 1202;

// Tables hold no denormal numbers.
float tableValue(float value)
{
    return value > -1e-20f && value < 1e-20f ? 0.0f : value;
}

float equalPowerEntry(int32_t i)
{
    return tableValue(std::sqrt(static_cast<float>(i) / 512.0f));
}

float sinEqualPowerEntry(int32_t i)
{
    // pi / 1024, the argument formed in double and rounded to float
    const float angle = static_cast<float>(i * 0.0030679615757712823);
    return tableValue(std::sin(angle));
}

float decibelEntry(int32_t i)
{
    if (i == 0)
        return 0.0f;
    const float a = static_cast<float>(i) * 0.0025f;
    float gain = std::pow(10.0f, (a - 1.0f) * 1.9444444f);
    // Below 1 V (entry 40) a quarter sine, rising from 0 to 1 at a = 0.1, fades the curve to
    // silence without a step. Entry 400 (10 V) has a = 1 and gain 1.
    if (a < 0.1f)
        gain *= std::sin(a * 15.707964f);
    return tableValue(gain);
}

float truncatedExpEntry(int32_t i)
{
    if (i == 0)
        return 0.0f;
    // The factor is 1 / (1 - e^-3), so the curve starts from 0; entry 400 gives 1.
    return tableValue(1.0f - (1.0f - std::exp(static_cast<float>(i) * 0.0075f - 3.0f)) * 1.0523957f);
}

float decibelOldEntry(int32_t i)
{
    if (i == 0)
        return 0.0f;
    const float a = static_cast<float>(i) * 0.125f - 50.0f;
    // Below -40 the slope triples; both lines give -40 there, so they join at entry 80.
    const float b = a >= -40.0f ? a : 3.0f * a + 80.0f;
    return tableValue(std::pow(10.0f, b * 0.1f));
}

struct CurveSpec
{
    const wchar_t* name;
    int32_t entries;
    float (*entry)(int32_t);
};

CurveSpec specOf(GainCurveId id)
{
    switch (id)
    {
    case GainCurveId::equalPower:
        return {L"Equal Power Curve", unitEntries, &equalPowerEntry};
    case GainCurveId::sinEqualPower:
        return {L"Sin Equal Power Curve", unitEntries, &sinEqualPowerEntry};
    case GainCurveId::decibel:
        return {L"db Curve", volumeEntries, &decibelEntry};
    case GainCurveId::truncatedExp:
        return {L"UVCA Trunc Exp Curve", volumeEntries, &truncatedExpEntry};
    case GainCurveId::decibelOld:
        break;
    }
    return {L"db Curve - old", volumeEntries, &decibelOldEntry};
}
} // namespace

GainCurve obtainGainCurve(ug_base& module, GainCurveId id)
{
    const CurveSpec spec = specOf(id);
    GainCurve curve;
    curve.entry = spec.entry;

    ULookup* table = nullptr;
    module.CreateSharedLookup(spec.name, &table, -1, spec.entries, true, true);
    // The curve returned here has only its formula, which At then uses.
    if (!table || !table->Data())
        return curve;

    // The filled flag is set only once the entries are in, and read under the same lock: a module
    // opening in another engine never reads a half-filled table.
    std::lock_guard lock(*sharedTablesMutex());
    if (!table->filled.load())
    {
        for (int32_t i = 0; i < spec.entries; ++i)
            table->SetValue(i, spec.entry(i));
        table->filled.store(true);
    }
    curve.table = table->Data();
    return curve;
}

float readUnitCurve(const GainCurve& curve, float x)
{
    return curve.Interpolate(clampUnit(x) * 512.0f);
}
