#pragma once
// The values of one parameter for one voice: one raw value per patch, plus a dirty bit per patch
// that the owner sets when the value must be reported to the other side. A store holds bytes; the
// typed parameters give them meaning. Used by one thread only (the owner's).

#include <cstdint>
#include <memory>
#include <vector>

namespace gmpi::hosting
{
class my_input_stream;
}

class PatchStorageBase
{
public:
    explicit PatchStorageBase(int32_t patchCount);
    virtual ~PatchStorageBase() = default;
    PatchStorageBase(const PatchStorageBase&) = delete;
    PatchStorageBase& operator=(const PatchStorageBase&) = delete;

    // True when the stored value changed. `available`, when given, is what is left of the message:
    // nothing is read past it and it is reduced by what was read. A value for a patch out of range
    // is still consumed, so the stream stays in step; a value that cannot be whole (a negative
    // length, or longer than what is left) is rejected: the rest of the message is consumed and
    // nothing is stored.
    virtual bool ReadValue(gmpi::hosting::my_input_stream& stream, int32_t patch, int32_t* available = nullptr) = 0;
    // True when the stored value changed; false, and nothing stored, for a patch out of range.
    virtual bool SetValueRaw(const void* data, int32_t size, int32_t patch) = 0;
    // The value's bytes (never past `size`); null and 0 for a patch out of range.
    virtual const void* GetValueRaw(int32_t patch, int32_t& size) const = 0;
    // Every patch after the change holds what the old patch 0 held (a fixed store keeps its
    // first patches when it shrinks). A count below 0 counts as 0.
    virtual void SetPatchCount(int32_t count);

    int32_t PatchCount() const { return static_cast<int32_t>(dirty.size()); }
    bool InRange(int32_t patch) const { return patch >= 0 && patch < PatchCount(); }

    std::vector<bool> dirty; // bit p: patch p changed since it was last reported
};

// Values of one byte size: int, float, bool.
class PatchStorageFixedSize : public PatchStorageBase
{
public:
    PatchStorageFixedSize(int32_t patchCount, int32_t valueSize);
    bool ReadValue(gmpi::hosting::my_input_stream& stream, int32_t patch, int32_t* available = nullptr) override;
    bool SetValueRaw(const void* data, int32_t size, int32_t patch) override;
    const void* GetValueRaw(int32_t patch, int32_t& size) const override;
    void SetPatchCount(int32_t count) override;

    int32_t ValueSize() const { return valueSize; }

private:
    int32_t valueSize;
    std::vector<uint8_t> values; // patch p at p * valueSize
};

// Texts and blobs. A buffer is reused for a value of equal or smaller length.
class PatchStorageVariableSize : public PatchStorageBase
{
public:
    // Longest value a stream may hand over; a longer length is taken as a corrupt message.
    static constexpr int32_t maximumValueSize = 0x4000000;

    explicit PatchStorageVariableSize(int32_t patchCount);
    bool ReadValue(gmpi::hosting::my_input_stream& stream, int32_t patch, int32_t* available = nullptr) override;
    bool SetValueRaw(const void* data, int32_t size, int32_t patch) override;
    const void* GetValueRaw(int32_t patch, int32_t& size) const override;
    void SetPatchCount(int32_t count) override;

    // Bytes allocated for the patch (at least its size).
    int32_t Capacity(int32_t patch) const;

private:
    struct Entry
    {
        int32_t size = 0;
        int32_t capacity = 0;
        std::unique_ptr<uint8_t[]> buffer;
    };
    std::vector<Entry> entries;
};
