/*
 * Decides what a confirmed edit writes back, if anything. Both write-back functions take the same
 * path: text equal to the shown text ends the matter, otherwise it is parsed for its type,
 * compared with the current value, and returned only when it differs. An empty optional means
 * "write nothing", so callers cannot tell a refused text from an unchanged value. No state is kept
 * between calls.
 */
#include "panels/PropertyEdits.h"

#include "core/TextEncoding.h"
#include "panels/PropertyTexts.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace wirebench::panels
{
namespace
{
template <class T> std::optional<T> readFixed(const std::string& bytes)
{
    // memcpy below reads exactly sizeof(T) bytes, so any other length must be turned away first.
    // Copying also avoids reading a T through a pointer that may not be aligned for it.
    if (bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

template <class T> std::string bytesOf(T value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}
} // namespace

std::optional<int32_t> parseInt32Text(const std::string& text)
{
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, 2147483648 parses without ERANGE and only the limits refuse it;
    // where long has 32 bits, only ERANGE does. Both checks are needed.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int64_t> parseInt64Text(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<double> parseDoubleText(const std::string& text)
{
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would be mistaken for one of this call.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    // Underflow reads as a tiny number or 0, which is kept; overflow is refused.
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value;
}

std::string shortestNumberText(double value)
{
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room here.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::optional<std::wstring> pinNumberWriteBack(const std::string& edited, const std::string& shown,
                                               const std::wstring& current, bool integer)
{
    if (edited == shown)
        return std::nullopt;
    const std::string currentText = wideToUtf8(current);
    if (integer)
    {
        const auto value = parseInt32Text(edited);
        // Values are compared, not texts: with "7" current, an edit to "07" writes nothing. A
        // current text out of range parses to nothing and so differs from any valid number.
        if (!value || (parseInt32Text(currentText) == value))
            return std::nullopt;
        return utf8ToWide(std::to_string(*value));
    }
    const auto value = parseDoubleText(edited);
    if (!value || std::isnan(*value) || parseDoubleText(currentText) == value)
        return std::nullopt;
    return utf8ToWide(shortestNumberText(*value));
}

std::optional<std::string> fieldWriteBack(int32_t datatype, const std::string& edited, const std::string& shown,
                                          const std::string& currentBytes)
{
    if (edited == shown)
        return std::nullopt;
    std::optional<std::string> bytes;
    switch (datatype)
    {
    case 1:
        bytes = toUtf16Bytes(utf8ToWide(edited));
        break;
    case 3:
        if (const auto v = parseDoubleText(edited))
            bytes = bytesOf(*v);
        break;
    case 6:
        // The negated test refuses infinity and anything beyond the float range before the
        // narrowing cast, yet lets NaN through, since comparisons with NaN are false.
        if (const auto v = parseDoubleText(edited);
            v && !(std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())))
            bytes = bytesOf(static_cast<float>(*v));
        break;
    case 8:
        if (const auto v = parseInt32Text(edited))
            bytes = bytesOf(*v);
        break;
    case 9:
        if (const auto v = parseInt64Text(edited))
            bytes = bytesOf(*v);
        break;
    case 10:
    case 13:
        // Empty text parses to an empty blob rather than to a failure, so clearing the text
        // empties the field.
        if (const auto blob = parseBlobText(edited))
            bytes = std::string(blob->begin(), blob->end());
        break;
    case 12:
        bytes = edited;
        break;
    default:
        break;
    }
    if (!bytes)
        return std::nullopt;
    // A value equal to the current one writes nothing (NaN compares unequal to itself: compare bytes first).
    if (*bytes == currentBytes)
        return std::nullopt;
    // Catches equal values with different bytes, such as 0.0 and -0.0. The new bytes came from
    // bytesOf with the same type, so dereferencing their readFixed result is sound.
    if (datatype == 3)
        if (const auto now = readFixed<double>(currentBytes); now && *now == *readFixed<double>(*bytes))
            return std::nullopt;
    if (datatype == 6)
        if (const auto now = readFixed<float>(currentBytes); now && *now == *readFixed<float>(*bytes))
            return std::nullopt;
    return bytes;
}
} // namespace wirebench::panels
