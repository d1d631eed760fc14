#pragma once
// The item values of an enumeration list in list order, separators left out, as the list
// converters look them up by index. A range list is worked out arithmetically, so a huge range
// costs nothing; an empty list reads as one item of value 0.

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

class EnumItemTable
{
public:
    // [build thread, or audio thread at Open]
    void Build(const std::wstring& listText);
    // Number of items; 0 for an empty list.
    int64_t Count() const { return count; }
    // The value of the item at the index, which must lie inside 0 .. max(Count() - 1, 0).
    int16_t ValueAt(int64_t index) const;

    // [build thread] The list text a module element of the DSP description gives its pins (the
    // "EnumList" attribute of its "Plugs" children; the last one wins). False when none does.
    static bool ReadListText(const TiXmlElement* moduleElement, std::wstring& listText);

private:
    std::vector<int16_t> values{0};
    int64_t count = 0;
    bool isRange = false;
    int64_t rangeLow = 0;
};
