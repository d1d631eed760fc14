/*
 * Steps through or searches an enumeration text, and builds on that the conversions between item
 * values, names and normalised positions. The constructor copies the text and decides once whether
 * it is a range; the other methods branch on that. Ranges are computed from low_ and high_, while
 * item lists are parsed afresh from readPosition_ on each walk. An index_ of -1 marks the end,
 * where value_ is still meaningful: it is one past the last item's value. The free functions at
 * the bottom each build their own iterator, so they share no state.
 */
#include "core/EnumListIterator.h"

#include "core/NumberUtils.h"
#include "core/TextUtils.h"

#include <cmath>

namespace
{
constexpr std::wstring_view rangeKeyword = L"range";

// Only the five leading characters are compared, case-sensitively. For a shorter text substr
// returns what there is, which then differs.
bool isRangeText(std::wstring_view text)
{
    return text.substr(0, rangeKeyword.size()) == rangeKeyword;
}

// Keeps the low 32 bits: 2147483648 becomes -2147483648.
int64_t wrapToInt32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}
} // namespace

EnumListIterator::EnumListIterator(std::wstring_view text) : text_(text), isRange_(isRangeText(text))
{
    if (!isRange_)
        return;
    // The character after "range" (normally a blank) is skipped. A range
    // without any bound ("range" alone) has no items.
    const std::wstring_view rest = text.size() > rangeKeyword.size() + 1 ? text.substr(rangeKeyword.size() + 1) : L"";
    // Leaves low_ at 0 and high_ at -1, which rangeCount() reports as 0 items.
    if (trim(rest).empty())
        return;
    low_ = wstringToInt(rest);
    const auto comma = rest.find(L',');
    // A single bound serves as both ends: "range 5" has the one item 5, "range 3,7" has five.
    high_ = comma == std::wstring_view::npos ? low_ : wstringToInt(rest.substr(comma + 1));
}

void EnumListIterator::First()
{
    index_ = -1;
    if (isRange_)
    {
        // One before the first item, because Next() steps before it looks. The list branch uses -1
        // likewise, so that a first item without a value gets 0.
        value_ = low_ - 1;
    }
    else
    {
        readPosition_ = 0;
        value_ = -1;
    }
    Next();
}

void EnumListIterator::Next()
{
    ++index_;
    if (isRange_)
    {
        ++value_;
        itemText_ = std::to_wstring(value_);
        if (value_ > high_)
            index_ = -1;
        return;
    }

    // Counted on before the end test, so that at the end the value is one past the last item's.
    // "Off, On, Max=10, More" gives 0, 1, 10, 11 and ends at 12.
    value_ = wrapToInt32(value_ + 1);
    const auto comma = text_.find(L',', readPosition_);
    // Both conditions are needed: an empty item before a comma still counts, while nothing after a
    // final comma does.
    if (comma == std::wstring::npos && readPosition_ >= text_.size())
    {
        index_ = -1;
        return;
    }
    const std::size_t end = comma == std::wstring::npos ? text_.size() : comma;
    const std::wstring_view item = std::wstring_view(text_).substr(readPosition_, end - readPosition_);
    const auto equals = item.find(L'=');
    if (equals != std::wstring_view::npos)
        value_ = wstringToInt(item.substr(equals + 1));
    // After the last item the position goes beyond the text, so the next call finds no comma and
    // ends the walk.
    readPosition_ = comma == std::wstring::npos ? text_.size() + 1 : comma + 1;
    itemText_ = trim(item.substr(0, equals));
}

bool EnumListIterator::IsSeparator() const
{
    // At the end of a list itemText_ still holds the last name, hence the test of index_.
    if (isRange_ || index_ < 0 || itemText_.size() < 4)
        return false;
    const wchar_t c = itemText_[0];
    if (c != L'-' && c != L'<' && c != L'>' && c != L'|')
        return false;
    return itemText_[1] == c && itemText_[2] == c && itemText_[3] == c;
}

void EnumListIterator::setEnd()
{
    // Where a walk to the end would have left it.
    index_ = -1;
    value_ = high_ >= low_ ? high_ + 1 : low_;
    itemText_ = std::to_wstring(value_);
}

void EnumListIterator::setRangeItem(int64_t index)
{
    index_ = index;
    value_ = low_ + index;
    itemText_ = std::to_wstring(value_);
}

bool EnumListIterator::findRangeItem(int64_t index)
{
    // With "range 3,7", value 5 arrives as index 2 and is found; value 9 arrives as index 6,
    // fails, and leaves Value() at 8.
    if (index >= 0 && index < rangeCount())
    {
        setRangeItem(index);
        return true;
    }
    setEnd();
    return false;
}

// The predicate reads the iterator's own members at each step. The first match wins among
// duplicates, and a separator with the wanted value is passed over in favour of a later item.
template <class Matches> bool EnumListIterator::findListItem(Matches matches)
{
    for (First(); !IsDone(); Next())
    {
        if (matches() && !IsSeparator())
            return true;
    }
    return false;
}

bool EnumListIterator::FindValue(int32_t value)
{
    if (isRange_)
        return findRangeItem(int64_t{value} - low_);
    return findListItem([&] { return value_ == value; });
}

bool EnumListIterator::FindIndex(int64_t index)
{
    if (isRange_)
        return findRangeItem(index);
    return findListItem([&] { return index_ == index; });
}

int64_t EnumListIterator::Count() const
{
    if (isRange_)
        return rangeCount();
    // One item per comma, and one more for a non-empty tail after the last.
    int64_t count = 0;
    std::size_t position = 0;
    for (auto comma = text_.find(L','); comma != std::wstring::npos; comma = text_.find(L',', position))
    {
        ++count;
        position = comma + 1;
    }
    return position < text_.size() ? count + 1 : count;
}

std::wstring enumValueToText(std::wstring_view listText, int32_t value)
{
    if (isRangeText(listText))
        return std::to_wstring(value);
    EnumListIterator it(listText);
    return it.FindValue(value) ? it.ItemText() : std::wstring();
}

float enumValueToNormalised(std::wstring_view listText, int32_t value)
{
    EnumListIterator it(listText);
    const int64_t count = it.Count();
    // A count of at least 2 also keeps the divisor below from being 0. Separators count as
    // positions: in "Off, On, Max=10, More" value 10 has index 2 and gives 2/3.
    if (count < 2 || !it.FindValue(value))
        return 0.0f;
    return static_cast<float>(static_cast<double>(it.Index()) / static_cast<double>(count - 1));
}

int32_t normalisedToEnumValue(std::wstring_view listText, float x)
{
    EnumListIterator it(listText);
    const int64_t count = it.Count();
    if (count == 0)
        return 0;
    const int64_t last = count - 1;
    // Halves away from zero; NaN and anything before the list find nothing.
    const float position = std::round(static_cast<float>(last) * x);
    int64_t index = -1;
    // Limited while still a float, since casting a huge or infinite position to an integer would
    // be undefined. With 4 items, x = 0.5 gives 1.5, rounded to index 2.
    if (position >= 0.0f)
        index = position >= static_cast<float>(last) ? last : static_cast<int64_t>(position);
    // The result can be ignored: after a failed search Value() is the documented one past the last
    // item's.
    it.FindIndex(index);
    return it.Value();
}

bool enumListsMatch(std::wstring_view a, std::wstring_view b)
{
    EnumListIterator left(a);
    EnumListIterator right(b);
    if (left.IsRange() && right.IsRange())
    {
        // Walking two ranges of billions of items is not an option.
        const int64_t count = left.Count();
        if (count != right.Count())
            return false;
        if (count == 0)
            return true;
        // Ranges step by one, so equal counts and equal first values make all values equal.
        left.First();
        right.First();
        return left.Value() == right.Value();
    }
    // At least one is an item list, so the walk ends within its few items.
    left.First();
    right.First();
    while (!left.IsDone() && !right.IsDone())
    {
        if (left.Value() != right.Value())
            return false;
        left.Next();
        right.Next();
    }
    // Both must have ended, otherwise a list would match a longer one that starts with the same
    // values.
    return left.IsDone() && right.IsDone();
}
