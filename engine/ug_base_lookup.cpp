// Shared lookup tables requested by modules, and the interpolation kernel the module base computes.

#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"
#include "engine/ug_base.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

// Hands out lookup tables that modules share by name, and builds the windowed sinc table used for
// interpolation. The requests go through the audio master, and the table's filled flag decides
// which caller writes the contents. The sinc table is requested once under a lock and then kept in
// a static pointer, so later calls from other modules take neither the lock nor the request.
void ug_base::CreateSharedLookup(const std::wstring& id, ULookup** table, int32_t sampleRate, int32_t size, bool create,
                                 bool processWide)
{
    LookupTable* found = nullptr;
    // Without an audio master nothing is found and the result is null, as it is when the name
    // belongs to a table of the other kind.
    if (audioMaster)
        audioMaster->AllocateSharedMemory(id, &found, sampleRate, size, false, create, processWide);
    *table = dynamic_cast<ULookup*>(found);
}

void ug_base::CreateSharedLookupInteger(const std::wstring& id, ULookup_Integer** table, int32_t sampleRate,
                                        int32_t size, bool create, bool processWide)
{
    LookupTable* found = nullptr;
    if (audioMaster)
        audioMaster->AllocateSharedMemory(id, &found, sampleRate, size, true, create, processWide);
    *table = dynamic_cast<ULookup_Integer*>(found);
}

int32_t ug_base::AllocateSharedMemory(const std::wstring& id, void** data, int32_t sampleRate, int32_t sizeBytes,
                                      int32_t& needsFilling, bool processWide)
{
    // Bytes become 4-byte entries, rounded up: 10 bytes give 3. The 64-bit sum keeps sizes near
    // the int limit from overflowing. A size of 0 or less asks for an existing table without
    // creating one.
    const int32_t entries = sizeBytes > 0 ? static_cast<int32_t>((static_cast<int64_t>(sizeBytes) + 3) / 4) : 0;
    ULookup* table = nullptr;
    CreateSharedLookup(id, &table, sampleRate, entries, sizeBytes > 0, processWide);
    if (!table)
    {
        *data = nullptr;
        return -1;
    }
    // The exchange lets exactly one caller see false; that caller gets 1 and has the filling to
    // do.
    needsFilling = table->filled.exchange(true) ? 0 : 1;
    *data = table->data;
    return 0;
}

namespace
{
// Windowed sinc with a zero crossing at every whole sample; x counts 1/32 of a sample and the
// squared-cosine window reaches 0 four samples out.
double interpolationKernel(int x)
{
    // The formula would be 0/0 here; the limit is 1.
    if (x == 0)
        return 1.0;
    const double pi = std::numbers::pi;
    const double t = pi * x / 32.0;
    const double window = std::cos(pi * x / 256.0);
    return std::sin(t) / t * (window * window);
}

void fillInterpolationTable(ULookup& table)
{
    constexpr int rows = 32;
    constexpr int taps = 8;
    float* entries = table.Data();
    // A row is a position in 1/32 sample and a column is one of eight neighbouring samples. In row
    // 0 tap 3 has x = 0 and the weight 1; in row 16 taps 3 and 4 have x = 16 and -16 and weigh the
    // same.
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < taps; ++k)
            entries[i * taps + k] = static_cast<float>(interpolationKernel((3 - k) * 32 + i));

    // One whole sample later: row 0 moved on by one tap.
    entries[rows * taps] = 0.0f;
    // Writes entries 257 to 264, one beyond the last row, so the table must hold at least 265; the
    // request below asks for 320. The source is row 0 before scaling.
    std::memmove(entries + rows * taps + 1, entries, taps * sizeof(float));

    // Scales each row to a sum of 1, so a constant signal keeps its level at any position.
    // Subnormal results become 0, as they can slow arithmetic down.
    for (int row = 0; row <= rows; ++row)
    {
        float* r = entries + row * taps;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += r[k];
        for (int k = 0; k < taps; ++k)
        {
            const float value = static_cast<float>(r[k] / sum);
            r[k] = std::fpclassify(value) == FP_SUBNORMAL ? 0.0f : value;
        }
    }
}
} // namespace

float* ug_base::GetSincInterpolationTable()
{
    static std::atomic<ULookup*> shared{nullptr};
    static std::mutex filling;

    if (ULookup* table = shared.load(std::memory_order_acquire))
        return table->Data();

    std::lock_guard lock(filling);
    // Another thread may have finished the table while this one waited for the lock.
    if (ULookup* table = shared.load(std::memory_order_relaxed))
        return table->Data();

    ULookup* table = nullptr;
    CreateSharedLookup(L"Sine-C Interpolation", &table, -1, 320, true, true);
    // Nothing is stored on failure, so a later call tries again.
    if (!table)
        return nullptr;
    if (!table->filled.exchange(true))
        fillInterpolationTable(*table);
    // Published after the filling. The release pairs with the acquire load above, so a thread that
    // sees the pointer also sees the finished entries.
    shared.store(table, std::memory_order_release);
    return table->Data();
}
