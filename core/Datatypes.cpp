/*
 * Translates codes to texts and back for datatypes, automation kinds and parameter fields, turns
 * values into display text, and decides which datatypes may be joined. The constant name tables
 * serve both directions: nameOf searches by code, parseName searches by text and supplies the
 * default. The public name functions only pick a table and a default, except that datatypes also
 * accept a class prefix. Display text starts either from raw bytes, whose size is checked first,
 * or from a text that is read and written again. Direct wiring and converter modules are separate
 * rules; neither consults the other.
 */
#include "core/Datatypes.h"

#include "core/NumberUtils.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"

#include <cinttypes>
#include <map>
#include <utility>

namespace
{
// One row of a name table. The name points to a string literal, so a row owns nothing and the
// tables can be constexpr.
struct NamedCode
{
    const char* name;
    int code;
};

// Searched from the top: the first row wins for a name and for a code.
constexpr NamedCode datatypeNames[] = {
    {"float", DT_FLOAT},
    {"float", DT_FSAMPLE},
    {"int", DT_INT},
    {"string", DT_TEXT},
    {"string_utf8", DT_STRING_UTF8},
    {"blob", DT_BLOB},
    {"blob2", DT_BLOB2},
    {"midi", DT_MIDI},
    {"bool", DT_BOOL},
    {"enum", DT_ENUM},
    {"double", DT_DOUBLE},
    {"int64", DT_INT64},
    {"class", DT_CLASS},
};

// AK_NONE has no row: its name is the empty text, which parseAutomationName turns back into
// AK_NONE.
constexpr NamedCode automationNames[] = {
    {"CC", AK_CC},
    {"RPN", AK_RPN},
    {"NRPN", AK_NRPN},
    {"Voice/Trigger", AK_VOICE_TRIGGER},
    {"Voice/Gate", AK_VOICE_GATE},
    {"Voice/Pitch", AK_VOICE_PITCH},
    {"Voice/VelocityKeyOn", AK_VOICE_VELOCITY_KEY_ON},
    {"Voice/VelocityKeyOff", AK_VOICE_VELOCITY_KEY_OFF},
    {"Voice/Aftertouch", AK_VOICE_AFTERTOUCH},
    {"Voice/Active", AK_VOICE_ACTIVE},
    {"Bender", AK_BENDER},
    {"ChannelPressure", AK_CHANNEL_PRESSURE},
    {"Voice/GlideStartPitch", AK_VOICE_GLIDE_START_PITCH},
};

// FT_VALUE is also the default of parseParameterFieldName, so an unknown name gives the same code
// as "Value" and only the returned bool tells them apart.
constexpr NamedCode parameterFieldNames[] = {
    {"Value", FT_VALUE},
    {"ShortName", FT_SHORT_NAME},
    {"MenuItems", FT_MENU_ITEMS},
    {"MenuSelection", FT_MENU_SELECTION},
    {"RangeMinimum", FT_RANGE_MINIMUM},
    {"RangeMaximum", FT_RANGE_MAXIMUM},
    {"EnumList", FT_ENUM_LIST},
    {"FileExtension", FT_FILE_EXTENSION},
    {"IgnoreProgramChange", FT_IGNORE_PROGRAM_CHANGE},
    {"Private", FT_PRIVATE},
    {"Automation", FT_AUTOMATION},
    {"Automation Sysex", FT_AUTOMATION_SYSEX},
    {"Default", FT_DEFAULT},
    {"Grab", FT_GRAB},
    {"Normalized", FT_NORMALIZED},
    {"Hint", FT_HINT},
};

// A code without a row gives the empty text. DT_FSAMPLE finds the second "float" row, but findName
// stops at the first, so DT_FSAMPLE written as a name reads back as DT_FLOAT.
template <std::size_t N> std::string nameOf(const NamedCode (&table)[N], int code)
{
    for (const auto& row : table)
        if (row.code == code)
            return row.name;
    return {};
}

// The match is exact and case-sensitive. The returned pointer refers to a row of a constant table,
// so it stays valid.
template <std::size_t N> const NamedCode* findName(const NamedCode (&table)[N], std::string_view name)
{
    for (const auto& row : table)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The empty text is the default; an unknown name leaves the default and fails.
template <std::size_t N> bool parseName(const NamedCode (&table)[N], std::string_view text, int defaultCode, int& out)
{
    // Set before the tests, so out holds a defined code on each way out, failure included.
    out = defaultCode;
    if (text.empty())
        return true;
    const auto* row = findName(table, text);
    if (row != nullptr)
        out = row->code;
    return row != nullptr;
}

constexpr std::string_view classPrefix = "class:";

bool inSet(int code, std::initializer_list<int> set)
{
    for (int c : set)
        if (c == code)
            return true;
    return false;
}

using ConverterMap = std::map<std::pair<int, int>, const wchar_t*>;

// The key is {from, to}, so each direction needs its own row. The map is built on the first call
// and kept; its values are string literals, so callers may hold on to them.
const ConverterMap& converterModules()
{
    static const ConverterMap map = {
        {{DT_INT, DT_BOOL}, L"WB IntToBool GUI"},          {{DT_INT, DT_FLOAT}, L"WB IntToFloat GUI"},
        {{DT_INT, DT_TEXT}, L"WB IntToText GUI"},          {{DT_INT, DT_INT64}, L"WB IntToInt64Gui"},
        {{DT_INT64, DT_INT}, L"WB Int64ToIntGui"},         {{DT_FLOAT, DT_INT}, L"WB FloatToInt GUI"},
        {{DT_FLOAT, DT_BOOL}, L"WB FloatToBool GUI"},      {{DT_FLOAT, DT_DOUBLE}, L"WB FloatToFloat64Gui"},
        {{DT_DOUBLE, DT_FLOAT}, L"WB Float64ToFloatGui"},  {{DT_BOOL, DT_INT}, L"WB BoolToInt GUI"},
        {{DT_BOOL, DT_FLOAT}, L"WB BoolToFloat GUI"},      {{DT_BOOL, DT_TEXT}, L"WB BoolToText GUI"},
        {{DT_TEXT, DT_INT}, L"WB TextToInt GUI"},          {{DT_TEXT, DT_STRING_UTF8}, L"WB TextToText8Gui"},
        {{DT_STRING_UTF8, DT_TEXT}, L"WB Text8ToTextGui"}, {{DT_TEXT, DT_FLOAT}, L"WB TextToFloat GUI"},
        {{DT_TEXT, DT_BOOL}, L"WB TextToBool GUI"},        {{DT_TEXT, DT_BLOB}, L"WB TextToBlob GUI"},
        {{DT_BLOB, DT_TEXT}, L"WB BlobToText GUI"},
    };
    return map;
}
} // namespace

std::string datatypeNameOf(int code)
{
    return nameOf(datatypeNames, code);
}

bool parseDatatypeName(std::string_view text, PinDatatype& out)
{
    int code = DT_FLOAT;
    bool ok = parseName(datatypeNames, text, DT_FLOAT, code);
    // Tried only after the table has failed. Just the prefix is compared and the class name is
    // dropped: "class:Foo" and a bare "class:" both give DT_CLASS.
    if (!ok && text.starts_with(classPrefix))
    {
        code = DT_CLASS;
        ok = true;
    }
    out = static_cast<PinDatatype>(code);
    return ok;
}

std::string automationNameOf(int code)
{
    return nameOf(automationNames, code);
}

bool parseAutomationName(std::string_view text, int& out)
{
    return parseName(automationNames, text, AK_NONE, out);
}

std::string parameterFieldNameOf(int code)
{
    return nameOf(parameterFieldNames, code);
}

bool parseParameterFieldName(std::string_view text, int& out)
{
    return parseName(parameterFieldNames, text, FT_VALUE, out);
}

std::string rawValueToDisplayText(const void* raw, std::size_t size, int datatype)
{
    // Zero stands for "no fixed size": texts pass with any length, and types that are not shown
    // are left to the default of the second switch.
    std::size_t expected = 0;
    switch (datatype)
    {
    case DT_ENUM:
    case DT_FLOAT:
    case DT_FSAMPLE:
    case DT_INT:
        expected = 4;
        break;
    case DT_DOUBLE:
    case DT_INT64:
        expected = 8;
        break;
    case DT_BOOL:
        expected = 1;
        break;
    default:
        break;
    }
    // The numeric reads below are reached only with the full width of their type: a DT_INT of 3
    // bytes ends here.
    if (expected != 0 && size != expected)
        return "???";
    // Null with size 0 passes, being an empty text; fixed-size types of size 0 were already turned
    // away above.
    if (raw == nullptr && size != 0)
        return "???";

    const auto n = static_cast<int64_t>(size);
    switch (datatype)
    {
    case DT_TEXT:
        return wideToUtf8(fromUtf16Bytes(raw, size));
    case DT_DOUBLE:
        return formatDisplayNumber(rawToValue<double>(raw, n));
    case DT_BOOL:
        return rawToValue<bool>(raw, n) ? "true" : "false";
    case DT_FSAMPLE:
    case DT_FLOAT:
        return formatDisplayNumber(rawToValue<float>(raw, n));
    case DT_INT:
        return std::to_string(rawToValue<int32_t>(raw, n));
    case DT_INT64:
        return std::to_string(rawToValue<int64_t>(raw, n));
    case DT_STRING_UTF8:
        return size == 0 ? std::string() : std::string(static_cast<const char*>(raw), size);
    default:
        return "???";
    }
}

// Numbers are read and written again, so different spellings of one value end up as the same text.
// Types without a case, such as enums and texts, are only re-encoded as UTF-8.
std::string normaliseValueText(std::wstring_view text, int datatype)
{
    std::string utf8 = wideToUtf8(text);
    switch (datatype)
    {
    case DT_DOUBLE:
    case DT_FSAMPLE:
    case DT_FLOAT:
        return formatDisplayNumber(cStrToDouble(utf8.c_str()));
    case DT_BOOL:
        // A bool is read as an integer: "0" gives "false", "2" gives "true".
        return cStrToInt(utf8.c_str()) != 0 ? "true" : "false";
    case DT_INT:
        return std::to_string(cStrToInt(utf8.c_str()));
    case DT_INT64:
        // Read in full: a 64-bit value is not cut to 32 bits just to be shown.
        return std::to_string(cStrToInt64(utf8.c_str()));
    default:
        return utf8;
    }
}

// The order of a and b does not matter, but the rule does not chain: DT_FSAMPLE joins DT_INT and
// DT_INT joins DT_TEXT, yet DT_FSAMPLE and DT_TEXT do not join.
bool canConnectDatatypes(int a, int b)
{
    if (a == b)
        return true;
    if (inSet(a, {DT_BOOL, DT_FSAMPLE}) && inSet(b, {DT_BOOL, DT_FSAMPLE}))
        return true;
    if (inSet(a, {DT_FSAMPLE, DT_FLOAT}) && inSet(b, {DT_FSAMPLE, DT_FLOAT}))
        return true;
    if (inSet(a, {DT_FSAMPLE, DT_INT}) && inSet(b, {DT_FSAMPLE, DT_INT}))
        return true;
    if (inSet(a, {DT_BLOB, DT_BLOB2}) && inSet(b, {DT_BLOB, DT_BLOB2}))
        return true;
    // Any two of these control types connect. DT_ENUM is in no set, so here an enum connects only
    // to an enum, unlike in getConverterModuleId.
    const std::initializer_list<int> controls = {DT_TEXT, DT_BOOL, DT_FLOAT, DT_INT, DT_STRING_UTF8};
    return inSet(a, controls) && inSet(b, controls);
}

const wchar_t* getConverterModuleId(int from, int to)
{
    // Replaced before the equality test: enum to int then needs no converter, and enum to text
    // finds the row for int to text.
    if (from == DT_ENUM)
        from = DT_INT;
    if (to == DT_ENUM)
        to = DT_INT;
    if (from == to)
        return nullptr;
    const auto& map = converterModules();
    const auto it = map.find({from, to});
    return it == map.end() ? nullptr : it->second;
}
