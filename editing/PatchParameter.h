/*
 * Converts a patch parameter's stored raw bytes to typed values and back, choosing each conversion
 * at compile time from the value and metadata types. Reads and writes go through fieldData and
 * setField, where the template handles the default and the metadata itself and passes other fields
 * to the base class. Text, normalised numbers and metadata bytes are derived from the typed
 * members and the stored value. A normalised write stores into voice 0 of the current program and
 * then notifies; a metadata write first changes the metadata, then sends it to the engine if it is
 * a range or an enumeration list.
 */
#pragma once
// The typed patch parameters: PatchParameter<T, MetaData> adds to PatchParameter_base the value
// type (its bytes, text and normalised mapping), the default value and the metadata (a range, an
// enumeration list or a file extension). Eight classes exist, each registered under the type id a
// project file names (PatchParameterTypes.cpp) and naming its engine twin's type id.

#include "core/Base64.h"
#include "core/EnumListIterator.h"
#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "core/ParameterFieldType.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "editing/PatchParameterText.h"
#include "editing/PatchParameterXml.h"
#include "editing/PatchParameter_base.h"
#include "interfaces/MpBlob.h"
#include "moduledb/ParameterDescription.h"

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

template <class T, class MetaData> class PatchParameter : public PatchParameter_base
{
public:
    static constexpr bool isInt = std::is_same_v<T, int32_t>;
    // An enumeration also stores an int32_t, so isInt holds for it too. A chain that treats the
    // two differently has to test isEnum before isInt.
    static constexpr bool isEnum = std::is_same_v<MetaData, MetaData_enum>;
    static constexpr bool isRanged =
        std::is_same_v<MetaData, MetaData_int> || std::is_same_v<MetaData, MetaData_ranged<float>>;
    static constexpr bool isFloat = std::is_same_v<T, float>;
    static constexpr bool isBool = std::is_same_v<T, bool>;
    // True for int32_t, float and bool, whose raw size is fixed; texts and blobs are the
    // variable-size rest, which carry a length in engine messages.
    static constexpr bool isNumber = std::is_arithmetic_v<T>;
    static constexpr int32_t voiceAllocationModeControl = 14;

    PatchParameter() = default;
    PatchParameter(const ParameterDescription& description, CUG* owner) : PatchParameter_base(description, owner)
    {
        // The text is read by the value type alone: an enumeration's default goes through the
        // integer parser, not through its item list, so the metadata need not be set yet.
        defaultValue = parseText(description.defaultText);
        if constexpr (isEnum)
            metadata.enumList = description.metadata;
        else if constexpr (isRanged)
            parseRangeText(description.metadata, metadata.minimum, metadata.maximum);
        else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            metadata.extension = description.metadata;
        else if constexpr (std::is_same_v<MetaData, MetaData_filename8>)
            metadata.extension = wideToUtf8(description.metadata);
    }

    int32_t getTypeId() const override { return typeId(); }
    int32_t getDspTypeId() const override { return dspTypeId(); }
    int32_t getValueDatatype() const override { return valueDatatype(); }
    bool isVariableSize() const override { return !isNumber; }

    // The kind of the value alone: enumeration and integer both give 8, file name and plain text
    // both give 1. Use typeId to tell such pairs apart.
    static constexpr int32_t valueDatatype()
    {
        if constexpr (isInt)
            return 8;
        else if constexpr (isFloat)
            return 6;
        else if constexpr (isBool)
            return 4;
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 10;
        else if constexpr (std::is_same_v<T, std::string>)
            return 12;
        else
            return 1;
    }
    // Metadata is tested before the value type because two pairs share one: int32_t gives 0 with
    // an enumeration and 8 without, std::wstring gives 1 as a file name and 29 as text. The
    // numbers must stay equal to those in the PersistanceRegister lines, or stored parameters are
    // no longer found by their id.
    static constexpr int32_t typeId()
    {
        if constexpr (isEnum)
            return 0;
        else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            return 1;
        else if constexpr (isBool)
            return 4;
        else if constexpr (isFloat)
            return 6;
        else if constexpr (isInt)
            return 8;
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 10;
        else if constexpr (std::is_same_v<T, std::string>)
            return 12;
        else
            return 29;
    }
    // A separate numbering with the same order of tests; a float is 6 in typeId but 22 here, so
    // the two are not interchangeable.
    static constexpr int32_t dspTypeId()
    {
        if constexpr (isEnum)
            return 21;
        else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            return 20;
        else if constexpr (isBool)
            return 23;
        else if constexpr (isFloat)
            return 22;
        else if constexpr (isInt)
            return 24;
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 28;
        else if constexpr (std::is_same_v<T, std::string>)
            return 19;
        else
            return 30;
    }

    // The stored value of a voice and program (the zero value where there is none).
    T getValue(int voice, int program) const
    {
        const FieldData d = fieldData(FT_VALUE, voice, program);
        return rawToValue<T>(d.data, d.size);
    }
    void setValue(const T& value, int voice, int program)
    {
        // setField takes only a pointer and a size, so this named string has to keep the bytes
        // alive during the call.
        const std::string raw = valueToRaw(value);
        setField(FT_VALUE, raw.data(), static_cast<int32_t>(raw.size()), voice, program);
    }

    FieldData fieldData(int field, int voice, int program) const override
    {
        if (field == FT_DEFAULT)
        {
            // The returned pointer leads into the scratch member and holds only until scratch is
            // written again; copy the bytes before asking for the default a second time. Voice and
            // program play no part here.
            scratch = valueToRaw(defaultValue);
            return {scratch.data(), static_cast<int32_t>(scratch.size())};
        }
        if (isMetaDataField(field))
            return metaDataField(metadata, field);
        return PatchParameter_base::fieldData(field, voice, program);
    }

    int32_t getFieldDatatype(int field) const override
    {
        if (isMetaDataField(field))
            return metaDataDatatype(metadata, field);
        return PatchParameter_base::getFieldDatatype(field);
    }

    void setField(int field, const void* data, int32_t size, int voice, int program) override
    {
        // Relies on the metadata field numbers lying together between these two; a new metadata
        // field has to be numbered inside the range to arrive here.
        if (field >= FT_RANGE_MINIMUM && field <= FT_FILE_EXTENSION)
        {
            // A negative size, or a null pointer with bytes promised, is dropped before anything
            // changes and nobody is notified. Size 0 is accepted even with a null pointer.
            if (size < 0 || (size > 0 && !data))
                return;
            // The metadata changes first, since sendMetaData builds its message from the member
            // and observers may read it when notified.
            metadata.setFieldData(field, data, size);
            sendMetaData();
            notifyFieldChanged(field, 0);
        }
        else if (field == FT_DEFAULT)
        {
            // A number must come with exactly its own size: two bytes for a float default are
            // ignored. Texts and blobs may have any length, including 0.
            if (size < 0 || (size > 0 && !data) || (isNumber && size != static_cast<int32_t>(sizeof(T))))
                return;
            defaultValue = rawToValue<T>(data, size);
        }
        else
        {
            // Returns straight after the base call, so the tellManagerObservers call below runs
            // only for the default and metadata writes handled here.
            PatchParameter_base::setField(field, data, size, voice, program);
            return;
        }
        tellManagerObservers(field, voice, program, data, size);
    }

    void setDefaultFromText(const std::wstring& text) override
    {
        // parseText has no reading for a blob and would return an empty one, wiping the default.
        // The blob keeps its default, yet the notification still goes out.
        if constexpr (!std::is_same_v<T, MpBlob>)
            defaultValue = parseText(text);
        notifyFieldChanged(FT_DEFAULT, 0);
    }

    // Enumerations appear through their item list and bools as words, where valueString writes the
    // plain number and 1 or 0. A blob gives an empty text here but base64 there.
    std::wstring getValueText() const override
    {
        const T value = getValue(0, -1);
        if constexpr (isEnum)
            return enumValueToText(metadata.enumList, value);
        else if constexpr (isInt)
            return std::to_wstring(value);
        else if constexpr (isFloat)
            return floatToWString(value, -1);
        else if constexpr (isBool)
            return value ? L"true" : L"false";
        else if constexpr (std::is_same_v<T, std::string>)
            return utf8ToWide(value);
        else if constexpr (std::is_same_v<T, std::wstring>)
            return value;
        else
            return {};
    }

    std::string getValueString(int voice, int program, int precision) const override
    {
        return valueString(getValue(voice, program), precision);
    }
    // Static, so it can format a value that is not stored, such as the default. Precision matters
    // only for floats; an enumeration takes the integer branch.
    static std::string valueString(const T& value, int precision)
    {
        if constexpr (isInt)
            return std::to_string(value);
        else if constexpr (isFloat)
            return storedFloatText(value, precision);
        else if constexpr (isBool)
            return value ? "1" : "0";
        else if constexpr (std::is_same_v<T, MpBlob>)
            return base64Encode(value.getData(), static_cast<size_t>(value.getSize()));
        else if constexpr (std::is_same_v<T, std::string>)
            return value;
        else
            return wideToUtf8(value);
    }

    // Takes program before voice, the reverse of getValue. Both are int, so swapped arguments
    // compile without complaint.
    float getNormalized(int program, int voice) const override
    {
        if constexpr (isEnum)
            return metadata.valueToNormalised(getValue(voice, program));
        else if constexpr (isRanged)
        {
            float n = 0.0f;
            // The subtraction is done in 64 bits, as value minus minimum can exceed an int32. For
            // floats, -10 to 10 with value 5 gives 15 / 20 = 0.75; an inverted range 10 to 0 with
            // value 2.5 gives -7.5 / -10 = 0.75 as well.
            if constexpr (isInt)
                n = static_cast<float>(static_cast<int64_t>(getValue(voice, program)) - metadata.minimum) /
                    static_cast<float>(rangeSpan(metadata.maximum, metadata.minimum));
            else
                n = (getValue(voice, program) - metadata.minimum) / (metadata.maximum - metadata.minimum);
            // Negated because NaN fails every comparison: a float range with minimum, maximum and
            // value all equal gives 0 / 0 and returns 0, where a test for n < 0 would let NaN
            // through.
            if (!(n >= 0.0f))
                return 0.0f; // below the range, or not a number
            return n > 1.0f ? 1.0f : n;
        }
        else if constexpr (isBool)
            return getValue(voice, program) ? 1.0f : 0.0f;
        else
            return 0.0f;
    }

    // Maps x to a value of the type, then stores and notifies. File names, texts and blobs have no
    // normalised form and return without doing either.
    void setNormalized(float x, bool mirrorInverted) override
    {
        // "VoiceAllocationMode" holds a mode word (768 ...) outside its nominal range: a
        // normalised write would turn it into a voice count.
        if (hostControl == voiceAllocationModeControl)
            return;
        // Without this a float parameter would store NaN itself, as it passes through the
        // arithmetic below.
        if (std::isnan(x))
            x = 0.0f;
        T value{};
        if constexpr (isEnum)
            value = metadata.normalisedToValue(x);
        else if constexpr (isRanged)
        {
            // Makes x rise with the numeric value on an inverted range. From 10 to 0, x = 0.25
            // gives 7.5 unmirrored; mirrored it becomes 0.75 and gives 2.5.
            if (mirrorInverted && metadata.minimum >= metadata.maximum)
                x = 1.0f - x;
            if constexpr (isInt)
            {
                // The offset may not fit an int32 (a range wider than 2^31): added in double, then held.
                const float span = static_cast<float>(rangeSpan(metadata.maximum, metadata.minimum));
                // Rounds to the nearest step, halves away from zero: with a span of 10 and minimum
                // 5, x = 0.26 gives 2.6, rounded to 3, and stores 8.
                value =
                    saturateToInt32(static_cast<double>(metadata.minimum) + static_cast<double>(std::round(span * x)));
            }
            else
                value = (metadata.maximum - metadata.minimum) * x + metadata.minimum;
        }
        else if constexpr (isBool)
            value = x >= 0.5f;
        else
            return;
        // Stored before the notification, so that an observer reading the value back gets the new
        // one.
        setValue(value, 0, getCurrentProgram());
        notifyFieldChanged(FT_VALUE, 0);
    }

    // An enumeration gives a 4-byte count and then its UTF-16 text; the count is in code units,
    // not items or characters, so "a,b" gives 3 and ten bytes in all. A range gives minimum then
    // maximum, eight bytes. The reader depends on this layout.
    std::string metaDataBytes() const override
    {
        if constexpr (isEnum)
        {
            const std::string units = toUtf16Bytes(metadata.enumList);
            const auto count = static_cast<int32_t>(units.size() / 2);
            return std::string(reinterpret_cast<const char*>(&count), 4) + units;
        }
        else if constexpr (isRanged)
            return std::string(reinterpret_cast<const char*>(&metadata.minimum), 4) +
                   std::string(reinterpret_cast<const char*>(&metadata.maximum), 4);
        else
            return {};
    }

    void sendMetaData() override
    {
        // Other types have no metadata bytes, so a changed file extension sends nothing. Without a
        // patch manager there is no way to the engine.
        if constexpr (isEnum || isRanged)
            if (patchManager)
                sendImmediate(fourCharCode("meta"), metaDataBytes());
    }

    T defaultValue{};
    MetaData metadata;

protected:
    // readVoiceEntry takes the length of these bytes as the message size of a fixed-size value, so
    // a number must give the same length whatever its default.
    std::string defaultValueBytes() const override { return valueToRaw(defaultValue); }

    void exportMetaDataXml(tinyxml2::XMLElement* element) const override
    {
        exportMetaDataAttributes(element, metadata);
    }
    void importMetaDataXml(const tinyxml2::XMLElement* element) override
    {
        importMetaDataAttributes(element, metadata);
    }

    // Static and free of metadata, so the constructor can use it before the metadata is filled. A
    // blob ends in the last branch and comes out empty.
    static T parseText(const std::wstring& text)
    {
        if constexpr (isInt)
            return ParseTextInt(text);
        else if constexpr (isFloat)
            return ParseTextFloat(text);
        else if constexpr (isBool)
            return ParseTextBool(text);
        else if constexpr (std::is_same_v<T, std::string>)
            return ParseTextString(text);
        else if constexpr (std::is_same_v<T, std::wstring>)
            return text;
        else
            return T{};
    }
};

using PatchParameterEnum = PatchParameter<int32_t, MetaData_enum>;
using PatchParameterFilename = PatchParameter<std::wstring, MetaData_filename>;
using PatchParameterBool = PatchParameter<bool, MetaData_none>;
using PatchParameterFloat = PatchParameter<float, MetaData_ranged<float>>;
using PatchParameterInt = PatchParameter<int32_t, MetaData_int>;
using PatchParameterBlob = PatchParameter<MpBlob, MetaData_none>;
using PatchParameterFilename8 = PatchParameter<std::string, MetaData_filename8>;
using PatchParameterText = PatchParameter<std::wstring, MetaData_none>;
