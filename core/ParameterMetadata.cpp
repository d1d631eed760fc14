/*
 * Gives parameter metadata a uniform face: a field code selects a text that can be read or
 * replaced as raw bytes. Enum lists and wide file extensions cross that boundary as UTF-16 bytes,
 * the 8-bit extension as it is stored. Setters finish with onMetaDataChanged. The functions after
 * them convert parameter values to and from text and round or clamp numbers to int32.
 */
#include "core/ParameterMetadata.h"

#include "core/EnumListIterator.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"

#include <climits>
#include <cmath>
#include <cstdio>

// Reports failure for every field, since this kind has none to describe.
int32_t MetaData_none::getFieldDatatype(int32_t, int32_t& datatype) const
{
    datatype = 0;
    return -1;
}

void MetaData_enum::setEnumList(const std::wstring& list)
{
    // Setting an equal list returns early, so onMetaDataChanged runs on a real change only.
    if (list == enumList)
        return;
    enumList = list;
    onMetaDataChanged();
}

int32_t MetaData_enum::getFieldDatatype(int32_t field, int32_t& datatype) const
{
    if (field == metaFieldEnumList)
    {
        datatype = 1;
        return 0;
    }
    datatype = -1;
    return -1;
}

FieldData MetaData_enum::getFieldData(int32_t field)
{
    if (field != metaFieldEnumList)
        return {};
    // The result points into the fieldBytes member, because a local buffer would be gone on
    // return. The next read of this field rewrites those bytes, so callers should use or copy them
    // first.
    fieldBytes = toUtf16Bytes(enumList);
    return {fieldBytes.data(), static_cast<int32_t>(fieldBytes.size())};
}

void MetaData_enum::setFieldData(int32_t field, const void* bytes, int32_t size)
{
    // Rounds down to whole UTF-16 units: 7 bytes are read as 6. A negative size is ignored.
    if (field == metaFieldEnumList && size >= 0)
        setEnumList(fromUtf16Bytes(bytes, static_cast<size_t>(size / 2) * 2));
}

float MetaData_enum::valueToNormalised(int32_t value) const
{
    return enumValueToNormalised(enumList, value);
}

int32_t MetaData_enum::normalisedToValue(float x) const
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    return normalisedToEnumValue(enumList, x);
}

int32_t MetaData_filename::getFieldDatatype(int32_t, int32_t& datatype) const
{
    datatype = 1;
    return 0;
}

FieldData MetaData_filename::getFieldData(int32_t field)
{
    if (field != metaFieldFileExtension)
        return {};
    fieldBytes = toUtf16Bytes(extension);
    return {fieldBytes.data(), static_cast<int32_t>(fieldBytes.size())};
}

void MetaData_filename::setFieldData(int32_t field, const void* bytes, int32_t size)
{
    if (field != metaFieldFileExtension || size < 0)
        return;
    extension = fromUtf16Bytes(bytes, static_cast<size_t>(size / 2) * 2);
    // Unlike setEnumList, this notifies even when the extension is unchanged.
    onMetaDataChanged();
}

int32_t MetaData_filename8::getFieldDatatype(int32_t, int32_t& datatype) const
{
    datatype = 12;
    return 0;
}

FieldData MetaData_filename8::getFieldData(int32_t field) const
{
    if (field != metaFieldFileExtension)
        return {};
    // Points straight at the stored extension, with no conversion buffer, so a later setFieldData
    // can invalidate it.
    return {extension.data(), static_cast<int32_t>(extension.size())};
}

void MetaData_filename8::setFieldData(int32_t field, const void* bytes, int32_t size)
{
    if (field != metaFieldFileExtension || size < 0)
        return;
    // Null bytes empty the extension whatever size says.
    extension.assign(static_cast<const char*>(bytes), static_cast<size_t>(bytes ? size : 0));
    onMetaDataChanged();
}

// ---------------------------------------------------------------------------------------------

int32_t ParseTextInt(const std::wstring& text)
{
    return wstringToInt(text, 10);
}

float ParseTextFloat(const std::wstring& text)
{
    return wstringToFloat(text);
}

bool ParseTextBool(const std::wstring& text)
{
    // Tests the leading number, so "2" is true while "true", which has no digits, reads as 0 and
    // is false.
    return wstringToInt(text, 10) != 0;
}

std::string ParseTextString(const std::wstring& text)
{
    return wideToUtf8(text);
}

std::wstring ParseTextWString(const std::wstring& text)
{
    return text;
}

std::string intToValueText(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

std::string floatToValueText(float value)
{
    char text[32];
    // Six significant digits, so 0.1234567 becomes "0.123457" and reading the text back may not
    // give the same float.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

int32_t nearestInt(float y)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const float r = std::round(y);
    return saturateToInt32(static_cast<double>(r));
}

int32_t saturateToInt32(double value)
{
    // NaN would pass both limit tests and reach the cast, which is undefined for it. Values within
    // the limits truncate toward zero, so 2.9 gives 2.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
