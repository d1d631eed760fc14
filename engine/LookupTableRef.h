#pragma once
// A module's hold on a shared float table of 517 entries, keyed by name and sample rate.

#include <cstdint>
#include <string>

class ug_base;
class ULookup;

class LookupTableRef
{
public:
    static constexpr int32_t entryCount = 517;

    // [build thread] Requests the process-wide table, creating it when missing. True when this holder
    // is the first: it must now fill all entries.
    bool Create(ug_base* module, const std::wstring& name, int32_t tableSampleRate);

    ULookup* table = nullptr;
    int32_t sampleRate = -99; // set when this holder filled the table
};
