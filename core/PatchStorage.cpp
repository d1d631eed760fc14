/*
 * Keeps one raw value per patch and fills it from a message stream or from a caller's bytes. The
 * fixed store packs equal slots into one array; the variable store gives each patch its own
 * buffer. Both readers take bytes from the message budget before reading them, so a short message
 * is noticed before the stored value is touched. The patch count is the length of the dirty
 * vector, so that vector and the values must be resized together. Changes are only returned to the
 * caller; no dirty bit is set here.
 */
#include "core/PatchStorage.h"

#include "core/my_input_stream.h"

#include <algorithm>
#include <cstring>

namespace
{
// Drops what is left of the message; a stream without a known end is left alone.
void rejectRest(gmpi::hosting::my_input_stream& stream, int32_t* available)
{
    if (!available)
        return;
    stream.skip(*available);
    *available = 0;
}

// Takes `count` bytes from the budget; false (and nothing taken) when they are not there.
bool take(int32_t* available, int32_t count)
{
    // Without a budget there is no limit, so the request is granted.
    if (!available)
        return true;
    // On refusal the budget stays whole, so that rejectRest skips exactly what is left.
    if (count < 0 || count > *available)
        return false;
    *available -= count;
    return true;
}
} // namespace

PatchStorageBase::PatchStorageBase(int32_t patchCount) : dirty(static_cast<size_t>(std::max(patchCount, 0)), false) {}

void PatchStorageBase::SetPatchCount(int32_t count)
{
    dirty.resize(static_cast<size_t>(std::max(count, 0)), false);
}

// ---------------------------------------------------------------------------------------------

PatchStorageFixedSize::PatchStorageFixedSize(int32_t patchCount, int32_t size)
    : PatchStorageBase(patchCount), valueSize(std::max(size, 0)),
      values(static_cast<size_t>(PatchCount()) * static_cast<size_t>(valueSize), 0)
{
}

bool PatchStorageFixedSize::ReadValue(gmpi::hosting::my_input_stream& stream, int32_t patch, int32_t* available)
{
    if (!take(available, valueSize))
    {
        rejectRest(stream, available);
        return false;
    }
    if (!InRange(patch))
    {
        stream.skip(valueSize);
        return false;
    }
    uint8_t* slot = values.data() + static_cast<size_t>(patch) * valueSize;
    if (valueSize > 8)
    {
        stream.read(slot, valueSize);
        return true; // long values are not compared on the hot path
    }
    // Eight bytes hold the largest value that gets here. The comparison is by bytes, so a float
    // going from 0.0 to -0.0 counts as a change.
    uint8_t before[8];
    std::memcpy(before, slot, static_cast<size_t>(valueSize));
    stream.read(slot, valueSize);
    return std::memcmp(before, slot, static_cast<size_t>(valueSize)) != 0;
}

bool PatchStorageFixedSize::SetValueRaw(const void* data, int32_t size, int32_t patch)
{
    // A shorter value than the slot would be read past its end.
    if (!InRange(patch) || !data || size < valueSize)
        return false;
    uint8_t* slot = values.data() + static_cast<size_t>(patch) * valueSize;
    const bool changed = std::memcmp(slot, data, static_cast<size_t>(valueSize)) != 0;
    std::memcpy(slot, data, static_cast<size_t>(valueSize));
    return changed;
}

const void* PatchStorageFixedSize::GetValueRaw(int32_t patch, int32_t& size) const
{
    if (!InRange(patch))
    {
        size = 0;
        return nullptr;
    }
    size = valueSize;
    return values.data() + static_cast<size_t>(patch) * valueSize;
}

void PatchStorageFixedSize::SetPatchCount(int32_t count)
{
    count = std::max(count, 0);
    // Read before the base call, which changes the length that PatchCount returns.
    const int32_t old = PatchCount();
    PatchStorageBase::SetPatchCount(count);
    if (count == old)
        return;
    // Growing spreads patch 0 over the existing slots too: values 7, 9 resized to three patches
    // become 7, 7, 7. Shrinking them to one patch keeps 7.
    std::vector<uint8_t> resized(static_cast<size_t>(count) * valueSize, 0);
    if (count < old)
        std::copy_n(values.begin(), resized.size(), resized.begin());
    else if (old > 0) // from no patches at all there is nothing to copy: zeros
        for (int32_t p = 0; p < count; ++p)
            std::copy_n(values.begin(), valueSize, resized.begin() + static_cast<size_t>(p) * valueSize);
    values = std::move(resized);
}

// ---------------------------------------------------------------------------------------------

PatchStorageVariableSize::PatchStorageVariableSize(int32_t patchCount)
    : PatchStorageBase(patchCount), entries(static_cast<size_t>(PatchCount()))
{
}

bool PatchStorageVariableSize::ReadValue(gmpi::hosting::my_input_stream& stream, int32_t patch, int32_t* available)
{
    if (!take(available, 4))
    {
        rejectRest(stream, available);
        return false;
    }
    int32_t length = 0;
    stream.read(&length, 4);
    // The length is checked before it sizes an allocation; without a budget, maximumValueSize is
    // the only upper limit.
    if (length < 0 || length > maximumValueSize || !take(available, length))
    {
        rejectRest(stream, available);
        return false;
    }
    if (!InRange(patch))
    {
        stream.skip(length);
        return false;
    }

    Entry& e = entries[static_cast<size_t>(patch)];
    const int32_t oldSize = e.size;
    uint8_t before[8];
    // Only a short value of unchanged length is compared. Any other is reported as changed without
    // a look at its bytes, so a long value needs no copy of the old one.
    const bool compare = oldSize == length && length <= 8;
    if (compare && length > 0)
        std::memcpy(before, e.buffer.get(), static_cast<size_t>(length));
    // Capacity is never below size, so a shorter value fits the buffer as it is: after 100 bytes,
    // a value of 20 leaves the capacity at 100.
    if (e.capacity < length)
    {
        e.buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
        e.capacity = length;
    }
    e.size = length;
    if (length > 0)
        stream.read(e.buffer.get(), length);
    if (compare)
        return length > 0 && std::memcmp(before, e.buffer.get(), static_cast<size_t>(length)) != 0;
    return true;
}

bool PatchStorageVariableSize::SetValueRaw(const void* data, int32_t size, int32_t patch)
{
    if (!InRange(patch) || size < 0 || (size > 0 && !data))
        return false;
    Entry& e = entries[static_cast<size_t>(patch)];
    const bool changed = size != e.size ||
                         (size > 0 && (!e.buffer || std::memcmp(data, e.buffer.get(), static_cast<size_t>(size)) != 0));
    // Unlike in ReadValue, another length gets a buffer of exactly its size, so going from 100
    // bytes to 20 lowers the capacity to 20.
    if (size != e.size)
    {
        e.buffer = size > 0 ? std::make_unique<uint8_t[]>(static_cast<size_t>(size)) : nullptr;
        e.capacity = size;
        e.size = size;
    }
    if (size > 0)
        std::memcpy(e.buffer.get(), data, static_cast<size_t>(size));
    return changed;
}

const void* PatchStorageVariableSize::GetValueRaw(int32_t patch, int32_t& size) const
{
    if (!InRange(patch))
    {
        size = 0;
        return nullptr;
    }
    const Entry& e = entries[static_cast<size_t>(patch)];
    size = e.size;
    // Null can also mean a patch in range that holds no bytes. The pointer leads into the entry's
    // own buffer and is invalid once that buffer is replaced.
    return e.buffer.get();
}

int32_t PatchStorageVariableSize::Capacity(int32_t patch) const
{
    return InRange(patch) ? entries[static_cast<size_t>(patch)].capacity : 0;
}

void PatchStorageVariableSize::SetPatchCount(int32_t count)
{
    count = std::max(count, 0);
    const bool hadPatches = !entries.empty();
    PatchStorageBase::SetPatchCount(count);
    std::vector<Entry> resized(static_cast<size_t>(count));
    if (hadPatches)
    {
        // The old entries stay in place until the final move, since the new ones copy from the
        // first. Each entry owns its buffer, so the bytes are duplicated for every patch.
        const Entry& first = entries.front();
        for (Entry& e : resized)
            if (first.size > 0)
            {
                e.buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(first.size));
                std::memcpy(e.buffer.get(), first.buffer.get(), static_cast<size_t>(first.size));
                e.size = e.capacity = first.size;
            }
    }
    entries = std::move(resized);
}
