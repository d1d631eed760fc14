#pragma once
// A small strict JSON reader for tests: the whole text must be one JSON value
// (RFC 8259, valid UTF-8, no trailing commas, no comments). Objects keep their
// keys in the order written, so tests can check the order too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wbtest
{
struct JsonValue
{
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text; // strings: the decoded UTF-8; numbers: as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    bool isNull() const { return kind == Kind::null; }
    // The member with the key; throws std::out_of_range when absent or not an object.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;
    // A number written as an integer; throws otherwise.
    int64_t integer() const;
};

// Null with `error` filled when the text is not exactly one valid JSON value.
std::optional<JsonValue> parseStrictJson(std::string_view text, std::string* error = nullptr);

// The file's whole text parsed strictly; throws std::runtime_error when it is
// missing or not exactly one JSON value.
JsonValue readJsonFile(const std::filesystem::path& file);

// The lines of `output` that begin with "{", each parsed strictly; throws
// std::runtime_error naming the first line that is not valid JSON.
std::vector<JsonValue> jsonLines(const std::string& output);

// The last of jsonLines(output): a run's last result. Throws std::runtime_error, with the output,
// when there is none.
JsonValue lastJsonResult(const std::string& output);
} // namespace wbtest
