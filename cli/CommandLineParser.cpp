/*
 * Walks the argument list once, left to right, and turns it into flags, folders and a queue of
 * verb records. Each step reads the token at an index, takes the operands that belong to it and
 * hands back the index of the next unread token. Verbs come from a table that says how many
 * operands they need and which modes they switch on. After the walk, a closing pass puts a bare
 * document path in front of the queue and derives summary fields from the records.
 */
#include "cli/CommandLineParser.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
// Strips the whole leading run of dashes and slashes: "--from-r" gives "from-r", "--" gives an
// empty name. The result is a view into the token and must not outlive it.
std::string_view optionName(std::string_view token)
{
    const auto start = token.find_first_not_of("-/");
    return start == std::string_view::npos ? std::string_view{} : token.substr(start);
}

// Options may be written "/new", but here "/home/me/song.wirebench" is an
// absolute path: a token led by '/' whose name holds path characters is not an
// option (no option name has any).
bool isOptionToken(std::string_view token)
{
    if (token.size() < 2)
        return false;
    // A dash decides at once, so "-5,3" counts as an option token too; a negative position
    // therefore has to follow "--at".
    if (token[0] == '-')
        return true;
    return token[0] == '/' && optionName(token).find_first_of("/\\.") == std::string_view::npos;
}

bool isDocumentPath(std::string_view token)
{
    return token.find_first_of("/\\.") != std::string_view::npos;
}

// The typed name selects the reader for optional operands, while the record carries the executor's
// name, so several spellings can share one action.
struct VerbSpec
{
    const char* name;
    int required;       // tokens taken as they stand after the verb
    const char* record; // the verb the executor dispatches on
    // When set, it is pushed ahead of the operands and becomes argument 0.
    const char* fixedArgument;
    // Switches the mode on for the whole run, not just for this verb.
    bool setsJson;
    bool setsQuiet;
};

constexpr VerbSpec verbTable[] = {
    {"load", 1, "load", nullptr, false, false},
    {"new", 0, "new", nullptr, true, false},
    {"save-as", 1, "save-as", nullptr, true, false},
    {"dump", 1, "dump", nullptr, true, false},
    {"list-modules", 1, "list-modules", nullptr, true, false},
    {"add-module", 1, "add-module", nullptr, true, false},
    {"connect", 2, "connect", nullptr, true, false},
    {"patch-cable", 2, "patch-cable", nullptr, true, false},
    {"select", 1, "select", nullptr, true, false},
    {"deselect-all", 0, "deselect-all", nullptr, true, false},
    {"set-pin", 2, "set-pin", nullptr, true, false},
    {"delete", 1, "delete", nullptr, true, false},
    {"containerise", 0, "containerise", nullptr, true, false},
    {"script", 1, "script", nullptr, true, false},
    {"render-audio", 1, "render-audio", nullptr, true, false},
    {"screenshot", 1, "screenshot", nullptr, false, true},
    {"autorender", 0, "autorender", nullptr, false, false},
    {"autosavevst", 0, "export-plugin", "3", false, true},
    {"autosavevst3", 0, "export-plugin", "3", false, true},
    {"autosavejuce", 0, "export-plugin", "4", false, true},
    {"upgrade", 0, "export-plugin", "5", false, false},
};

const VerbSpec* findVerb(std::string_view name)
{
    for (const auto& spec : verbTable)
    {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

std::string formatScale(float scale)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(scale));
    return text;
}

// Text without a usable number gives 1, and so does "1e99", since an overflow counts as a failed
// read. Other numbers are held between 0.1 and 16: "20" gives 16, "-2" gives 0.1.
float clampedScale(const std::string& text)
{
    float scale = 1.0f;
    if (!parseLeadingFloat(text, scale))
        scale = 1.0f;
    if (scale > 16.0f)
        return 16.0f;
    if (scale >= 0.1f)
        return scale;
    return 0.1f; // NaN too
}

// Good for one run only, because run() moves the options out. It keeps a reference to the argument
// list, which must outlive it.
class Parser
{
public:
    explicit Parser(const std::vector<std::string>& arguments) : args_(arguments) {}

    CommandLineOptions run()
    {
        std::size_t at = 1;
        // Every path through step returns a higher index than it got, which is what ends this
        // loop.
        while (at < args_.size())
            at = step(at);
        finish();
        return std::move(options_);
    }

private:
    bool has(std::size_t index) const { return index < args_.size(); }

    // Tries the meanings in a fixed order: bare token, flag, folder, verb, alias. A token that
    // matches none is skipped alone, so what follows it is looked at afresh.
    std::size_t step(std::size_t at)
    {
        const std::string& token = args_[at];
        if (!isOptionToken(token))
        {
            if (isDocumentPath(token) && !documentPathTaken_)
            {
                documentPath_ = token;
                documentPathTaken_ = true;
            }
            return at + 1;
        }
        const std::string_view name = optionName(token);
        if (name == "quiet")
        {
            options_.quiet = true;
            return at + 1;
        }
        if (name == "rescan")
        {
            options_.rescan = true;
            return at + 1;
        }
        if (has(at + 1))
        {
            if (name == "samplesfolder")
                return setField(options_.samplesFolder, at);
            if (name == "factorywbmsfolder")
                return setField(options_.factoryModulesFolder, at);
            if (name == "autosavepresets")
                return setField(options_.presetsFolder, at);
        }
        // at + required is the index of the last operand. For connect at index 3 that is 5, so a
        // list of five elements fails the test and only the verb word is skipped.
        if (const VerbSpec* spec = findVerb(name); spec && has(at + spec->required))
            return recordVerb(*spec, at);
        // Names the latest recorded verb; a second "as" replaces the first.
        if (name == "as" && has(at + 1) && !options_.verbs.empty())
        {
            options_.verbs.back().alias = args_[at + 1];
            return at + 2;
        }
        return at + 1;
    }

    std::size_t setField(std::string& field, std::size_t at)
    {
        field = args_[at + 1];
        return at + 2;
    }

    // The sub-option name of the token at `at` when it is an option token
    // naming one of `names`; empty otherwise.
    std::string_view subOption(std::size_t at, std::initializer_list<std::string_view> names) const
    {
        if (!has(at) || !isOptionToken(args_[at]))
            return {};
        const std::string_view name = optionName(args_[at]);
        for (const auto candidate : names)
        {
            if (name == candidate)
                return name;
        }
        return {};
    }

    // Builds the arguments by position: fixed argument, required operands, then what the optional
    // readers append. Verbs read them by index, so this order must hold. The caller has checked
    // that the required tokens exist.
    std::size_t recordVerb(const VerbSpec& spec, std::size_t at)
    {
        VerbRecord record;
        record.verb = spec.record;
        if (spec.fixedArgument)
            record.arguments.push_back(spec.fixedArgument);
        std::size_t next = at + 1;
        // There is no option test here, so "--set-pin 3:1 -0.5" keeps "-0.5" as the value.
        for (int i = 0; i < spec.required; ++i)
            record.arguments.push_back(args_[next++]);

        const std::string_view verb = spec.name;
        if (verb == "add-module")
            next = readPosition(record, next);
        else if (verb == "render-audio")
            next = readRenderOptions(record, next);
        else if (verb == "screenshot")
            next = readScreenshotOptions(record, next);
        else if (verb == "autorender")
            next = readAutorenderOptions(record, next);

        if (spec.setsJson)
            options_.jsonMode = true;
        if (spec.setsQuiet)
            options_.quiet = true;
        options_.verbs.push_back(std::move(record));
        return next;
    }

    // Appends exactly one text in every case, so add-module always has an id and a position.
    // Whether the text is a valid x,y is left to the verb.
    std::size_t readPosition(VerbRecord& record, std::size_t next)
    {
        std::string position = "0,0";
        if (has(next))
        {
            const std::string& token = args_[next];
            if (token == "--at" || token == "-at" || token == "/at")
            {
                if (has(next + 1))
                {
                    position = args_[next + 1];
                    next += 2;
                }
            }
            else if (!isOptionToken(token))
            {
                // Any bare token is taken here, so a document path cannot directly follow an
                // add-module that gives no position.
                position = token;
                next += 1;
            }
        }
        record.arguments.push_back(position);
        return next;
    }

    // Takes the options in any order, the last of a kind winning, and stops at the first token
    // that is not one of them or lacks a value.
    std::size_t readRenderOptions(VerbRecord& record, std::size_t next)
    {
        std::string from, duration, rate, fromRight;
        for (;;)
        {
            const std::string_view name = subOption(next, {"from", "from-r", "duration", "rate"});
            if (name.empty() || !has(next + 1))
                break;
            const std::string& value = args_[next + 1];
            if (name == "from")
                from = value;
            else if (name == "from-r")
                fromRight = value;
            else if (name == "duration")
                duration = value;
            else
                rate = value;
            next += 2;
        }
        // The slots are told apart by index alone, so unused ones are filled with empty texts:
        // "--render-audio a.wav --rate 48000" puts "48000" at index 3.
        record.arguments.insert(record.arguments.end(), {from, duration, rate, fromRight});
        return next;
    }

    std::size_t readScreenshotOptions(VerbRecord& record, std::size_t next)
    {
        std::string view = "structure";
        float scale = 1.0f;
        bool transparent = false, includeBrowser = false, includeProperties = false;
        for (;;)
        {
            const std::string_view name =
                subOption(next, {"view", "scale", "transparent", "white", "include-browser", "include-properties"});
            if (name.empty())
                break;
            if (name == "view" || name == "scale")
            {
                if (!has(next + 1))
                    break;
                if (name == "view")
                    view = args_[next + 1];
                else
                    scale = clampedScale(args_[next + 1]);
                next += 2;
                continue;
            }
            if (name == "include-browser")
                includeBrowser = true;
            else if (name == "include-properties")
                includeProperties = true;
            else
                transparent = true;
            next += 1;
        }
        // Must keep the order verbScreenshot reads as arguments 1 to 5. A plain "--screenshot
        // a.png" appends "structure", "0", "1.000000", "0", "0".
        record.arguments.insert(record.arguments.end(), {view, transparent ? "1" : "0", formatScale(scale),
                                                         includeBrowser ? "1" : "0", includeProperties ? "1" : "0"});
        return next;
    }

    std::size_t readAutorenderOptions(VerbRecord& record, std::size_t next)
    {
        std::string rate;
        bool given = false;
        while (!subOption(next, {"rate"}).empty() && has(next + 1))
        {
            rate = args_[next + 1];
            given = true;
            next += 2;
        }
        record.arguments.push_back(given ? rate : std::string{});
        return next;
    }

    void finish()
    {
        // Goes to the front wherever the path stood, so "--new song.wirebench" loads first and
        // then runs new. Done before the loop, it also makes this path win over an explicit load.
        if (documentPathTaken_)
            options_.verbs.insert(options_.verbs.begin(), VerbRecord{"load", {documentPath_}, {}});
        for (const auto& record : options_.verbs)
        {
            if (record.verb == "load" && !record.arguments.empty() && options_.documentPath.empty())
            {
                options_.documentPath = record.arguments.front();
            }
            else if (record.verb == "export-plugin" && !record.arguments.empty() && options_.exportType == 0)
            {
                int32_t type = 0;
                if (parseLeadingInt32(record.arguments.front(), type))
                    options_.exportType = type;
            }
            else if (record.verb == "autorender")
            {
                options_.autorender = true;
            }
        }
    }

    const std::vector<std::string>& args_;
    CommandLineOptions options_;
    std::string documentPath_;
    bool documentPathTaken_ = false;
};
} // namespace

CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).run();
}

// Writes value only on success, so a caller's default survives a failed read.
bool parseLeadingFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    // strtof skips blanks by itself, but the hexadecimal test below has to see the first real
    // character.
    while (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))
        ++begin;
    // Hexadecimal floats are not decimal: only their leading "0" is a number.
    const std::size_t sign = (*begin == '+' || *begin == '-') ? 1 : 0;
    if (begin[sign] == '0' && (begin[sign + 1] == 'x' || begin[sign + 1] == 'X'))
    {
        value = sign && *begin == '-' ? -0.0f : 0.0f;
        return true;
    }
    char* end = nullptr;
    // strtof sets errno on a range error but never clears it, so an old ERANGE would fail a good
    // number.
    errno = 0;
    const float parsed = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool parseLeadingInt32(const std::string& text, int32_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Read as long long so that "3000000000" arrives whole and is refused by the range test
    // instead of being wrapped; "5abc" gives 5.
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}
