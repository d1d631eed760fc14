#pragma once
// A container's child list: the ordered list the file and the engine see, with an index from
// each child to its place, so that finding, removing and ordering a child cost no walk over
// the list. It also remembers which children may be selected or highlighted, so that clearing
// a selection visits those alone.

#include <cstdint>
#include <list>
#include <unordered_map>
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

    bool contains(const CDocOb* object) const { return index_.count(object) != 0; }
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

    // Remembers a child that became selected or highlighted (anything else is ignored).
    void noteMarked(CDocOb* object);
    // The remembered children still in the list, in list order, and forgets those no longer
    // selected or highlighted.
    std::vector<CDocOb*> marked() const;

private:
    struct Place
    {
        List::iterator position;
        int64_t key;
    };
    static bool isMarked(const CDocOb* object);
    void added(List::iterator position, int64_t key);
    void renumber();

    List list_;
    // Below every key in use / above every key in use (not necessarily the front's and back's).
    int64_t lowestKey_ = 0;
    int64_t highestKey_ = 0;
    std::unordered_map<const CDocOb*, Place> index_;
    // Pruned while read.
    mutable std::unordered_set<CDocOb*> marked_;
};
