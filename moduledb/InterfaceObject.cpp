/*
 * Builds pin descriptions from three sources: XML records, static records and the argument list of
 * built-in modules. Each factory starts from describedPin, adds the bindings its source can
 * express and hands the data to InterfaceObject_editor. Its base constructor then normalises the
 * default text and completes the flags, so pins from every source follow the same rules.
 */
#include "moduledb/InterfaceObject.h"

#include "core/HostControls.h"
#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "moduledb/PinFlags.h"

#include <utility>

// Parses the text and formats it again, so equal numbers end up as equal text. For DT_FLOAT, "0",
// "0.0" and "0.000" all become empty, and so does an empty input; a nonzero value is rewritten by
// the formatter. Types without a case, text among them, pass through unchanged.
std::wstring normaliseDefaultText(const std::wstring& text, int datatype)
{
    if (text.empty())
        return {};
    // Only the low eight bits choose the case, read as signed: a datatype of 255 is compared as
    // -1.
    const auto code = static_cast<signed char>(datatype);
    switch (code)
    {
    // A MIDI pin keeps no default, whatever text was given.
    case DT_MIDI:
        return {};
    case DT_DOUBLE:
    case DT_FSAMPLE:
    case DT_FLOAT:
    {
        const float value = wstringToFloat(text);
        if (value == 0.0f)
            return {};
        return floatToWString(value, -1);
    }
    case DT_ENUM:
    case DT_BOOL:
    case DT_INT:
    case DT_INT64:
    {
        const int32_t value = wstringToInt(text, 10);
        if (value == 0)
            return {};
        return intToWString(value);
    }
    default:
        return text;
    }
}

InterfaceObject::InterfaceObject(PinDescriptionData data) : data_(std::move(data))
{
    data_.defaultText = normaliseDefaultText(data_.defaultText, data_.datatype);
    // An audio input that states neither linearInput nor audioNotLinear gets audioNotLinear; one
    // that already carries either flag is left as it is.
    if (data_.direction == DR_IN && data_.datatype == DT_FSAMPLE &&
        (data_.flags & (pinflag::linearInput | pinflag::audioNotLinear)) == 0)
        data_.flags |= pinflag::audioNotLinear;
}

InterfaceObject::~InterfaceObject() = default;

std::wstring InterfaceObject::getNotes() const
{
    return {};
}

// Only the two pointers into the module instance are dropped; the rest of the description stays
// usable after that instance is gone.
void InterfaceObject::clearMemberAddresses()
{
    data_.boundVariable = nullptr;
    data_.bufferMember = nullptr;
}

InterfaceObject_editor::InterfaceObject_editor(PinDescriptionData data, std::wstring notes)
    : InterfaceObject(std::move(data)), notes_(std::move(notes))
{
}

std::wstring InterfaceObject_editor::getNotes() const
{
    return notes_;
}

namespace
{
// The fields all three record forms give.
PinDescriptionData describedPin(int direction, int datatype, const std::wstring& name, const std::wstring& defaultText,
                                const std::wstring& metadata, int32_t flags)
{
    // Fields not set here keep the struct's defaults, for instance -1 for pinId, parameterId and
    // hostControl, until a factory fills them.
    PinDescriptionData data;
    data.direction = static_cast<PinDirection>(direction);
    data.datatype = static_cast<PinDatatype>(datatype);
    data.name = name;
    data.defaultText = defaultText;
    data.metadata = metadata;
    data.flags = flags;
    return data;
}
} // namespace

std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromXml(int32_t pinId, const XmlPinRecord& record)
{
    PinDescriptionData data =
        describedPin(record.direction, record.datatype, record.name, record.defaultText, record.metadata, record.flags);
    data.pinId = pinId;
    data.className = record.className;
    // An empty name means no host control, so -1 is stored without a lookup.
    data.hostControl = record.hostControlName.empty() ? -1 : hostControlFromName(record.hostControlName);
    return std::make_unique<InterfaceObject_editor>(std::move(data), std::wstring());
}

std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromStatic(int32_t pinId, const StaticPinRecord& record)
{
    PinDescriptionData data =
        describedPin(record.direction, record.datatype, record.name, record.defaultText, record.metadata, record.flags);
    data.pinId = pinId;
    // Notes in braces select a parameter field and are not kept as a hint. Any other text leaves
    // parameterField at 0, the parameter's value.
    if (!record.notes.empty() && record.notes[0] == L'{')
    {
        if (record.notes == L"{FT_SHORT_NAME}")
            data.parameterField = 1;
        else if (record.notes == L"{FT_ENUM_LIST}")
            data.parameterField = 7;
    }
    return std::make_unique<InterfaceObject_editor>(std::move(data), std::wstring());
}

std::unique_ptr<InterfaceObject_editor> createInterfaceObject(void* boundVariable, const std::wstring& name,
                                                              int direction, int datatype,
                                                              const std::wstring& defaultText,
                                                              const std::wstring& metadata, int32_t flags,
                                                              const std::wstring& notes, void* bufferMember)
{
    PinDescriptionData data = describedPin(direction, datatype, name, defaultText, metadata, flags);
    data.bufferMember = bufferMember;
    data.boundVariable = boundVariable;
    // 0 marks the pin as bound to a parameter, -1 as unbound. pinId stays -1 here, so the caller
    // has to set it.
    data.parameterId = (flags & pinflag::parameterBound) ? 0 : -1;
    // With hostControlBound set, the pin's own name doubles as the host control's name.
    data.hostControl = (flags & pinflag::hostControlBound) ? hostControlFromName(name) : -1;
    return std::make_unique<InterfaceObject_editor>(std::move(data), notes);
}
