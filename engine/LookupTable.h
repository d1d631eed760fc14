#pragma once
// A table of 4-byte entries that modules share by name through the engine master (wave tables,
// interpolation kernels, curves). The first user fills it; the others trust the filled flag.

#include "core/StaticTables.h"

#include <atomic>
#include <cstdint>

class LookupTable : public SharedTable
{
public:
    LookupTable() = default;
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;
    ~LookupTable() override;

    // [any engine thread] Replaces the array by one of n entries aligned to 32 bytes. On failure
    // data is null and size is 0, so nothing indexes the freed array.
    bool SetSize(int32_t n);

    void* data = nullptr;
    int32_t size = 0; // entries
    // Claimed by the first user before it fills the table (exchange, so one user fills).
    std::atomic<bool> filled{false};
};
