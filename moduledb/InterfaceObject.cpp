#include "moduledb/InterfaceObject.h"

#include "moduledb/PinFlags.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <utility>

// Interim number formatting until the shared value-text helpers are in core.
namespace
{
std::wstring interimIntText(long value)
{
    return std::to_wstring(value);
}

std::wstring interimFloatText(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.3g", static_cast<double>(value));
    std::wstring result;
    for (const char* p = buffer; *p; ++p)
        result += static_cast<wchar_t>(*p);
    return result;
}

int32_t hostControlFromPinName(const std::wstring&)
{
    return -1;
}
} // namespace

std::wstring normaliseDefaultText(const std::wstring& text, int datatype)
{
    if (text.empty())
        return {};
    const auto code = static_cast<signed char>(datatype);
    switch (code)
    {
    case DT_MIDI:
        return {};
    case DT_DOUBLE:
    case DT_FSAMPLE:
    case DT_FLOAT:
    {
        const auto value = static_cast<float>(std::wcstod(text.c_str(), nullptr));
        if (value == 0.0f)
            return {};
        return interimFloatText(value);
    }
    case DT_ENUM:
    case DT_BOOL:
    case DT_INT:
    case DT_INT64:
    {
        const long value = std::wcstol(text.c_str(), nullptr, 10);
        if (value == 0)
            return {};
        return interimIntText(value);
    }
    default:
        return text;
    }
}

InterfaceObject::InterfaceObject(PinDescriptionData data) : data_(std::move(data))
{
    data_.defaultText = normaliseDefaultText(data_.defaultText, data_.datatype);
    if (data_.direction == DR_IN && data_.datatype == DT_FSAMPLE &&
        (data_.flags & (pinflag::linearInput | pinflag::audioNotLinear)) == 0)
        data_.flags |= pinflag::audioNotLinear;
}

InterfaceObject::~InterfaceObject() = default;

std::wstring InterfaceObject::getNotes() const
{
    return {};
}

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

std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromXml(int32_t pinId, const XmlPinRecord& record)
{
    PinDescriptionData data;
    data.pinId = pinId;
    data.direction = static_cast<PinDirection>(record.direction);
    data.datatype = static_cast<PinDatatype>(record.datatype);
    data.name = record.name;
    data.defaultText = record.defaultText;
    data.metadata = record.metadata;
    data.flags = record.flags;
    data.className = record.className;
    data.hostControl = record.hostControlName.empty() ? -1 : hostControlFromPinName(record.hostControlName);
    return std::make_unique<InterfaceObject_editor>(std::move(data), std::wstring());
}

std::unique_ptr<InterfaceObject_editor> createInterfaceObjectFromStatic(int32_t pinId, const StaticPinRecord& record)
{
    PinDescriptionData data;
    data.pinId = pinId;
    data.direction = static_cast<PinDirection>(record.direction);
    data.datatype = static_cast<PinDatatype>(record.datatype);
    data.name = record.name;
    data.defaultText = record.defaultText;
    data.metadata = record.metadata;
    data.flags = record.flags;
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
    PinDescriptionData data;
    data.bufferMember = bufferMember;
    data.boundVariable = boundVariable;
    data.direction = static_cast<PinDirection>(direction);
    data.datatype = static_cast<PinDatatype>(datatype);
    data.name = name;
    data.defaultText = defaultText;
    data.metadata = metadata;
    data.flags = flags;
    data.parameterId = (flags & pinflag::parameterBound) ? 0 : -1;
    data.hostControl = (flags & pinflag::hostControlBound) ? hostControlFromPinName(name) : -1;
    return std::make_unique<InterfaceObject_editor>(std::move(data), notes);
}
