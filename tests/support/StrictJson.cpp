/*
 * Reads JSON text by recursive descent and refuses whatever the grammar does not allow, so that
 * tests notice malformed output. One reader walks the text with a single byte position; the first
 * error throws, and the top level turns that into an empty result with a message. The helpers for
 * files and for program output build on that parser but throw instead, with the text in the
 * message. Parsed values own copies of their strings and do not depend on the input afterwards.
 * Lookups on them throw when a member or item is not there.
 */
#include "support/StrictJson.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wbtest
{
namespace
{
// Good for one document, as the position is never set back. Each read function starts with at_ on
// the first byte of its construct and leaves it just past the last one; blanks around it are the
// caller's work.
class Reader
{
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document(std::string* error)
    {
        try
        {
            skipBlanks();
            JsonValue value = readValue(0);
            skipBlanks();
            // One value must be the whole text: "1 2" fails with "text after the value at byte 2".
            if (at_ != text_.size())
                fail("text after the value");
            return value;
        }
        catch (const std::runtime_error& e)
        {
            // The message is optional, and on success the caller's string is left as it was.
            if (error)
                *error = e.what();
            return std::nullopt;
        }
    }

private:
    // Counts bytes from 0. Being noreturn, it lets callers go straight on after a check without a
    // return of their own.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(what + " at byte " + std::to_string(at_));
    }

    // A zero byte in the text looks the same as the end here, so code that must tell them apart
    // also asks end().
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool end() const { return at_ >= text_.size(); }

    void expect(char c)
    {
        if (peek() != c || end())
            fail(std::string("expected '") + c + "'");
        ++at_;
    }

    void skipBlanks()
    {
        // Just the four blanks that JSON allows; isspace would also let form feeds and vertical
        // tabs through.
        while (!end() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    void literal(std::string_view word)
    {
        // Near the end substr gives a shorter piece, so "tru" compares unequal instead of being
        // read past its end. Only the word itself is checked: in "truex" the x is refused
        // afterwards, by whoever expects the next token.
        if (text_.substr(at_, word.size()) != word)
            fail("bad literal");
        at_ += word.size();
    }

    JsonValue readValue(int depth)
    {
        // The outermost value has depth 0 and each array or object adds one, so a value inside 513
        // containers is refused. The limit keeps hostile nesting from using up the stack through
        // recursion.
        if (depth > 512)
            fail("nested too deeply");
        if (end())
            fail("missing value");
        JsonValue value;
        switch (peek())
        {
        case '{':
            value.kind = JsonValue::Kind::object;
            readObject(value, depth);
            break;
        case '[':
            value.kind = JsonValue::Kind::array;
            readArray(value, depth);
            break;
        case '"':
            value.kind = JsonValue::Kind::string;
            value.text = readString();
            break;
        case 't':
            literal("true");
            value.kind = JsonValue::Kind::boolean;
            value.boolean = true;
            break;
        case 'f':
            literal("false");
            value.kind = JsonValue::Kind::boolean;
            break;
        case 'n':
            // Sets nothing: the value keeps the kind it was constructed with.
            literal("null");
            break;
        default:
            // Any other first byte is tried as a number, so a stray "x" is reported as "bad
            // number".
            value.kind = JsonValue::Kind::number;
            readNumber(value);
        }
        return value;
    }

    void readObject(JsonValue& value, int depth)
    {
        expect('{');
        skipBlanks();
        // The empty object is settled before the loop, because inside it a key is required. That
        // is how a trailing comma is caught: {"a":1,} fails with "expected a key at byte 7".
        if (peek() == '}')
        {
            ++at_;
            return;
        }
        for (;;)
        {
            skipBlanks();
            if (peek() != '"')
                fail("expected a key");
            std::string key = readString();
            skipBlanks();
            expect(':');
            skipBlanks();
            // Members keep the order of the text, and a repeated key is added again, not merged or
            // refused.
            value.members.emplace_back(std::move(key), readValue(depth + 1));
            skipBlanks();
            if (peek() == ',')
            {
                ++at_;
                continue;
            }
            expect('}');
            return;
        }
    }

    void readArray(JsonValue& value, int depth)
    {
        expect('[');
        skipBlanks();
        // As with objects, only an empty array may close here. In "[1,]" the loop looks for a
        // value after the comma and fails with "bad number at byte 3".
        if (peek() == ']')
        {
            ++at_;
            return;
        }
        for (;;)
        {
            skipBlanks();
            value.items.push_back(readValue(depth + 1));
            skipBlanks();
            if (peek() == ',')
            {
                ++at_;
                continue;
            }
            expect(']');
            return;
        }
    }

    // Expects a code point that is no surrogate and at most U+10FFFF, which the escape handling in
    // readString sees to. U+00E9 takes the two-byte form: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is
    // 0xA9.
    static void appendUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80)
        {
            out += static_cast<char>(cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    uint32_t hex4()
    {
        // Checked once for all four digits, so the loop can index without looking for the end.
        if (at_ + 4 > text_.size())
            fail("short \\u escape");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                fail("bad hex digit");
        }
        return value;
    }

    // One UTF-8 sequence, checked: no overlong forms, surrogates or values past U+10FFFF.
    void copyUtf8(std::string& out)
    {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        std::size_t length = 0;
        uint32_t cp = 0;
        // The ranges leave out continuation bytes, 0xC0 and 0xC1, which could only start overlong
        // forms, and everything above 0xF4, which would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, cp = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, cp = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, cp = lead & 0x07u;
        else
            fail("invalid UTF-8 lead byte");
        if (at_ + length > text_.size())
            fail("truncated UTF-8");
        for (std::size_t i = 1; i < length; ++i)
        {
            const auto b = static_cast<unsigned char>(text_[at_ + i]);
            if ((b & 0xC0u) != 0x80u)
                fail("invalid UTF-8 continuation");
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Catches what the lead byte alone cannot: E0 80 80 is an overlong 0, and F4 90 80 80
        // comes to 0x110000. Two-byte forms need no test, as a lead from 0xC2 up gives at least
        // 0x80.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            fail("invalid UTF-8 value");
        out.append(text_.substr(at_, length));
        at_ += length;
    }

    // Reads keys as well as string values and returns them with the escapes decoded.
    std::string readString()
    {
        expect('"');
        std::string out;
        for (;;)
        {
            if (end())
                fail("unterminated string");
            // Unsigned, because where char is signed a UTF-8 byte would be negative and be taken
            // for a control character below.
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"')
            {
                ++at_;
                return out;
            }
            if (c < 0x20)
                fail("raw control character in a string");
            if (c >= 0x80)
            {
                copyUtf8(out);
                continue;
            }
            ++at_;
            if (c != '\\')
            {
                out += static_cast<char>(c);
                continue;
            }
            if (end())
                fail("unterminated escape");
            const char e = text_[at_++];
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                uint32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF)
                {
                    // A high surrogate means nothing alone, so the second escape must follow at
                    // once.
                    if (text_.substr(at_, 2) != "\\u")
                        fail("lone high surrogate");
                    at_ += 2;
                    const uint32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("bad low surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                else if (cp >= 0xDC00 && cp <= 0xDFFF)
                {
                    fail("lone low surrogate");
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    void readNumber(JsonValue& value)
    {
        const std::size_t start = at_;
        const auto digit = [&] { return peek() >= '0' && peek() <= '9' && !end(); };
        if (peek() == '-')
            ++at_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is then
        // refused as text after the value.
        if (peek() == '0' && !end())
            ++at_;
        else if (digit())
            while (digit())
                ++at_;
        else
            fail("bad number");
        if (peek() == '.' && !end())
        {
            ++at_;
            if (!digit())
                fail("bad fraction");
            while (digit())
                ++at_;
        }
        if ((peek() == 'e' || peek() == 'E') && !end())
        {
            ++at_;
            if (peek() == '+' || peek() == '-')
                ++at_;
            if (!digit())
                fail("bad exponent");
            while (digit())
                ++at_;
        }
        // The spelling is kept beside the double, since integer() needs it to tell 1 from 1.0 and
        // to keep digits a double would round. It also gives strtod the terminating null that the
        // view lacks.
        value.text = std::string(text_.substr(start, at_ - start));
        value.number = std::strtod(value.text.c_str(), nullptr);
    }

    // Only a view: the caller's text must outlive the reader.
    std::string_view text_;
    // Never goes past text_.size(); substr would throw out_of_range beyond that, which document()
    // does not catch.
    std::size_t at_ = 0;
};
} // namespace

// With a repeated key the first member wins. The reference points into this value and is good only
// while it lives.
const JsonValue& JsonValue::operator[](std::string_view key) const
{
    if (kind == Kind::object)
    {
        for (const auto& [name, value] : members)
        {
            if (name == key)
                return value;
        }
    }
    throw std::out_of_range("no JSON member " + std::string(key));
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    if (kind != Kind::array || index >= items.size())
        throw std::out_of_range("no JSON item " + std::to_string(index));
    return items[index];
}

bool JsonValue::has(std::string_view key) const
{
    // No check of the kind is needed for parsed values, as the reader gives members to objects
    // only.
    for (const auto& member : members)
    {
        if (member.first == key)
            return true;
    }
    return false;
}

std::vector<std::string> JsonValue::keys() const
{
    std::vector<std::string> names;
    for (const auto& member : members)
        names.push_back(member.first);
    return names;
}

int64_t JsonValue::integer() const
{
    // Goes by the spelling, so 1.0 and 1e3 are refused although they are whole numbers. The digits
    // are then read without passing through a double; beyond 64 bits strtoll stops at the largest
    // or smallest value.
    if (kind != Kind::number || text.find_first_of(".eE") != std::string::npos)
        throw std::runtime_error("not an integer: " + text);
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<JsonValue> parseStrictJson(std::string_view text, std::string* error)
{
    return Reader(text).document(error);
}

JsonValue readJsonFile(const std::filesystem::path& file)
{
    // Binary mode, so that the byte positions in error messages match the file on every platform.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    // An empty file leaves the text empty, and the parser then reports "missing value at byte 0".
    text << in.rdbuf();
    std::string error;
    auto value = parseStrictJson(text.str(), &error);
    if (!value)
        throw std::runtime_error(file.string() + ": " + error + ": " + text.str());
    return *value;
}

std::vector<JsonValue> jsonLines(const std::string& output)
{
    std::vector<JsonValue> values;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        // Lines that do not begin with a brace are taken for ordinary output and skipped, indented
        // objects and arrays among them. A line that does begin with one must parse, or the whole
        // call throws.
        if (line.empty() || line.front() != '{')
            continue;
        std::string why;
        auto value = parseStrictJson(line, &why);
        if (!value)
            throw std::runtime_error(why + " in: " + line);
        values.push_back(std::move(*value));
    }
    return values;
}

JsonValue lastJsonResult(const std::string& output)
{
    // Every object line is parsed, not just the last, so a malformed earlier one throws here too.
    std::vector<JsonValue> values = jsonLines(output);
    if (values.empty())
        throw std::runtime_error("no JSON result in: " + output);
    return std::move(values.back());
}
} // namespace wbtest
