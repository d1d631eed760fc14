// A module object's messages: the values it sends to its engine part ("setd"), the engine's
// reports for it ("cpu", "hvsv", "hvse", "hvsw"), the messages its pins pass when wires change,
// and the set-up of its parameter from the pin its auto-configuring output feeds.

#include "core/Datatypes.h"
#include "core/NumberUtils.h"
#include "core/ParseEnumList.h"
#include "core/PinDatatype.h"
#include "core/QueMessage.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CPlug4.h"
#include "document/CPlugIO4.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "document/IPlugDescriptionDecorator.h"
#include "document/it_plug_destinations.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "moduledb/ParameterDescription.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Carries pin values and reports between a module object and its engine part, and shapes the
// module's parameter after the pin it drives. SendPinValueToDsp packs one pin's default text and
// queues it under the module's handle. In the other direction OnUiMsg decodes a payload while
// counting down the bytes left, drops it when it is too short, and passes the result to the parent
// as a notification. OnPlugMessage reacts to wiring changes; when a flagged pin ends at exactly
// one destination, it lets ConfigureParameterFromPin copy that destination's properties.
constexpr int32_t idSetd = fourCharCode("setd");
constexpr int32_t idCpu = 0x63707500; // "cpu" and a zero byte
constexpr int32_t idHvsv = fourCharCode("hvsv");
constexpr int32_t idHvse = fourCharCode("hvse");
constexpr int32_t idHvsw = fourCharCode("hvsw");

// A pin that is not a CPlug4 counts as not having the flag.
bool hasDescriptionFlag(IPlug* pin, int32_t flag)
{
    auto* plug = dynamic_cast<CPlug4*>(pin);
    return plug && plug->HasDescriptionFlag(flag);
}

// Reads `count` bytes that follow in the payload; false (nothing read) when the count is negative
// or runs past what is left.
bool readBytes(gmpi::hosting::my_input_stream& stream, int32_t& remaining, int64_t count, std::string& bytes)
{
    // Checked before the resize, so a wild count in the payload neither allocates memory nor reads
    // past this message.
    if (count < 0 || count > remaining)
        return false;
    bytes.resize(static_cast<size_t>(count));
    if (count > 0)
        stream.read(bytes.data(), static_cast<int32_t>(count));
    remaining -= static_cast<int32_t>(count);
    return true;
}

void setTextField(IPatchParameter& parameter, int field, const std::wstring& text)
{
    const std::string bytes = toUtf16Bytes(text);
    parameter.setField(field, bytes.data(), static_cast<int32_t>(bytes.size()), 0, -1);
}

// Passes the value's own bytes, so T must have the width the field expects; callers cast to float
// or int32_t first.
template <class T> void setNumberField(IPatchParameter& parameter, int field, T value)
{
    parameter.setField(field, &value, static_cast<int32_t>(sizeof value), 0, -1);
}

// Truncated towards 0 and held to the int32 range (NaN: 0).
int32_t truncatedInt32(double value)
{
    // Clamping would let NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // For example, 3e9 becomes 2147483647 and -2.9 becomes -2.
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The pins that finally receive the pin's signal, through container I/O pins.
std::vector<IPlug*> finalDestinations(IPlug* pin)
{
    std::vector<IPlug*> found;
    it_plug_destinations walk(pin);
    for (walk.First(); !walk.IsDone(); walk.Next())
        found.push_back(walk.Current());
    return found;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// To the engine

void CUG::SendPinValueToDsp(IPlug* pin)
{
    // An input with an active wire gets its value from that wire, so only one without is sent;
    // outputs go only when flagged settable, and GUI pins never do.
    const bool send = !pin->IsGuiPlug() && (hasDescriptionFlag(pin, pinflag::settableOutput) ||
                                            (pin->GetDirection() == DR_IN && !pin->HasActiveConnection()));
    ApplicationBase* application = send ? GetApplication() : nullptr;
    if (gmpi::hosting::IWriteableQue* queue = application ? application->GetQueToDsp() : nullptr)
    {
        // int32 DSP pin index, then the value text as a count of UTF-16 units and the units.
        const std::string text = toUtf16Bytes(pin->GetDefault());
        // For the text 0.5 the header holds the pin index and 3, and the payload is 8 + 6 = 14
        // bytes.
        std::string payload(8, '\0');
        const int32_t header[2] = {GetPinIndexOfKind(pin, true), static_cast<int32_t>(text.size() / 2)};
        std::memcpy(payload.data(), header, sizeof header);
        payload += text;
        gmpi::hosting::writeQueMessage(*queue, GetHandle(), idSetd, payload.data(),
                                       static_cast<int32_t>(payload.size()));
    }
    // Outside the queue test, so GUI pins and values that were not sent also cause this
    // notification.
    if (hasDescriptionFlag(pin, pinflag::redrawOnChange) && parent_)
        parent_->Notify(notify::objectChanged, this);
}

// ---------------------------------------------------------------------------------------------
// From the engine

void CUG::OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // Counted down as the payload is read, so that readBytes can refuse a count larger than what
    // is left; a negative length is treated as empty.
    int32_t remaining = std::max(length, 0);
    switch (id)
    {
    case idCpu:
    {
        // float load, float peak, int32 n, n state bytes (the history keeps 128 at most).
        if (remaining < 12)
            return;
        float figures[2];
        stream.read(figures, sizeof figures);
        remaining -= 8;
        // A count that stays or arrives negative makes readBytes refuse, and the report is
        // dropped.
        int32_t count = -1;
        gmpi::hosting::readInt32(stream, remaining, count);
        std::string states;
        if (!readBytes(stream, remaining, std::min(count, CpuHistory::maxStates), states))
            return;
        if (count > CpuHistory::maxStates)
            stream.skip(count - CpuHistory::maxStates);
        // Without a history the meter is off and the figures are discarded, but the parent is
        // still notified.
        if (cpuHistory)
            cpuHistory->Update(figures[0], figures[1], reinterpret_cast<const uint8_t*>(states.data()),
                               static_cast<int32_t>(states.size()));
        if (parent_)
            parent_->Notify(notify::cpuRecordChanged, this);
        return;
    }
    case idHvsv:
    {
        int32_t count = -1;
        std::string text;
        if (!gmpi::hosting::readInt32(stream, remaining, count) || !readBytes(stream, remaining, count, text))
            return;
        // A local passed by address: a receiver must copy what it wants to keep before Notify
        // returns.
        InspectedPinText data{GetHandle(), text};
        if (parent_)
            parent_->Notify(notify::inspectedPinText, &data);
        return;
    }
    case idHvse:
    {
        int32_t value = 0;
        if (!gmpi::hosting::readInt32(stream, remaining, value))
            return;
        // The number itself is the text unless the inspected pin is an enum; then it is the text
        // of the item with that value, or empty if no item matches.
        std::string text = std::to_string(value);
        if (IPlug* pin = GetPlug(inspectedPin_); pin && pin->GetDatatype() == DT_ENUM)
        {
            text.clear();
            for (const auto& item : ParseEnumList(wideToUtf8(pin->GetEnumList())))
                if (item.value == value)
                {
                    text = item.text;
                    break;
                }
        }
        InspectedPinText data{GetHandle(), text};
        if (parent_)
            parent_->Notify(notify::inspectedPinText, &data);
        return;
    }
    case idHvsw:
    {
        int32_t count = -1;
        std::string bytes;
        // Widened before multiplying: a count of 1073741824 times 4 is 4294967296, which does not
        // fit 32 bits and could otherwise slip past the length check.
        if (!gmpi::hosting::readInt32(stream, remaining, count) || count < 0 ||
            !readBytes(stream, remaining, static_cast<int64_t>(count) * 4, bytes))
            return;
        InspectedPinSamples data{GetHandle(), std::vector<float>(static_cast<size_t>(count))};
        // With no samples the vector's pointer may be null, which memcpy does not allow even for
        // size 0.
        if (count > 0)
            std::memcpy(data.samples.data(), bytes.data(), bytes.size());
        if (parent_)
            parent_->Notify(notify::inspectedPinSamples, &data);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// From the pins

void CUG::OnPlugMessage(IPlug* pin, IPlug* sender, int message)
{
    switch (message)
    {
    case plugmsg::enumListChanged:
    {
        // A list changed downstream: a parameter-bound module takes it for its parameter.
        if (!hasDescriptionFlag(pin, pinflag::autoConfigureParameter) || !sender || pin->GetDatatype() != DT_ENUM)
            return;
        IPatchParameter* parameter = GetModuleParameter();
        if (!parameter)
            return;
        setTextField(*parameter, paramfield::enumList, sender->GetEnumList());
        parameter->notifyFieldChanged(paramfield::value, 0);
        return;
    }
    case plugmsg::guiDisconnected:
        if (pin->IsGuiPlug())
            pin->NotifyParentIfInput();
        return;
    case plugmsg::connected:
    {
        if (!hasDescriptionFlag(pin, pinflag::autoConfigureParameter))
            return;
        // Through a container's I/O pin only when it leads on to something.
        if (auto* io = dynamic_cast<CPlugIO4*>(sender))
        {
            CPlugIO4* partner = io->GetPartner();
            if (!partner || finalDestinations(partner).empty())
                return;
        }
        const std::vector<IPlug*> destinations = finalDestinations(pin);
        // Several destinations give no single pin to copy from, so the parameter is left alone, as
        // it is when there are none.
        if (destinations.size() == 1)
            ConfigureParameterFromPin(pin, destinations.front());
        return;
    }
    default:
        return;
    }
}

// Makes the module's parameter resemble the pin it drives: name and default, then list, file
// extension or range by value type. The first argument is not used; the parameter is found through
// the first pin flagged parameterBound. Nothing is changed when a link in that chain is missing or
// the parameter has left its initial state.
void CUG::ConfigureParameterFromPin(IPlug* /*pin*/, IPlug* destination)
{
    IPlug* linked = nullptr;
    for (IPlug* p : plugs_)
        if (hasDescriptionFlag(p, pinflag::parameterBound))
        {
            linked = p;
            break;
        }
    IPatchManager* manager = GetPatchManager();
    if (!linked || !manager || !type_ || !destination)
        return;
    IPatchParameter* parameter = manager->GetModuleParameter(this, linked->GetParameterId());
    const ParameterDescription* description = type_->getParameter(linked->GetParameterId());
    if (!parameter || !description)
        return;

    // Only a parameter that is still as its type describes it.
    const int valueType = parameter->getFieldDatatype(paramfield::value);
    const std::string name = parameter->getFieldBytes(paramfield::shortName, 0, -1);
    const std::string defaultBytes = parameter->getFieldBytes(paramfield::defaultValue, 0, -1);
    // Both default texts go through the same normalisation, so that a mere difference in notation
    // does not count as an edit.
    const std::wstring defaultText =
        normaliseDefaultText(utf8ToWide(rawValueToText(valueType, defaultBytes)), valueType);
    // A completed set-up normally changes the short name, so a later connection ends here and does
    // not overwrite the first one.
    if (fromUtf16Bytes(name) != description->name ||
        defaultText != normaliseDefaultText(description->defaultText, valueType))
        return;
    // Nor one whose programs hold values of their own: recreating its stores would lose them.
    for (int32_t program = 0; program < parameter->getProgramCount(); ++program)
        if (parameter->getFieldBytes(paramfield::value, 0, program) != defaultBytes)
            return;

    CUG* target = destination->GetModule();
    // A module titled Filter with a pin named Cutoff gives the name Filter Cutoff.
    setTextField(*parameter, paramfield::shortName,
                 (target ? target->GetTitle() : std::wstring()) + L" " + destination->GetName());
    parameter->setDefaultFromText(destination->GetDefault());

    // Which fields are copied depends on the parameter's own value type, not on the destination
    // pin's.
    switch (valueType)
    {
    case DT_ENUM:
        setTextField(*parameter, paramfield::enumList, destination->GetEnumList());
        break;
    case DT_TEXT:
    case DT_STRING_UTF8:
        setTextField(*parameter, paramfield::fileExtension, destination->GetFileExtension());
        break;
    case DT_FSAMPLE:
    case DT_FLOAT:
    {
        const PinRangeMetadata range = destination->GetParsedMetadata();
        setNumberField(*parameter, paramfield::rangeMaximum, static_cast<float>(range.maximum));
        setNumberField(*parameter, paramfield::rangeMinimum, static_cast<float>(range.minimum));
        break;
    }
    case DT_INT:
        // An integer parameter whose enum list field is text takes the destination's list;
        // otherwise it gets a numeric range held to int32.
        if (parameter->getFieldDatatype(paramfield::enumList) == DT_TEXT)
        {
            setTextField(*parameter, paramfield::enumList, destination->GetEnumList());
        }
        else
        {
            const PinRangeMetadata range = destination->GetParsedMetadata();
            setNumberField(*parameter, paramfield::rangeMaximum, truncatedInt32(range.maximum));
            setNumberField(*parameter, paramfield::rangeMinimum, truncatedInt32(range.minimum));
        }
        break;
    default:
        break;
    }

    parameter->setIgnoreProgramChange(hasDescriptionFlag(destination, pinflag::ignorePatchChange));
    // Runs after the default and the other fields are set and before the notifications, so
    // watchers are told only once the new state is complete. Each program was found above to hold
    // the old default, so no value of its own is lost.
    parameter->createValueStores(true, -1);
    parameter->notifyFieldChanged(paramfield::value, 0);
    parameter->notifyFieldChanged(paramfield::normalized, 0);
}
