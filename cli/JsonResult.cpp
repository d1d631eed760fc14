/*
 * Builds one JSON object by appending to a string. The constructor leaves the object open, each
 * adder has key() write the comma, quoted name and colon before its value, and str() closes a
 * copy, so members can still be added after it. Names are not checked for duplicates.
 */
#include "cli/JsonResult.h"

#include "core/TextEncoding.h"

#include <algorithm>
#include <cstdio>

std::string jsonQuote(std::string_view text)
{
    // Through wide text and back: every invalid sequence becomes U+FFFD.
    std::string clean;
    // Pure ASCII skips the conversion. `clean` is declared outside this block because `text` views
    // it in the loop below.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    {
        clean = wideToUtf8(utf8ToWide(text));
        text = clean;
    }

    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char byte : text)
    {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative, pass the
        // test for less than 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(byte);
        switch (c)
        {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
            else
            {
                out += byte;
            }
        }
    }
    out += '"';
    return out;
}

JsonResult::JsonResult(std::string_view verb, bool ok)
{
    body_ = "{\"cmd\":" + jsonQuote(verb) + ",\"ok\":" + (ok ? "true" : "false");
}

JsonResult& JsonResult::key(std::string_view name)
{
    // Stays set once a member is named "error", whatever its value.
    hasError_ = hasError_ || name == "error";
    body_ += ',';
    body_ += jsonQuote(name);
    body_ += ':';
    return *this;
}

JsonResult& JsonResult::text(std::string_view name, std::string_view value)
{
    key(name);
    body_ += jsonQuote(value);
    return *this;
}

JsonResult& JsonResult::number(std::string_view name, int64_t value)
{
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonResult& JsonResult::boolean(std::string_view name, bool value)
{
    key(name);
    body_ += value ? "true" : "false";
    return *this;
}

JsonResult& JsonResult::raw(std::string_view name, std::string_view json)
{
    key(name);
    // Goes in unchecked, so it must be one complete JSON value.
    body_ += json;
    return *this;
}
