#pragma once
// What the properties panel writes back when an edit is confirmed. The typed
// text is kept: nothing is written when it equals the shown text or when its
// value equals the current one; otherwise the value is written at full
// precision. Numbers are read like strtol/strtoll/strtod (leading number, "abc"
// gives 0) with range checks: an out-of-range number writes nothing.

#include <cstdint>
#include <optional>
#include <string>

namespace wirebench::panels
{
std::optional<int32_t> parseInt32Text(const std::string& text);
std::optional<int64_t> parseInt64Text(const std::string& text);
std::optional<double> parseDoubleText(const std::string& text);
// The shortest decimal text that reads back to exactly this value.
std::string shortestNumberText(double value);

// A pin's new value text after an edit of a number pin (integer pins take
// whole numbers); nothing when nothing is to be written.
std::optional<std::wstring> pinNumberWriteBack(const std::string& edited, const std::string& shown,
                                               const std::wstring& current, bool integer);

// The bytes to write into a parameter field of that datatype after an edit,
// given the field's current bytes; nothing when nothing is to be written.
// Text fields of datatype 1 are written as UTF-16LE.
std::optional<std::string> fieldWriteBack(int32_t datatype, const std::string& edited, const std::string& shown,
                                          const std::string& currentBytes);
} // namespace wirebench::panels
