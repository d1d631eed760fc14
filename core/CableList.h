#pragma once
// The patch cables of the front panel are not document objects: the whole list
// is one value, the blob of host control 49 "PatchCables", holding this XML
// text. Readers treat text that does not parse as "no cables".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CableListXml
{
public:
    struct Cable
    {
        int32_t fromModule = -1; // "fm": module handle at the cable's start
        int32_t toModule = -1;   // "tm"
        int32_t fromPin = -1;    // "fp": index in the start module's pin list
        int32_t toPin = -1;      // "tp"
        int32_t colour = 0;      // "c": negative values are resolved by the panel view

        bool operator==(const Cable&) const = default;
    };

    // Unreadable text, or text without a top-level "Cables", gives no cables.
    static std::vector<Cable> parse(const void* text, std::size_t size);
    static std::vector<Cable> parse(std::string_view text) { return parse(text.data(), text.size()); }

    // UTF-8 XML, indented, every attribute written.
    static std::string serialise(const std::vector<Cable>& cables);
};
