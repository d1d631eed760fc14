/*
 * Answers a pin's queries from the description that all pins of its type share. Changes meant for
 * one pin must not reach that description, so a new name or index goes into a decorator inserted
 * into the pin's own chain. Range metadata is parsed afresh from its text at each query.
 */
#include "document/PinDescriptionEnd.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/IPlug.h"
#include "document/Plug_decorator_autoduplicate.h"
#include "document/Plug_decorator_namable.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/PinFlags.h"

#include <tinyxml.h>

#include <vector>

bool PinDescriptionEnd::HasFlag0x40(IPlug*)
{
    return description_->hasFlag(pinflag::flag0x40);
}
int PinDescriptionEnd::GetParameterId(IPlug*)
{
    return description_->getParameterId();
}
bool PinDescriptionEnd::IsAutoDuplicate(IPlug*)
{
    return description_->hasFlag(pinflag::autoDuplicate);
}
std::wstring PinDescriptionEnd::GetName(IPlug*)
{
    return description_->getName();
}
int PinDescriptionEnd::GetDatatype(IPlug*)
{
    return description_->getDatatype();
}
std::wstring PinDescriptionEnd::GetMetadata(IPlug*)
{
    return description_->getMetadata();
}
int PinDescriptionEnd::GetDirection(IPlug*)
{
    return description_->getDirection();
}
int PinDescriptionEnd::GetAutoDuplicateIndex(IPlug*)
{
    return description_->getPinId();
}

std::wstring PinDescriptionEnd::GetFileExtension(IPlug* pin)
{
    // The metadata of a file-name pin carries its extension list.
    return description_->hasFlag(pinflag::isFilename) ? pin->GetEnumList() : std::wstring();
}

PinRangeMetadata PinDescriptionEnd::GetParsedMetadata(IPlug*)
{
    return parsePinRangeMetadata(description_->getMetadata());
}

// The name the description already gives needs no decorator, which keeps the chain short.
void PinDescriptionEnd::SetName(IPlug* pin, const std::wstring& name)
{
    if (name == description_->getName())
        return;
    pin->InsertDecorator(new Plug_decorator_namable())->SetName(pin, name);
}

void PinDescriptionEnd::SetAutoDuplicateIndex(IPlug* pin, int index)
{
    if (index == description_->getPinId())
        return;
    pin->InsertDecorator(new Plug_decorator_autoduplicate(index));
}

// Null means that there is nothing to export. Otherwise the caller takes over the new element.
TiXmlElement* PinDescriptionEnd::ExportDspXml(IPlug*)
{
    if (!description_->hasFlag(pinflag::settableOutput))
        return nullptr;
    auto* element = new TiXmlElement("Plug");
    element->SetAttribute("Default", wideToUtf8(description_->getDefault()));
    return element;
}

// Splits the text at commas and accepts exactly two or four numbers; any other count leaves the
// result at its defaults. With two, the pair is used twice: "0, 10" gives 0, 10, 0, 10.
PinRangeMetadata parsePinRangeMetadata(const std::wstring& metadata)
{
    std::vector<double> pieces;
    std::size_t start = 0;
    // The start may equal the size after a closing comma. "1,2," then yields an empty last piece,
    // which is dropped, leaving two numbers. An empty piece in the middle does count.
    while (start <= metadata.size())
    {
        auto comma = metadata.find(L',', start);
        const bool last = comma == std::wstring::npos;
        if (last)
            comma = metadata.size();
        const std::wstring piece = metadata.substr(start, comma - start);
        if (last && piece.empty())
            break; // an empty last piece does not count
        pieces.push_back(wstringToDouble(piece));
        if (last)
            break;
        start = comma + 1;
        while (start < metadata.size() && isWhiteSpace(metadata[start]))
            ++start;
    }
    PinRangeMetadata result;
    if (pieces.size() == 4)
        result = {pieces[0], pieces[1], pieces[2], pieces[3]};
    else if (pieces.size() == 2)
        result = {pieces[0], pieces[1], pieces[0], pieces[1]};
    return result;
}
