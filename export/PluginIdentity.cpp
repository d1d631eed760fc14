/*
 * Turns export settings into the names, codes and texts a plug-in carries, and fills the templates
 * that hold them. makePluginIdentity gathers the settings into one record, the two list functions
 * turn that record into placeholder and value pairs, and fillTemplate escapes each value for the
 * target format before copying the template with the values put in. Escaping first passes every
 * value through unstorableTextReason, so text the formats can't carry stops the fill. The AU
 * runtime takes another path: it is read whole and a fresh identifier is written over its
 * placeholder bytes. The functions share no state.
 */
#include "export/PluginIdentity.h"

#include "core/NumberUtils.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "platform/Folder.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"
#include "platform/WholeFileWrite.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

bool parseVersionNumber(std::wstring_view text, std::array<int, 3>& version)
{
    if (text.empty())
        text = L"1.0.0";
    std::array<int, 3> parts{};
    std::size_t pos = 0;
    for (int part = 0; part < 3; ++part)
    {
        if (pos >= text.size() || text[pos] < L'0' || text[pos] > L'9')
            return false;
        int value = 0;
        while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9')
        {
            // The range test after each digit also keeps `value` from overflowing on a long run of
            // digits: "256" stops when 25 * 10 + 6 passes 255.
            value = value * 10 + (text[pos] - L'0');
            if (value > 255)
                return false;
            ++pos;
        }
        parts[static_cast<std::size_t>(part)] = value;
        if (pos == text.size())
        {
            // The text may end only after the third part, so "1" and "1.2" are refused here.
            if (part != 2)
                return false;
            version = parts;
            return true;
        }
        // A "." that is not the last character must follow, and only after parts one and two.
        if (part == 2 || text[pos] != L'.' || pos + 1 == text.size())
            return false;
        ++pos;
    }
    return false;
}

// Scans from the end and stops at the first dot or separator it meets. "a.b/c" is returned whole
// because the "/" comes before the dot, "My.Synth.dll" gives "My.Synth", and ".dll" gives an empty
// text.
std::wstring removeExtension(std::wstring_view text)
{
    for (std::size_t i = text.size(); i-- > 0;)
    {
        if (text[i] == L'.')
            return std::wstring(text.substr(0, i));
        if (text[i] == L'/' || text[i] == L'\\')
            break;
    }
    return std::wstring(text);
}

namespace
{
// XML 1.0's characters, which are also what a property list and YAML can carry.
bool storableCodePoint(uint32_t c)
{
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    // The surrogate range is tested here because decodeUtf8 does not: the bytes ED A0 80 decode to
    // 0xD800 and are refused by this line. It also refuses 0x110000, the ceiling
    // characterReference puts on large numbers.
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The code point at `at` and its length in bytes; length 0 for bytes that are not UTF-8.
std::pair<uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                               : lead >= 0xE0                ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    // The length test must come before the loop, which reads the following bytes without checking
    // the end of the text.
    if (length == 0 || at + length > text.size())
        return {0, 0};
    // The shift leaves the lead byte's payload bits: for C3 A9 the mask is 0x1F, so C3 gives 3,
    // and the next byte makes (3 << 6) | 0x29 = 0xE9.
    uint32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, the least value that needs that many bytes. A longer spelling of a
    // smaller value is refused: E0 80 80 decodes to 0, below 0x800.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF)
        return {0, 0};
    return {c, length};
}

// The code point a reference "&#...;" at `at` names; nullopt when there is no complete
// reference there; a value past U+10FFFF for a number too large.
std::optional<uint64_t> characterReference(std::string_view text, std::size_t at)
{
    if (text.compare(at, 2, "&#") != 0)
        return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] != ';'; ++i, ++digits)
    {
        const char d = text[i];
        int digit = -1;
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Capped at each digit, so no number of digits can overflow. Once at 0x110000 the value
        // stays there, as a further digit only multiplies it before the cap applies again.
        // "&#x1F;" gives 1 * 16 + 15 = 31.
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(digit), 0x110000);
    }
    // The loop also ends at the end of the text, so a missing ";" is caught here, as is "&#;" with
    // no digits.
    if (i >= text.size() || digits == 0)
        return std::nullopt;
    return value;
}
} // namespace

std::wstring unstorableTextReason(std::string_view text, bool xmlText)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const auto [c, length] = decodeUtf8(text, at);
        // Must return here: a length of 0 would leave `at` where it is and the loop would never
        // end.
        if (length == 0)
            return L"it holds bytes that are not UTF-8 text";
        if (!storableCodePoint(c))
            return L"it holds a control character or a non-character (U+FFFE, U+FFFF)";
        // A raw "&" that starts no complete numeric reference is accepted. "&#9;" passes because a
        // tab can be stored; "&#0;" and "&#xFFFE;" do not.
        if (xmlText && c == '&')
            if (const auto named = characterReference(text, at);
                named && !storableCodePoint(static_cast<uint32_t>(*named)))
                return L"it refers to a character XML cannot hold";
        at += length;
    }
    return {};
}

// `escaped` is cleared before `value` is read, so `value` must not view the same string. Use
// `escaped` only when the result is true, since a refused CMake value may leave its first part
// there.
bool escapeSubstitutionValue(std::string_view value, SubstitutionEscape escape, std::string& escaped)
{
    escaped.clear();
    if (!unstorableTextReason(value).empty())
        return false;
    switch (escape)
    {
    case SubstitutionEscape::xml:
        escaped = escapeXml(value);
        return true;
    case SubstitutionEscape::cmakeQuoted:
        for (char c : value)
        {
            const auto u = static_cast<unsigned char>(c);
            // The check above lets tab, line feed, carriage return and 0x7F through; this line
            // refuses them for CMake.
            if (u < 0x20 || u == 0x7F)
                return false;
            if (c == '\\' || c == '"' || c == '$')
                escaped += '\\';
            escaped += c;
        }
        return true;
    case SubstitutionEscape::yamlQuoted:
        for (std::size_t i = 0; i < value.size(); ++i)
        {
            const char c = value[i];
            const auto u = static_cast<unsigned char>(c);
            const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0u;
            if (u == 0xC2 && next >= 0x80 && next <= 0x9F)
            {
                // YAML reads C1 control characters only as escapes.
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04X", next);
                escaped += code;
                ++i;
            }
            else if (c == '\\' || c == '"')
            {
                escaped += '\\';
                escaped += c;
            }
            else if (u < 0x20 || u == 0x7F)
            {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X", u);
                escaped += code;
            }
            else
                escaped += c;
        }
        return true;
    }
    return false;
}

namespace
{
std::wstring openError(const std::filesystem::path& path)
{
    return L"File open error : " + utf8ToWide(path.string());
}

// The bytes of a template opened from the program's templates folder; the error text when it
// cannot be read.
std::wstring readTemplate(const wb::platform::Descriptor& file, const std::filesystem::path& templatePath,
                          std::string& bytes)
{
    int errorNumber = 0;
    if (!wb::platform::readOpenFile(file.get(), templatePath.string(), bytes, errorNumber,
                                    wb::platform::templateBound.bytes))
        return L"Error reading file : " + utf8ToWide(templatePath.string());
    return {};
}
} // namespace

std::wstring copyFileWithSubstitutions(const std::filesystem::path& templatePath,
                                       const std::filesystem::path& targetPath, const SubstitutionList& substitutions,
                                       SubstitutionEscape escape)
{
    std::string output;
    // The whole result is built in memory first, so a refused value or an unreadable template
    // returns before the target is written.
    if (std::wstring error = fillTemplate(templatePath, targetPath, substitutions, escape, output); !error.empty())
        return error;
    if (wb::platform::replaceFileContents(targetPath, output) != 0)
        return openError(targetPath);
    return {};
}

std::wstring fillTemplate(const std::filesystem::path& templatePath, const std::filesystem::path& targetPath,
                          const SubstitutionList& substitutions, SubstitutionEscape escape, std::string& output)
{
    // A regular file only (a folder or a FIFO at its name is refused, never waited on), read once.
    wb::platform::PathProblem problem;
    // The temporary descriptor lives until the call returns, so the file stays open while it is
    // read. If opening failed, the other overload sees an invalid descriptor and returns the error
    // naming the template.
    return fillTemplate(wb::platform::openRegularFile(templatePath, problem), templatePath, targetPath, substitutions,
                        escape, output);
}

std::wstring fillTemplate(const wb::platform::Descriptor& file, const std::filesystem::path& templatePath,
                          const std::filesystem::path& targetPath, const SubstitutionList& substitutions,
                          SubstitutionEscape escape, std::string& output)
{
    output.clear();
    if (!file.valid())
        return openError(templatePath);

    // Escaped once, before the template is read; values[i] belongs to substitutions[i], and the
    // matching loop relies on the two having the same order.
    std::vector<std::string> values;
    values.reserve(substitutions.size());
    for (const auto& [placeholder, value] : substitutions)
    {
        std::string escaped;
        if (!escapeSubstitutionValue(value, escape, escaped))
            return L"Value for " + utf8ToWide(placeholder) + L" holds a control character : " +
                   utf8ToWide(targetPath.string());
        values.push_back(std::move(escaped));
    }

    std::string text;
    if (std::wstring error = readTemplate(file, templatePath, text); !error.empty())
        return error;
    // Line by line, each written with a line feed; a last line without one gets it too.
    std::size_t lineStart = 0;
    while (lineStart < text.size())
    {
        // Without a further line feed, find gives npos and the minimum makes it the text's size;
        // `lineStart` then passes the end and the loop stops. "a\nb" comes out as "a\nb\n", and an
        // empty template gives an empty output.
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        std::size_t pos = 0;
        while (pos < line.size())
        {
            // The list's size stands for no match. Because the search is within one line, a
            // placeholder split across two lines is not found.
            std::size_t matched = substitutions.size();
            for (std::size_t i = 0; i < substitutions.size(); ++i)
            {
                const std::string& placeholder = substitutions[i].first;
                // An empty placeholder would match everywhere without moving `pos`, so the loop
                // would never end. Near the end of the line compare sees a shorter piece, which
                // differs from the placeholder.
                if (!placeholder.empty() && line.compare(pos, placeholder.size(), placeholder) == 0)
                {
                    matched = i;
                    break;
                }
            }
            if (matched == substitutions.size())
            {
                output += line[pos++];
                continue;
            }
            output += values[matched];
            pos += substitutions[matched].first.size();
        }
        output += '\n';
    }
    return {};
}

std::wstring exportNameStem(std::wstring_view setting)
{
    // The folder part goes first, then the extension, and the name is made safe last, so the
    // cleaning sees only the stem.
    return fileNameFromTitle(removeExtension(fileNameFromPath(setting)));
}

std::string newIdentifierHex()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string text;
    while (text.size() < 32)
    {
        // Each draw gives eight digits, lowest four bits first: 0x0000001A adds "a1000000". Four
        // draws fill the text.
        uint32_t bits = source();
        for (int i = 0; i < 8 && text.size() < 32; ++i, bits >>= 4)
            text += digits[bits & 0xF];
    }
    return text;
}

void patchComponentIdentifier(std::string& binary, std::string_view identifierHex)
{
    static constexpr std::string_view placeholder = "_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR";
    // "_" and at most 32 digits: the placeholder's last four bytes always stay.
    std::string replacement(1, '_');
    replacement.append(identifierHex.substr(0, 32));
    // Each match is overwritten with the same number of bytes, so the binary keeps its size and
    // nothing after the match moves. The search resumes past the whole placeholder.
    for (std::size_t pos = binary.find(placeholder); pos != std::string::npos;
         pos = binary.find(placeholder, pos + placeholder.size()))
        binary.replace(pos, replacement.size(), replacement);
}

std::wstring componentBinary(const wb::platform::Descriptor& runtime, const std::filesystem::path& templatePath,
                             std::string& binary)
{
    if (!runtime.valid())
        return openError(templatePath);
    if (std::wstring error = readTemplate(runtime, templatePath, binary); !error.empty())
        return error;
    // Every call draws a new identifier, so two exports of the same document get different ones.
    patchComponentIdentifier(binary, newIdentifierHex());
    return {};
}

PluginIdentity makePluginIdentity(const IdentitySource& source)
{
    PluginIdentity identity;
    identity.fileName = source.fileName;
    identity.productName = source.productName.empty() ? source.fileName : source.productName;
    identity.vendorName = source.vendorName.empty() ? std::string("Wirebench") : source.vendorName;
    identity.vendorCode = source.vendorCode;
    identity.pluginCodeText = wideToUtf8(source.pluginCode);
    // Worked out from the UTF-8 text, the same text that replaces UNIQ in the property lists.
    identity.pluginCodeNumber = fourCharCode(std::string_view(identity.pluginCodeText));
    identity.version = source.version;
    const auto& v = source.version;
    identity.versionText = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
    identity.fourPartVersionText = identity.versionText + ".0";
    // One byte for each of minor and patch keeps 1.2.3 at 65536 + 512 + 3 = 66051. This relies on
    // parts of at most 255, the range parseVersionNumber enforces; a larger one would spill into
    // its neighbour.
    identity.versionIntegerText = std::to_string((static_cast<uint32_t>(v[0]) << 16) |
                                                 (static_cast<uint32_t>(v[1]) << 8) | static_cast<uint32_t>(v[2]));
    identity.instrument = (source.flags & 1) != 0;
    identity.hasMidiInput = source.hasMidiInput;
    // The instrument flag wins: an instrument is aumu with or without MIDI input, and only an
    // effect is split into aumf and aufx.
    identity.auType = identity.instrument ? "aumu" : (identity.hasMidiInput ? "aumf" : "aufx");
    identity.auTag = identity.instrument ? "Synthesizer" : "Effects";
    identity.copyright = wideToUtf8(source.copyright);
    identity.website = wideToUtf8(source.website);
    identity.getInfo = wideToUtf8(identity.fileName) + " " + identity.versionText;
    if (!identity.copyright.empty())
        identity.getInfo += ", " + identity.copyright;
    return identity;
}

// Values are left unescaped here, because fillTemplate escapes them. UNIQ and MANU are plain
// words, replaced wherever the template's text has them, even inside a longer word.
SubstitutionList vst3InfoPlistSubstitutions(const PluginIdentity& identity)
{
    const std::string fileName = wideToUtf8(identity.fileName);
    return {
        {"UNIQ", identity.pluginCodeText},   {"Wirebench_VST3", fileName + ".vst3"},
        {"MANU", identity.vendorCode},       {"[NAME]", fileName},
        {"PLUGIN_NAME_HUMAN", fileName},     {"[VERSION]", identity.versionText},
        {"[COPYRIGHT]", identity.copyright}, {"[WEBSITE]", identity.website},
        {"[GET_INFO]", identity.getInfo},
    };
}

SubstitutionList auInfoPlistSubstitutions(const PluginIdentity& identity)
{
    // "aumu" is both a placeholder and a possible value, which is harmless because inserted text
    // is not searched again. No placeholder here begins another, "[VERSION]" and "[VERSION_INT]"
    // included, so the order of the pairs does not change the result; a new one that did would
    // have to follow the longer one.
    return {
        {"[NAME]", wideToUtf8(identity.fileName)},
        {"[VENDOR]", identity.vendorName},
        {"UNIQ", identity.pluginCodeText},
        {"MANU", identity.vendorCode},
        {"aumu", identity.auType},
        {"[TAG]", identity.auTag},
        {"[VERSION]", identity.versionText},
        {"[VERSION_INT]", identity.versionIntegerText},
        {"[COPYRIGHT]", identity.copyright},
        {"[WEBSITE]", identity.website},
        {"[GET_INFO]", identity.getInfo},
    };
}
