/*
 * Stores addresses by open addressing: a hash picks the first slot, and a collision moves on to
 * the next one. insert grows the table before it can become more than half full, so slotOf always
 * meets either the address or a free slot and its loop ends.
 */
#include "engine/PointerSet.h"

#include <cassert>
#include <cstdint>
#include <utility>

namespace
{
constexpr std::size_t firstSize = 64;

// Addresses of heap objects share their low bits; mix them all in.
std::size_t mixed(const void* p)
{
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}
} // namespace

std::size_t PointerSet::slotOf(const void* p) const
{
    // The mask needs a power-of-two length: 64 slots give 63, so the search wraps from slot 63 to
    // 0. The table must not be empty here.
    const std::size_t mask = table_.size() - 1;
    std::size_t i = mixed(p) & mask;
    while (table_[i] && table_[i] != p)
        i = (i + 1) & mask;
    return i;
}

bool PointerSet::insert(const void* p)
{
    assert(p && "a null address cannot be told from a free slot");
    // With 64 slots and 32 addresses held, the next call grows the table, as 33 * 2 exceeds 64.
    if ((count_ + 1) * 2 > table_.size())
        grow();
    const std::size_t i = slotOf(p);
    if (table_[i])
        return false;
    table_[i] = p;
    ++count_;
    return true;
}

bool PointerSet::contains(const void* p) const
{
    return count_ != 0 && p && table_[slotOf(p)] == p;
}

void PointerSet::clear()
{
    table_ = {};
    count_ = 0;
}

void PointerSet::grow()
{
    std::vector<const void*> old = std::move(table_);
    // Each address has to be placed anew, because the longer table changes the mask and with it
    // the slot.
    table_.assign(old.empty() ? firstSize : old.size() * 2, nullptr);
    for (const void* p : old)
        if (p)
            table_[slotOf(p)] = p;
}
