#pragma once
// Walks an enumeration-list text, the metadata of an enum pin or parameter:
//   "range <low>,<high>"     the integers low .. high (none when high < low)
//   "Off, On, Max=10, More"   items, each a name or name=value; an item
//                             without a value takes the previous one plus one
//                             (the first 0). Names are trimmed.
// An item whose name starts with four equal characters out of - < > | is a
// separator (a menu line): it has an index and a value, but the searches
// never stop on it.
//
// Ranges are worked out arithmetically, so "range -2147483648,2147483647" is
// as cheap as "range 0,1". Indexes and counts are 64-bit for that reason.

#include <cstdint>
#include <string>
#include <string_view>

class EnumListIterator
{
public:
    // Positioned at the end until First().
    explicit EnumListIterator(std::wstring_view text);

    void First();
    // After the last item the iterator is at the end (Index() -1).
    void Next();
    bool IsDone() const { return index_ < 0; }

    // Position on the first item, not a separator, with that value / index.
    // False when there is none; the iterator is then at the end and Value()
    // is one past the last item's value.
    bool FindValue(int32_t value);
    bool FindIndex(int64_t index);

    // The number of items First/Next yield, separators included ("a,b," is 2).
    int64_t Count() const;

    int64_t Index() const { return index_; }
    // Item values are 32-bit; counting on past INT32_MAX wraps round.
    int32_t Value() const { return static_cast<int32_t>(value_); }
    const std::wstring& ItemText() const { return itemText_; }
    bool IsSeparator() const;
    bool IsRange() const { return isRange_; }

private:
    void setEnd();
    void setRangeItem(int64_t index);
    bool findRangeItem(int64_t index);
    template <class Matches> bool findListItem(Matches matches);
    int64_t rangeCount() const { return high_ >= low_ ? high_ - low_ + 1 : 0; }

    std::wstring text_;
    bool isRange_ = false;
    int64_t index_ = -1;
    int64_t value_ = 0; // 64-bit so a range ending at INT32_MAX can step past its end
    std::wstring itemText_;
    int64_t low_ = 0;
    int64_t high_ = -1;
    std::size_t readPosition_ = 0;
};

// The name of the item with that value, empty when none; for a range list the
// value in decimal, inside the bounds or not.
std::wstring enumValueToText(std::wstring_view listText, int32_t value);
// The value's index / (count - 1); 0 when the list has fewer than 2 items or lacks the value.
float enumValueToNormalised(std::wstring_view listText, int32_t value);
// The value of the item at round((count - 1) x), at most the last index; 0 for
// an empty list. An index on a separator or before the list gives the value
// one past the last item's.
int32_t normalisedToEnumValue(std::wstring_view listText, float x);
// True when both lists give the same values in the same order (names are not compared).
bool enumListsMatch(std::wstring_view a, std::wstring_view b);
