#pragma once
// The one JSON string escaper of the command line, and the builder of the one
// object each verb prints: keys in the order they are added, no blanks.

#include <cstdint>
#include <string>
#include <string_view>

// The JSON string literal of a UTF-8 text, quotes included. Bytes that are not
// valid UTF-8 become U+FFFD, so the output is always valid UTF-8.
std::string jsonQuote(std::string_view text);

class JsonResult
{
public:
    // Starts {"cmd":V,"ok":B.
    JsonResult(std::string_view verb, bool ok);

    JsonResult& text(std::string_view key, std::string_view value);
    JsonResult& number(std::string_view key, int64_t value);
    JsonResult& boolean(std::string_view key, bool value);
    // A value written as given (a list, an object, a number in its own format).
    JsonResult& raw(std::string_view key, std::string_view json);

    // The object with its closing brace.
    std::string str() const { return body_ + "}"; }
    bool hasError() const { return hasError_; }

private:
    JsonResult& key(std::string_view name);

    std::string body_;
    bool hasError_ = false;
};
