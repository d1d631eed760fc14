#pragma once
// What comes with a parameter's value: an enumeration list, a range, a file-name extension, or
// nothing. Shared by the engine-side parameters and their editor-side twins; no shared state.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// Field numbers by which metadata is read and written (ParameterFieldType).
inline constexpr int32_t metaFieldRangeMinimum = 5;
inline constexpr int32_t metaFieldRangeMaximum = 6;
inline constexpr int32_t metaFieldEnumList = 7;
inline constexpr int32_t metaFieldFileExtension = 8;

struct FieldData
{
    const void* data = nullptr;
    int32_t size = 0;
};

class MetaData_none
{
public:
    virtual ~MetaData_none() = default;
    // The datatype of a metadata field and a result (0 found, -1 none).
    virtual int32_t getFieldDatatype(int32_t field, int32_t& datatype) const;

    FieldData getFieldData(int32_t) const { return {}; }
    void setFieldData(int32_t, const void*, int32_t) {}
    static float boolToNormalised(bool value) { return value ? 1.0f : 0.0f; }
};

class MetaData_enum
{
public:
    virtual ~MetaData_enum() = default;
    virtual std::wstring getEnumList() const { return enumList; }
    virtual std::wstring getEnumListCopy() const { return enumList; }
    virtual void setEnumList(const std::wstring& list);
    virtual void onMetaDataChanged() {}
    virtual int32_t getFieldDatatype(int32_t field, int32_t& datatype) const;

    // Field 7: the list as UTF-16 bytes.
    FieldData getFieldData(int32_t field);
    void setFieldData(int32_t field, const void* bytes, int32_t size);
    // The value's index / (count - 1); 0 for a list of fewer than 2 items or without the value.
    float valueToNormalised(int32_t value) const;
    // The value of the nearest item; x is held to 0..1 (NaN counts as 0), so the result is always
    // one of the list's values; 0 for an empty list.
    int32_t normalisedToValue(float x) const;

    std::wstring enumList;

private:
    std::string fieldBytes; // UTF-16 form handed out by getFieldData
};

class MetaData_filename
{
public:
    virtual ~MetaData_filename() = default;
    virtual std::wstring getExtension() const { return extension; }
    virtual void onMetaDataChanged() {}
    virtual int32_t getFieldDatatype(int32_t field, int32_t& datatype) const;

    FieldData getFieldData(int32_t field); // field 8: UTF-16 bytes
    void setFieldData(int32_t field, const void* bytes, int32_t size);

    std::wstring extension;

private:
    std::string fieldBytes;
};

class MetaData_filename8
{
public:
    virtual ~MetaData_filename8() = default;
    virtual std::string getExtension() const { return extension; }
    virtual void onMetaDataChanged() {}
    virtual int32_t getFieldDatatype(int32_t field, int32_t& datatype) const;

    FieldData getFieldData(int32_t field) const; // field 8: UTF-8 bytes
    void setFieldData(int32_t field, const void* bytes, int32_t size);

    std::string extension;
};

template <class T> class MetaData_ranged
{
public:
    virtual ~MetaData_ranged() = default;
    virtual void onMetaDataChanged() {}
    virtual int32_t getFieldDatatype(int32_t /*field*/, int32_t& datatype) const
    {
        datatype = rangedDatatype;
        return 0;
    }
    // Fields 5 and 6: the minimum and the maximum; the others have no data.
    FieldData getFieldData(int32_t field) const
    {
        if (field == metaFieldRangeMinimum)
            return {&minimum, static_cast<int32_t>(sizeof(T))};
        if (field == metaFieldRangeMaximum)
            return {&maximum, static_cast<int32_t>(sizeof(T))};
        return {};
    }
    // A value of another size than T's is ignored.
    void setFieldData(int32_t field, const void* bytes, int32_t size)
    {
        if (!bytes || size != static_cast<int32_t>(sizeof(T)))
            return;
        if (field == metaFieldRangeMinimum)
            std::memcpy(&minimum, bytes, sizeof(T));
        else if (field == metaFieldRangeMaximum)
            std::memcpy(&maximum, bytes, sizeof(T));
        else
            return;
        onMetaDataChanged();
    }

    static constexpr int32_t rangedDatatype = std::is_floating_point_v<T> ? 6 : 8;
    T maximum = static_cast<T>(10);
    T minimum = static_cast<T>(0);
};

using MetaData_int = MetaData_ranged<int32_t>;

// Text conversions of parameter values (wide input is the editor's text).
int32_t ParseTextInt(const std::wstring& text);          // base 10, as wcstol; 0 when none
float ParseTextFloat(const std::wstring& text);          // as wcstod, narrowed
bool ParseTextBool(const std::wstring& text);            // base-10 integer != 0
std::string ParseTextString(const std::wstring& text);   // UTF-8
std::wstring ParseTextWString(const std::wstring& text); // copy

// Value texts of presets and the DSP description.
std::string intToValueText(int32_t value); // decimal
std::string floatToValueText(float value); // general notation, 6 significant digits: 0.1, 1e+06
inline std::string boolToValueText(bool value)
{
    return value ? "1" : "0";
}

// nearest(y): halves away from zero, computed in float, then saturated into int32 (NaN gives 0).
int32_t nearestInt(float y);
// a - b without overflow: the 64-bit difference.
inline int64_t rangeSpan(int32_t maximum, int32_t minimum)
{
    return static_cast<int64_t>(maximum) - static_cast<int64_t>(minimum);
}
// The double truncated towards zero and held to the int32 range (NaN gives 0).
int32_t saturateToInt32(double value);
