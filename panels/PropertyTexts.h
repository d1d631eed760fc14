#pragma once
// The texts the properties panel shows for parameter fields.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wirebench::panels
{
// The text of a field of that datatype, or nothing for datatypes the panel does
// not show as text and for fixed-size values whose size does not match.
std::optional<std::string> fieldValueText(int32_t datatype, const void* data, int32_t size);
// The MIDI automation value as the panel names it ("CC 7", "<none>", ...).
std::string midiAutomationText(int32_t value);
// Typed hexadecimal bytes: blanks before each pair are skipped, a lone last digit
// is ignored; any other character in a pair makes the whole text invalid.
std::optional<std::vector<uint8_t>> parseBlobText(const std::string& text);
} // namespace wirebench::panels
