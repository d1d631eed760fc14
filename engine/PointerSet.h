#pragma once
// A set of object addresses kept in one flat table. The build's graph passes keep sets as large as
// the patch, where a node allocated per entry costs more than the pass itself.

#include <cstddef>
#include <vector>

class PointerSet
{
public:
    // [build thread] True when the address was not in the set yet. Never null.
    bool insert(const void* p);
    bool contains(const void* p) const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Empties the set and gives its table back.
    void clear();

private:
    std::size_t slotOf(const void* p) const; // where p is, or the empty slot where it would go
    void grow();

    std::vector<const void*> table_; // null: free; a power of two long, at most half full
    std::size_t count_ = 0;
};
