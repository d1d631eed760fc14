/*
 * Turns enumeration list text into a lookup from index to 16-bit value. Build either keeps just
 * the start and length of a range or stores each item, and ValueAt then answers from whichever
 * form was built. ReadListText fetches the text beforehand from a module's XML element.
 */
#include "modules/conversion/EnumItemTable.h"

#include "core/EnumListIterator.h"
#include "core/TextEncoding.h"

#include <tinyxml.h>

void EnumItemTable::Build(const std::wstring& listText)
{
    values.assign(1, 0);
    count = 0;
    rangeLow = 0;

    EnumListIterator it(listText);
    isRange = it.IsRange();
    if (isRange)
    {
        count = it.Count();
        it.First();
        rangeLow = it.Value();
        return;
    }

    values.clear();
    for (it.First(); !it.IsDone(); it.Next())
        if (!it.IsSeparator())
            values.push_back(static_cast<int16_t>(it.Value()));
    count = static_cast<int64_t>(values.size());
    // The placeholder keeps ValueAt(0) valid while Count still reports 0.
    if (values.empty())
        values.push_back(0);
}

int16_t EnumItemTable::ValueAt(int64_t index) const
{
    // With a range starting at 5, index 3 gives 8 without touching the vector.
    if (isRange)
        return count > 0 ? static_cast<int16_t>(rangeLow + index) : 0;
    return values[static_cast<size_t>(index)];
}

bool EnumItemTable::ReadListText(const TiXmlElement* moduleElement, std::wstring& listText)
{
    const TiXmlElement* plugs = moduleElement ? moduleElement->FirstChildElement("Plugs") : nullptr;
    bool found = false;
    for (const TiXmlElement* plug = plugs ? plugs->FirstChildElement("Plug") : nullptr; plug;
         plug = plug->NextSiblingElement("Plug"))
    {
        if (const char* text = plug->Attribute("EnumList"))
        {
            listText = utf8ToWide(text);
            found = true;
        }
    }
    return found;
}
