#pragma once
// Iterators the SDK host hands to plug-ins: over a module's plugs, and over the copies of a module
// (one per voice). Reference counted (created with 1); the last release deletes.

#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"

#include <cstdint>

class ug_base;

class MpPinIterator final : public wb::RefCounted<gmpi::IMpPinIterator>
{
public:
    explicit MpPinIterator(ug_base* module) : module_(module) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t getCount(int32_t* count) override;
    int32_t first() override;
    int32_t next() override;
    int32_t getPinId(int32_t* id) override;
    int32_t getPinDirection(int32_t* direction) override;
    int32_t getPinDatatype(int32_t* datatype) override;

private:
    ~MpPinIterator() = default;
    ug_base* module_;
    int32_t current_ = 0;
};

class Sdk3CloneIterator final : public wb::RefCounted<gmpi::IMpCloneIterator>
{
public:
    explicit Sdk3CloneIterator(ug_base* cloneHead) : head_(cloneHead) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t first() override;
    int32_t next(gmpi::IMpUnknown** plugin) override;

private:
    ~Sdk3CloneIterator() = default;
    ug_base* head_;
    ug_base* current_ = nullptr;
};
