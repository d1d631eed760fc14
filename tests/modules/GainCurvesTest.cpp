// The gain curves that Pan, X-Mix and VCA share: their entries, their reads, and one fill per
// process even when engines on several threads ask at once.

#include "modules/mixers/GainCurves.h"
#include "SignalRig.h"
#include "core/StaticTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace wbtest;

namespace
{
// These have to match the names the curves are shared under: forgetCurves compares them with each
// entry's name, and a curve missing here would stay filled between tests.
const wchar_t* const curveNames[] = {L"Equal Power Curve", L"Sin Equal Power Curve", L"db Curve",
                                     L"UVCA Trunc Exp Curve", L"db Curve - old"};

// Forgets the curves, so the next request makes and fills them again.
void forgetCurves()
{
    // The list is shared between engines, so the lock is held until the erase is done.
    std::lock_guard lock(*sharedTablesMutex());
    std::erase_if(sharedTables(),
                  [](const SharedTableEntry& e)
                  {
                      for (const wchar_t* name : curveNames)
                          if (e.name == name)
                              return true;
                      return false;
                  });
}

struct EntryCase
{
    GainCurveId id;
    // Position in the table, not volts. The unit curves reach 1.0 at index 512; the volume curves
    // have 40 entries per volt, so 400 is 10 V and 1200 is 30 V.
    int32_t index;
    float expected;
};

TEST(GainCurves, EntriesFollowTheirFormulas)
{
    SignalRig rig;
    // Worked entries: equalPower at 128 is sqrt(128 / 512) = 0.5; sinEqualPower at 256 is the sine
    // of a quarter pi, about 0.7071; decibelOld at 40 (1 V) has the exponent -5.5, which is -110
    // dB.
    const EntryCase cases[] = {
        {GainCurveId::equalPower, 0, 0.0f},
        {GainCurveId::equalPower, 128, 0.5f},
        {GainCurveId::equalPower, 512, 1.0f},
        {GainCurveId::sinEqualPower, 0, 0.0f},
        {GainCurveId::sinEqualPower, 512, 1.0f},
        {GainCurveId::sinEqualPower, 256, std::sin(static_cast<float>(256 * 0.0030679615757712823))},
        {GainCurveId::decibel, 0, 0.0f},
        {GainCurveId::decibel, 400, 1.0f},
        {GainCurveId::decibel, 1200, std::pow(10.0f, 2.0f * 1.9444444f)},
        {GainCurveId::truncatedExp, 0, 0.0f},
        {GainCurveId::truncatedExp, 400, 1.0f},
        {GainCurveId::decibelOld, 0, 0.0f},
        {GainCurveId::decibelOld, 400, 1.0f},
        {GainCurveId::decibelOld, 80, std::pow(10.0f, -40.0f * 0.1f)}, // 2 V: -80 dB
        {GainCurveId::decibelOld, 40, std::pow(10.0f, (3.0f * -45.0f + 80.0f) * 0.1f)},
    };
    for (const auto& c : cases)
    {
        const GainCurve curve = obtainGainCurve(*rig.source, c.id);
        // Stops the test here, because the next check reads through the pointer.
        ASSERT_NE(curve.table, nullptr);
        EXPECT_FLOAT_EQ(curve.table[c.index], c.expected) << static_cast<int>(c.id) << " at " << c.index;
        // The formula stands in for the table when none can be had: it gives the same numbers.
        EXPECT_FLOAT_EQ(curve.entry(c.index), c.expected) << static_cast<int>(c.id) << " at " << c.index;
        // Exact, unlike the two checks above, which allow a few units in the last place.
        EXPECT_EQ(curve.table[c.index], curve.entry(c.index)) << "the table holds the formula's own values";
    }
    // The decibel curve fades in with a sine below 1 V and holds no denormal numbers.
    const GainCurve db = obtainGainCurve(*rig.source, GainCurveId::decibel);
    // Indexes 0 to 1201, so the entry after the 30 V one is checked too.
    for (int32_t i = 0; i < 1202; ++i)
        ASSERT_NE(std::fpclassify(db.table[i]), FP_SUBNORMAL) << i;
}

TEST(GainCurves, ReadsInterpolateAndLimit)
{
    SignalRig rig;
    const GainCurve root = obtainGainCurve(*rig.source, GainCurveId::equalPower);
    const GainCurve db = obtainGainCurve(*rig.source, GainCurveId::decibel);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // 0.25 * 512 = 128 lands on an entry, so nothing is interpolated and the result can be
    // compared exactly.
    EXPECT_EQ(readUnitCurve(root, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(readUnitCurve(root, 0.5f), std::sqrt(0.5f));
    EXPECT_EQ(readUnitCurve(root, 1.0f), 1.0f);
    // Inputs outside 0 to 1 are held at the nearer end, and NaN reads as 0.
    EXPECT_EQ(readUnitCurve(root, 7.0f), 1.0f);
    EXPECT_EQ(readUnitCurve(root, -3.0f), 0.0f);
    EXPECT_EQ(readUnitCurve(root, nan), 0.0f);

    EXPECT_EQ(readVolumeCurve(db, 1.0f), 1.0f); // 10 V
    // 1.00125 * 400 = 400.5, halfway between entries 400 and 401.
    const float between = readVolumeCurve(db, 1.00125f);
    EXPECT_EQ(between, db.table[400] + 0.5f * (db.table[401] - db.table[400]));
    EXPECT_EQ(readVolumeCurve(db, -0.5f), 0.0f);
    EXPECT_EQ(readVolumeCurve(db, nan), 0.0f);
    EXPECT_EQ(readVolumeCurve(db, 4.0f), db.table[1200]); // 40 V reads as 30 V
    EXPECT_EQ(readVolumeCurve(db, inf), db.table[1200]);
    EXPECT_EQ(readVolumeCurve(db, -inf), 0.0f);
}

TEST(GainCurves, AskedTwiceTheSameTableIsHandedOut)
{
    SignalRig rig;
    const GainCurve first = obtainGainCurve(*rig.source, GainCurveId::truncatedExp);
    // Asked through another module, so equal pointers show that the table belongs to no single
    // module.
    const GainCurve second = obtainGainCurve(*rig.probe, GainCurveId::truncatedExp);
    EXPECT_EQ(first.table, second.table);
}

TEST(GainCurves, EnginesOnSeveralThreadsNeverReadAHalfFilledTable)
{
    // Must come before the threads start: a table left filled by an earlier test would leave them
    // no fill to race for.
    forgetCurves();
    constexpr int engines = 6;
    // Sized in advance, so each thread writes only its own element and needs no lock.
    std::vector<std::vector<float>> seen(engines);
    std::vector<std::thread> threads;
    for (int e = 0; e < engines; ++e)
        threads.emplace_back(
            [e, &seen]
            {
                SignalRig rig;
                const GainCurve curve = obtainGainCurve(*rig.source, GainCurveId::decibelOld);
                // Without a table the element stays empty, and the size check after the join
                // reports it.
                if (curve.table)
                    seen[e].assign(curve.table, curve.table + 1202);
            });
    // The copies may be read only once every thread has ended.
    for (auto& t : threads)
        t.join();
    for (int e = 0; e < engines; ++e)
    {
        ASSERT_EQ(seen[e].size(), 1202u) << e;
        for (int32_t i = 0; i < 1202; i += 7)
            ASSERT_EQ(seen[e][i], seen[0][i]) << e << " at " << i;
        // The steps of 7 skip index 400, and copies that agree could still all be wrong, so the 10
        // V entry is compared with its known value.
        EXPECT_EQ(seen[e][400], 1.0f);
    }
}

TEST(GainCurves, WithoutATableTheFormulaServes)
{
    GainCurve curve;
    SignalRig rig;
    // Only the formula is taken over; the table pointer keeps its default null, so the reads below
    // have to compute their entries.
    curve.entry = obtainGainCurve(*rig.source, GainCurveId::decibel).entry;
    EXPECT_EQ(curve.table, nullptr);
    EXPECT_EQ(readVolumeCurve(curve, 1.0f), 1.0f);
    EXPECT_EQ(readVolumeCurve(curve, 0.0f), 0.0f);
}
} // namespace
