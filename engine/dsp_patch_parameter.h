/*
 * Binds the byte stores of the base class to one C++ type: text, a plug value or a normalised
 * number is turned into T, SetValue writes its bytes to the slot's store, and GetValue rebuilds T
 * from them. No typed copy is cached, so the store is the single source of the value. Compile-time
 * flags pick the branch for each type, and an operation without meaning for a type does nothing or
 * gives a neutral result. SetValueNormalised and SetNormalisedValueAt also send the change on; the
 * other value setters only store. The stores must be allocated first, or writes are dropped.
 */
#pragma once
// The typed engine-side patch parameters: dsp_patch_parameter<T, MetaData> fixes the value type
// (its bytes, its text, its normalised mapping) and the metadata that comes with it. The eight
// classes the engine makes are registered under their persistence type ids (19-24, 28, 30).

#include "core/Base64.h"
#include "core/NumberUtils.h"
#include "core/ParameterMetadata.h"
#include "core/PatchStorage.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "interfaces/MpBlob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

template <class T, class MetaData> class dsp_patch_parameter : public dsp_patch_parameter_base, public MetaData
{
public:
    // Enum and ranged int share T = int32_t, so only the metadata class tells them apart. isNumber
    // is true for bool as well and decides whether a value is stored as its sizeof(T) bytes or
    // through valueToRaw.
    static constexpr bool isEnum = std::is_same_v<MetaData, MetaData_enum>;
    static constexpr bool isRangedInt = std::is_same_v<MetaData, MetaData_int>;
    static constexpr bool isFloat = std::is_same_v<T, float>;
    static constexpr bool isBool = std::is_same_v<T, bool>;
    static constexpr bool isNumber = std::is_arithmetic_v<T>;

    // The value held for a slot (the default value for a slot the parameter does not have).
    T GetValue(int32_t slot) const
    {
        int32_t size = 0;
        const void* data = GetValueRawAt(0, slot, size);
        if constexpr (isNumber)
        {
            // Stored data whose size differs from sizeof(T) reads as T{} rather than as partial
            // bytes. The memcpy keeps this independent of how the raw pointer is aligned.
            T value{};
            if (data && size == static_cast<int32_t>(sizeof(T)))
                std::memcpy(&value, data, sizeof(T));
            return value;
        }
        else
            return rawToValue<T>(data, size);
    }
    // True when the slot's value changed.
    bool SetValue(int32_t slot, const T& value, int32_t patch = 0)
    {
        // Stores only: plugs, MIDI output and editor are not told, so a caller that needs them
        // must send the change itself. A missing slot gives false, the same answer as an unchanged
        // value.
        PatchStorageBase* store = Store(slot);
        if (!store)
            return false;
        if constexpr (isNumber)
            return store->SetValueRaw(&value, sizeof(T), patch);
        else
        {
            const std::string raw = valueToRaw(value);
            return store->SetValueRaw(raw.data(), static_cast<int32_t>(raw.size()), patch);
        }
    }

    bool IsVariableSize() override { return !isNumber; }
    int32_t GetValueSize() override
    {
        // The base class takes this as the exact store and message size, but only after
        // IsVariableSize() has said false; the 16 and 32 therefore put no limit on the length of a
        // blob or text.
        if constexpr (isNumber)
            return sizeof(T);
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 16;
        else
            return 32;
    }
    int32_t GetValueTypeCode() override
    {
        // Only T is tested, so an enum gives 9 just like a ranged int, and bool and std::string
        // both fall through to -1.
        if constexpr (std::is_same_v<T, int32_t>)
            return 9;
        else if constexpr (isFloat)
            return 6;
        else if constexpr (std::is_same_v<T, std::wstring>)
            return 1;
        else if constexpr (std::is_same_v<T, MpBlob>)
            return 10;
        else
            return -1;
    }

    bool SetValueFromString(const std::string& text, int32_t voice, int32_t patch) override
    {
        if constexpr (std::is_same_v<T, int32_t>)
            return SetValue(voice, cStrToInt(text.c_str()), patch);
        else if constexpr (isFloat)
            return SetValue(voice, narrowToFloat(cStrToDouble(text.c_str())), patch);
        else if constexpr (isBool)
            return SetValue(voice, cStrToInt(text.c_str()) != 0, patch);
        else if constexpr (std::is_same_v<T, std::string>)
            return SetValue(voice, text, patch);
        else if constexpr (std::is_same_v<T, std::wstring>)
            return SetValue(voice, utf8ToWide(text), patch);
        else
        {
            // Only MpBlob reaches this branch. Its text form is Base64, the form GetValueAsString
            // produces, so the two methods must keep using the same encoding.
            const std::string bytes = base64Decode(text);
            return SetValue(voice, MpBlob(static_cast<int64_t>(bytes.size()), bytes.data()), patch);
        }
    }

    std::string GetValueAsString(int32_t voice) override
    {
        // Reads patch 0. A slot the parameter does not have gives the text of the default value,
        // not an error.
        const T value = GetValue(voice);
        if constexpr (std::is_same_v<T, int32_t>)
            return intToValueText(value);
        else if constexpr (isFloat)
            return floatToValueText(value);
        else if constexpr (isBool)
            return boolToValueText(value);
        else if constexpr (std::is_same_v<T, std::string>)
            return value;
        else if constexpr (std::is_same_v<T, std::wstring>)
            return wideToUtf8(value);
        else
            return base64Encode(value.getData(), static_cast<size_t>(value.getSize()));
    }

    void SetAllPatchesFromString(const std::wstring& text) override
    {
        // The text is parsed once and the same value is then written to each patch of each slot.
        // The results of SetValue are ignored and nothing is sent on; before the stores are
        // allocated the loops do nothing.
        T value{};
        if constexpr (std::is_same_v<T, int32_t>)
            value = ParseTextInt(text);
        else if constexpr (isFloat)
            value = ParseTextFloat(text);
        else if constexpr (isBool)
            value = ParseTextBool(text);
        else if constexpr (std::is_same_v<T, std::string>)
            value = ParseTextString(text);
        else if constexpr (std::is_same_v<T, std::wstring>)
            value = ParseTextWString(text);
        // a blob is emptied whatever the text
        for (int32_t slot = 0; slot < StoreCount(); ++slot)
            for (int32_t p = 0; p < Store(slot)->PatchCount(); ++p)
                SetValue(slot, value, p);
    }

    void SetValueFromPlug(int32_t voice, UPlug* plug) override
    {
        // A null plug, or one without value storage, leaves the slot as it was. The write goes to
        // patch 0, and telling the editor and MIDI output is left to the caller, as
        // SetValueFromPin does.
        if (plug && plug->HasValueStorage())
            SetValue(voice, ReadPlug(*plug));
    }

    float GetValueNormalised(int32_t voice) override
    {
        if constexpr (isEnum)
            return this->valueToNormalised(GetValue(voice));
        else if constexpr (isRangedInt || isFloat)
        {
            // The distance from an integer minimum is taken in 64 bits so that it cannot overflow
            // 32. An inverted range works because both differences are negative: limits 10 and 0
            // with value 2.5 give -7.5 / -10 = 0.75. Equal limits divide by zero, and the tests
            // below turn the NaN or infinity into 0 or 1.
            float q;
            if constexpr (isRangedInt)
                q = static_cast<float>(static_cast<int64_t>(GetValue(voice)) - this->minimum) /
                    static_cast<float>(rangeSpan(this->maximum, this->minimum));
            else
                q = (GetValue(voice) - this->minimum) / (this->maximum - this->minimum);
            if (!(q > 0.0f)) // NaN counts as 0
                return 0.0f;
            return q > 1.0f ? 1.0f : q;
        }
        else if constexpr (isBool)
            return MetaData::boolToNormalised(GetValue(voice));
        else
            return 0.0f;
    }

    void SetValueNormalised(float normalised) override
    {
        if constexpr (isNumber)
        {
            // Works on slot 0 alone. Stopping when nothing changed keeps a repeated value from
            // being sent again to MIDI, plugs and editor; the value must be stored before those
            // three calls because they read it from the store.
            if (!SetValue(0, FromNormalised(normalised)))
                return;
            SendMidiAutomation(0);
            Propagate(0, -1, false);
            ReportToEditor(0);
        }
    }

    void SetNormalisedValueAt(int64_t time, int32_t voice, float normalised, int32_t flags) override
    {
        if constexpr (isNumber)
        {
            // While the editor holds the control ("GRAB"), automation is ignored so that it does
            // not pull the value away; other sources still get through.
            if (grabbed && (flags & fromAutomation))
                return;
            // With minimum at or above maximum, a source other than automation has its position
            // mirrored. For limits 10 and 0, an input of 0.25 becomes 0.75 and gives 10 - 10 *
            // 0.75 = 2.5, while automation keeps 0.25 and gives 7.5.
            if constexpr (isRangedInt || isFloat)
                if (!(flags & fromAutomation) && this->minimum >= this->maximum)
                    normalised = 1.0f - normalised;
            // StoreValue copies raw bytes, so the value has to be of type T here; it also maps the
            // voice to its slot and drops an unchanged value.
            const T value = FromNormalised(normalised);
            StoreValue(time, voice, &value, sizeof(T), flags);
        }
    }

    void SetRangeMinimum(double value) override
    {
        // Enum, bool, text and blob parameters have no limits and ignore this. A value already
        // stored is not adjusted to the new limit.
        if constexpr (isRangedInt)
            this->minimum = saturateToInt32(value);
        else if constexpr (isFloat)
            this->minimum = narrowToFloat(value);
    }
    void SetRangeMaximum(double value) override
    {
        if constexpr (isRangedInt)
            this->maximum = saturateToInt32(value);
        else if constexpr (isFloat)
            this->maximum = narrowToFloat(value);
    }

    void SetMetaData(const std::wstring& text) override
    {
        // The same attribute text is a list of choices for an enum and a file extension for the
        // filename types; the remaining types ignore it.
        if constexpr (isEnum)
            this->setEnumList(text);
        else if constexpr (std::is_same_v<MetaData, MetaData_filename8>)
            this->extension = wideToUtf8(text);
        else if constexpr (std::is_same_v<MetaData, MetaData_filename>)
            this->extension = text;
    }

    void ReadMetaData(gmpi::hosting::my_input_stream& stream, int32_t length) override
    {
        if constexpr (isRangedInt || isFloat)
        {
            // The payload is minimum, then maximum, 4 bytes each. Anything under 8 bytes is
            // refused before the first read, so the limits are not left half updated.
            if (length < 2 * static_cast<int32_t>(sizeof(T)))
                return;
            stream.read(&this->minimum, sizeof(T));
            stream.read(&this->maximum, sizeof(T));
        }
        else if constexpr (isEnum || std::is_same_v<MetaData, MetaData_filename> ||
                           std::is_same_v<MetaData, MetaData_filename8>)
        {
            int32_t count = 0;
            if (length < 4)
                return;
            stream.read(&count, 4);
            // The count is in characters: one byte each for the 8-bit filename, two for the UTF-16
            // texts. Dividing the room left instead of multiplying the count avoids overflow: a
            // length of 10 leaves 6 bytes, so at most 3 UTF-16 units are accepted.
            constexpr int32_t unitSize = std::is_same_v<MetaData, MetaData_filename8> ? 1 : 2;
            if (count < 0 || count > (length - 4) / unitSize)
                return; // longer than its message
            std::string bytes(static_cast<size_t>(count) * unitSize, '\0');
            stream.read(bytes.data(), static_cast<int32_t>(bytes.size()));
            if constexpr (isEnum)
                this->setEnumList(fromUtf16Bytes(bytes));
            else if constexpr (unitSize == 1)
                this->extension = bytes;
            else
                this->extension = fromUtf16Bytes(bytes);
        }
    }

    double GetValueAsNumber(int32_t slot) override
    {
        if constexpr (isNumber)
            return static_cast<double>(GetValue(slot));
        else
            return 0.0;
    }

private:
    T FromNormalised(float x) const
    {
        if constexpr (isEnum)
            return this->normalisedToValue(x);
        else if constexpr (isRangedInt)
        {
            // Rounds to the nearest step, halves away from zero: with a minimum of 0 and a span of
            // 10, x = 0.25 gives 2.5 and so 3. The sum is made in double and then saturated, so it
            // cannot overflow int32_t.
            const float step = std::round(static_cast<float>(rangeSpan(this->maximum, this->minimum)) * x);
            return saturateToInt32(static_cast<double>(this->minimum) + static_cast<double>(step));
        }
        else if constexpr (isFloat)
            return this->minimum + (this->maximum - this->minimum) * x;
        else if constexpr (isBool)
            return x >= 0.5f;
        else
            return T{};
    }

    // The plug's value as this type; numbers convert between the numeric datatypes.
    T ReadPlug(UPlug& plug) const
    {
        if constexpr (isNumber)
        {
            // Each numeric datatype passes through double, which holds int32_t and float values
            // exactly, and is then narrowed to T. An unlisted datatype gives the value slot 0
            // already holds, whereas the text and blob branches below give an empty value on a
            // mismatch.
            double v = 0.0;
            switch (plug.datatype)
            {
            case DT_ENUM:
                v = plug.Value<int16_t>();
                break;
            case DT_INT:
                v = plug.Value<int32_t>();
                break;
            case DT_FLOAT:
                v = plug.Value<float>();
                break;
            case DT_DOUBLE:
                v = plug.Value<double>();
                break;
            case DT_BOOL:
                v = plug.Value<uint8_t>() != 0 ? 1.0 : 0.0;
                break;
            default:
                return GetValue(0);
            }
            if constexpr (isBool)
                return v != 0.0;
            else if constexpr (isFloat)
                return narrowToFloat(v);
            else
                return saturateToInt32(v);
        }
        else if constexpr (std::is_same_v<T, std::string>)
            return plug.datatype == DT_STRING_UTF8 ? plug.Value<std::string>() : std::string();
        else if constexpr (std::is_same_v<T, std::wstring>)
            return plug.datatype == DT_TEXT ? plug.Value<std::wstring>() : std::wstring();
        else
            return plug.datatype == DT_BLOB ? plug.Value<MpBlob>() : MpBlob();
    }
};

using DspParameterFilename8 = dsp_patch_parameter<std::string, MetaData_filename8>; // 19
using DspParameterFilename = dsp_patch_parameter<std::wstring, MetaData_filename>;  // 20
using DspParameterEnum = dsp_patch_parameter<int32_t, MetaData_enum>;               // 21
using DspParameterFloat = dsp_patch_parameter<float, MetaData_ranged<float>>;       // 22
using DspParameterBool = dsp_patch_parameter<bool, MetaData_none>;                  // 23
using DspParameterInt = dsp_patch_parameter<int32_t, MetaData_int>;                 // 24
using DspParameterBlob = dsp_patch_parameter<MpBlob, MetaData_none>;                // 28
using DspParameterText = dsp_patch_parameter<std::wstring, MetaData_none>;          // 30
