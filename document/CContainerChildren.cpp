/*
 * Keeps the children in a linked list together with a hash index that maps each object to its list
 * position and an order key, and a set of those that are selected or highlighted. Look-up, removal
 * and order comparison thus need no walk along the list. Every insertion ends in added and every
 * single removal goes through remove, which keep the three in step. Keys rise from front to back;
 * when they run out of room, renumber spreads them again.
 */
#include "document/CContainerChildren.h"

#include "document/CDocOb.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace
{
// Keys are spaced so that an insertion between two children finds a free key without
// renumbering the list, most of the time.
constexpr int64_t keySpacing = int64_t{1} << 32;
// Leaves headroom in 64 bits: with keys within about 2^61 either side of zero, the difference of
// two keys cannot overflow.
constexpr int64_t keyLimit = int64_t{1} << 61;
} // namespace

std::size_t ChildList::home(const CDocOb* object) const
{
    // Fibonacci hashing: objects sit at least 16 bytes apart, so the low bits carry nothing.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 4;
    // The top indexBits_ bits pick the slot. indexBits_ must not be 0, since a shift by 64 is
    // undefined; place returns early on an empty index, and grow sets at least 4.
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - indexBits_));
}

const ChildList::Place* ChildList::place(const CDocOb* object) const
{
    if (indexed_ == 0 || !object)
        return nullptr;
    const std::size_t mask = index_.size() - 1;
    // Linear probing. It ends because added keeps the table at most half full, so an empty slot
    // exists. The mask needs a power-of-two size.
    for (std::size_t i = home(object);; i = (i + 1) & mask)
    {
        const Place& slot = index_[i];
        if (slot.object == object)
            return &slot;
        if (!slot.object)
            return nullptr;
    }
}

ChildList::Place* ChildList::place(const CDocOb* object)
{
    // as_const selects the const overload; without it this function would call itself endlessly.
    return const_cast<Place*>(std::as_const(*this).place(object));
}

const ChildList::Place& ChildList::placeOf(const CDocOb* object) const
{
    const Place* slot = place(object);
    if (!slot)
        throw std::out_of_range("not a child of this list");
    return *slot;
}

void ChildList::grow(int bits)
{
    std::vector<Place> old;
    old.swap(index_);
    indexBits_ = std::max(bits, 4);
    index_.assign(std::size_t{1} << indexBits_, Place{});
    const std::size_t mask = index_.size() - 1;
    for (const Place& entry : old)
    {
        if (!entry.object)
            continue;
        std::size_t i = home(entry.object);
        while (index_[i].object)
            i = (i + 1) & mask;
        index_[i] = entry;
    }
}

void ChildList::erase(Place* slot)
{
    // Backward shift: later entries of the run move up so that no look-up stops early.
    const std::size_t mask = index_.size() - 1;
    auto hole = static_cast<std::size_t>(slot - index_.data());
    for (std::size_t next = (hole + 1) & mask; index_[next].object; next = (next + 1) & mask)
    {
        // Example with 16 slots, hole 15 and next 0: an entry whose home is 15 moves into the
        // hole, while one whose home is 0 stays, as it would otherwise sit before its home and be
        // missed.
        const std::size_t wanted = home(index_[next].object);
        // Moves when its home does not lie cyclically in (hole, next].
        const bool between = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (!between)
        {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = Place{};
    --indexed_;
}

ChildList::const_iterator ChildList::find(const CDocOb* object) const
{
    const Place* slot = place(object);
    return slot ? const_iterator(slot->position) : list_.end();
}

bool ChildList::before(const CDocOb* a, const CDocOb* b) const
{
    // Both must be children, otherwise placeOf throws.
    return placeOf(a).key < placeOf(b).key;
}

bool ChildList::isMarked(const CDocOb* object)
{
    // Bit 4 is the highlight a cleared selection takes away.
    return object->IsSelected() || (object->GetHighlightFlags() & 4) != 0;
}

void ChildList::added(List::iterator position, int64_t key)
{
    CDocOb* object = *position;
    // Grows before the table is more than half full: 16 slots take 8 children, and the ninth
    // doubles them to 32. Growing moves entries, so Place pointers taken earlier become invalid.
    if ((indexed_ + 1) * 2 > index_.size())
        grow(indexBits_ + 1);
    const std::size_t mask = index_.size() - 1;
    std::size_t i = home(object);
    while (index_[i].object)
        i = (i + 1) & mask;
    index_[i] = Place{object, position, key};
    ++indexed_;
    if (isMarked(object))
        marked_.insert(object);
}

void ChildList::push_front(CDocOb* object)
{
    if (contains(object))
        return;
    // Set one step too high so that the subtraction below gives the first child key 0. push_back
    // mirrors this.
    if (list_.empty())
        lowestKey_ = highestKey_ = keySpacing;
    lowestKey_ -= keySpacing;
    list_.push_front(object);
    added(list_.begin(), lowestKey_);
    if (lowestKey_ < -keyLimit)
        renumber();
}

void ChildList::push_back(CDocOb* object)
{
    if (contains(object))
        return;
    if (list_.empty())
        lowestKey_ = highestKey_ = -keySpacing;
    highestKey_ += keySpacing;
    list_.push_back(object);
    added(std::prev(list_.end()), highestKey_);
    if (highestKey_ > keyLimit)
        renumber();
}

void ChildList::insert(const_iterator position, CDocOb* object)
{
    if (contains(object))
        return;
    if (position == list_.end())
    {
        push_back(object);
        return;
    }
    // Both ends are handled by the pushes, because the midpoint below needs a neighbour on each
    // side.
    if (position == list_.begin())
    {
        push_front(object);
        return;
    }
    int64_t high = placeOf(*position).key;
    int64_t low = placeOf(*std::prev(position)).key;
    // No whole number lies between the two keys. Starting from a gap of 2^32, repeated insertion
    // before the same child halves it each time, so the 33rd insertion gets here.
    if (high - low < 2)
    {
        renumber();
        high = placeOf(*position).key;
        low = placeOf(*std::prev(position)).key;
    }
    const auto it = list_.insert(position, object);
    added(it, low + (high - low) / 2);
}

void ChildList::remove(const CDocOb* object)
{
    Place* slot = place(object);
    if (!slot)
        return;
    // The list node goes first, because erase overwrites the slot that holds its position.
    list_.erase(slot->position);
    erase(slot);
    marked_.erase(const_cast<CDocOb*>(object));
}

void ChildList::pop_back()
{
    // The list must not be empty.
    remove(list_.back());
}

void ChildList::clear()
{
    list_.clear();
    // Swapping with an empty vector also frees the memory. The key bounds need no reset, as the
    // next push into an empty list sets them.
    std::vector<Place>().swap(index_);
    indexed_ = 0;
    indexBits_ = 0;
    marked_.clear();
}

void ChildList::reserve(std::size_t count)
{
    int bits = indexBits_;
    // Finds the smallest power of two that stays at most half full: 100 children ask for 200 slots
    // and get 256.
    while ((std::size_t{1} << bits) < count * 2)
        ++bits;
    if (bits > indexBits_)
        grow(bits);
}

void ChildList::renumber()
{
    // Centres the keys on zero: five children get -2, -1, 0, 1 and 2 times keySpacing. Each listed
    // object must already be in the index.
    int64_t key = -static_cast<int64_t>(list_.size() / 2) * keySpacing;
    lowestKey_ = key;
    for (auto it = list_.begin(); it != list_.end(); ++it, key += keySpacing)
    {
        place(*it)->key = key;
        highestKey_ = key;
    }
}

void ChildList::noteMarked(CDocOb* object)
{
    if (contains(object) && isMarked(object))
        marked_.insert(object);
}

std::vector<CDocOb*> ChildList::marked() const
{
    std::vector<CDocOb*> result;
    result.reserve(marked_.size());
    // Children report being marked but not being unmarked, so stale entries are dropped here,
    // during the read.
    for (auto it = marked_.begin(); it != marked_.end();)
    {
        if (isMarked(*it))
        {
            result.push_back(*it);
            ++it;
        }
        else
        {
            it = marked_.erase(it);
        }
    }
    // The set does not follow list order, and callers such as GetSelection pass the result on as
    // it comes.
    std::sort(result.begin(), result.end(),
              [this](const CDocOb* a, const CDocOb* b) { return placeOf(a).key < placeOf(b).key; });
    return result;
}
