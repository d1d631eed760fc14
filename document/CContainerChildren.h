#pragma once
// A container's child list: the ordered list the file and the engine see, with an index from
// each child to its place, so that finding, removing and ordering a child cost no walk over
// the list. It also remembers which children may be selected or highlighted, so that clearing
// a selection visits those alone.
//
// The index is one open-addressed table (no allocation per child, one cache line a look-up):
// large documents look children up as often as they add them. It is never walked, so its
// layout reaches no output. Objects are only compared, never read, by the index: asking about an
// object that was deleted is safe.

#include <cstdint>
#include <list>
#include <unordered_set>
#include <vector>

class CDocOb;

class ChildList
{
public:
    using List = std::list<CDocOb*>;
    using const_iterator = List::const_iterator;
    using const_reverse_iterator = List::const_reverse_iterator;

    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    const List& list() const { return list_; }
    operator const List&() const { return list_; }
    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    const_reverse_iterator rbegin() const { return list_.rbegin(); }
    const_reverse_iterator rend() const { return list_.rend(); }
    bool empty() const { return list_.empty(); }
    std::size_t size() const { return list_.size(); }
    CDocOb* front() const { return list_.front(); }
    CDocOb* back() const { return list_.back(); }

    bool contains(const CDocOb* object) const { return place(object) != nullptr; }
    // The object's place, end() when it is not in the list.
    const_iterator find(const CDocOb* object) const;
    // True when `a` stands before `b`; both must be in the list.
    bool before(const CDocOb* a, const CDocOb* b) const;

    // An object already in the list stays where it is.
    void push_front(CDocOb* object);
    void push_back(CDocOb* object);
    void insert(const_iterator position, CDocOb* object);
    // Nothing happens for an object that is not in the list.
    void remove(const CDocOb* object);
    void pop_back();
    void clear();
    // Room for this many children in all, so that a list filled in one go is indexed without
    // growing on the way.
    void reserve(std::size_t count);

    // Remembers a child that became selected or highlighted (anything else is ignored).
    void noteMarked(CDocOb* object);
    // The remembered children still in the list, in list order, and forgets those no longer
    // selected or highlighted.
    std::vector<CDocOb*> marked() const;

private:
    struct Place
    {
        const CDocOb* object = nullptr; // null: a free slot
        List::iterator position{};
        int64_t key = 0;
    };
    static bool isMarked(const CDocOb* object);
    void added(List::iterator position, int64_t key);
    void renumber();
    // The object's slot in the table, or null.
    Place* place(const CDocOb* object);
    const Place* place(const CDocOb* object) const;
    const Place& placeOf(const CDocOb* object) const;
    std::size_t home(const CDocOb* object) const;
    void grow(int bits);
    void erase(Place* slot);

    List list_;
    // Below every key in use / above every key in use (not necessarily the front's and back's).
    int64_t lowestKey_ = 0;
    int64_t highestKey_ = 0;
    // Linear probing over a power-of-two table at most half full.
    std::vector<Place> index_;
    std::size_t indexed_ = 0;
    int indexBits_ = 0;
    // Pruned while read.
    mutable std::unordered_set<CDocOb*> marked_;
};
