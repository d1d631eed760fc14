#include "document/CContainerChildren.h"

#include "document/CDocOb.h"

#include <algorithm>
#include <iterator>

namespace
{
// Keys are spaced so that an insertion between two children finds a free key without
// renumbering the list, most of the time.
constexpr int64_t keySpacing = int64_t{1} << 32;
constexpr int64_t keyLimit = int64_t{1} << 61;
} // namespace

ChildList::const_iterator ChildList::find(const CDocOb* object) const
{
    const auto it = index_.find(object);
    return it == index_.end() ? list_.end() : const_iterator(it->second.position);
}

bool ChildList::before(const CDocOb* a, const CDocOb* b) const
{
    return index_.at(a).key < index_.at(b).key;
}

bool ChildList::isMarked(const CDocOb* object)
{
    // Bit 4 is the highlight a cleared selection takes away.
    return object->IsSelected() || (object->GetHighlightFlags() & 4) != 0;
}

void ChildList::added(List::iterator position, int64_t key)
{
    CDocOb* object = *position;
    index_.emplace(object, Place{position, key});
    if (isMarked(object))
        marked_.insert(object);
}

void ChildList::push_front(CDocOb* object)
{
    if (contains(object))
        return;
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
    if (position == list_.begin())
    {
        push_front(object);
        return;
    }
    int64_t high = index_.at(*position).key;
    int64_t low = index_.at(*std::prev(position)).key;
    if (high - low < 2)
    {
        renumber();
        high = index_.at(*position).key;
        low = index_.at(*std::prev(position)).key;
    }
    const auto it = list_.insert(position, object);
    added(it, low + (high - low) / 2);
}

void ChildList::remove(const CDocOb* object)
{
    const auto it = index_.find(object);
    if (it == index_.end())
        return;
    list_.erase(it->second.position);
    index_.erase(it);
    marked_.erase(const_cast<CDocOb*>(object));
}

void ChildList::pop_back()
{
    remove(list_.back());
}

void ChildList::clear()
{
    list_.clear();
    index_.clear();
    marked_.clear();
}

void ChildList::renumber()
{
    int64_t key = -static_cast<int64_t>(list_.size() / 2) * keySpacing;
    lowestKey_ = key;
    for (auto it = list_.begin(); it != list_.end(); ++it, key += keySpacing)
    {
        index_.at(*it).key = key;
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
    std::sort(result.begin(), result.end(),
              [this](const CDocOb* a, const CDocOb* b) { return index_.at(a).key < index_.at(b).key; });
    return result;
}
