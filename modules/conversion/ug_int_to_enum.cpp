/*
 * An integer input picks an item by position, and that item's value is sent only when it differs
 * from the last one. The list text must be in place before Open, which builds the lookup table
 * that OnPlugStateChange reads.
 */
#include "modules/conversion/ug_int_to_enum.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>

ug_int_to_enum::ug_int_to_enum()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_int_to_enum::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &signalIn, L"Signal in", DR_IN, DT_INT, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &listOut, L"List Out", DR_OUT, DT_ENUM, L"0", L"", 0, L"", nullptr);
}

void ug_int_to_enum::SetupFromXml(IWbAudioMaster* master, TiXmlElement* element)
{
    ug_base::SetupFromXml(master, element);
    EnumItemTable::ReadListText(element, listText);
}

ug_base* ug_int_to_enum::Clone()
{
    auto* copy = static_cast<ug_int_to_enum*>(ug_base::Clone());
    // The table itself needs no copying, since Open rebuilds it from this text.
    if (copy)
        copy->listText = listText;
    return copy;
}

int32_t ug_int_to_enum::Open()
{
    ug_base::Open();
    listOut = -32768; // no item has it, so the first choice is always sent
    items.Build(listText);
    return 0;
}

void ug_int_to_enum::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug->index != 0)
        return;
    // Out-of-range indices take the nearest end: with three items, 7 selects index 2 and -1
    // selects index 0. An empty list also gives 0.
    const int64_t index = std::clamp<int64_t>(signalIn, 0, std::max<int64_t>(items.Count() - 1, 0));
    const int16_t value = items.ValueAt(index);
    if (value != listOut)
    {
        listOut = value;
        SendPlugValue(time, plugs[1]);
    }
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Int To List", 135, 299, &ug_int_to_enum::CreateInstance, 0x100);
} // namespace
