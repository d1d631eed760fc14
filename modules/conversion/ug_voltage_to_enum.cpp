/*
 * Maps a signal onto list items, with 0 to 1 spanning the list from first to last. Track calls
 * Convert only for samples outside the window around the current choice, which gives hysteresis
 * and saves work. The two module types differ in how SetWindow places that window.
 */
#include "modules/conversion/ug_voltage_to_enum.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>

namespace
{
enum Plug : int32_t
{
    plugSignalIn = 0,
    plugListOut = 1,
};
} // namespace

ug_voltage_to_enum::ug_voltage_to_enum()
{
    SetProcessRoutine(&ug_voltage_to_enum::Track);
}

void ug_voltage_to_enum::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"Input signal", &signalIn);
    AddInterfaceObject(pins, &listOut, L"List Out", DR_OUT, DT_ENUM, L"0", L"", 0, L"", nullptr);
}

void ug_voltage_to_enum::SetupFromXml(IWbAudioMaster* master, TiXmlElement* element)
{
    ug_base::SetupFromXml(master, element);
    EnumItemTable::ReadListText(element, listText);
}

ug_base* ug_voltage_to_enum::Clone()
{
    auto* copy = static_cast<ug_voltage_to_enum*>(ug_base::Clone());
    // Open builds the table from this text, so the text is all a copy needs.
    if (copy)
        copy->listText = listText;
    return copy;
}

int32_t ug_voltage_to_enum::Open()
{
    ug_base::Open();
    listOut = -32768; // no item has it, so the first choice is always sent
    items.Build(listText);
    itemCount = static_cast<float>(items.Count());
    lowerBound = upperBound = 1e8f; // the first sample always chooses
    return 0;
}

void ug_voltage_to_enum::Convert(int64_t time, float x)
{
    const float last = itemCount - 1.0f;
    // Rounds to the nearest item: with five items, 0.3 gives floor(1.2 + 0.5) = 1.
    const float position = std::floor(last * x + 0.5f);
    int64_t index = 0;
    if (position >= last)
        index = std::max<int64_t>(items.Count() - 1, 0);
    else if (position > 0.0f) // not a number gives the first item
        index = static_cast<int64_t>(position);

    const int16_t value = items.ValueAt(index);
    // Items sharing one value count as the same choice, so neither the output nor the window
    // changes between them.
    if (value == listOut)
        return;
    listOut = value;
    SendPlugValue(time, plugs[plugListOut]);
    SetWindow(index);
}

// The range is cut into equal cells, each widened by a third on both sides. With five items, index
// 2 is chosen from 0.375 to 0.625 but held from about 0.333 to 0.667.
void ug_voltage_to_enum::SetWindow(int64_t index)
{
    const float i = static_cast<float>(index);
    const float m = std::max(itemCount, 1.0f);
    lowerBound = index == 0 ? -1e8f : (i - 0.33333334f) / m;
    upperBound = index >= items.Count() - 1 ? 1e8f : (i + 1.3333334f) / m;
}

void ug_voltage_to_enum2::SetWindow(int64_t index)
{
    lowerBound = -1e8f;
    upperBound = 1e8f;
    // Fewer than two items leave no spacing to divide by, so the window stays wide open.
    if (items.Count() < 2)
        return;
    const float i = static_cast<float>(index);
    const float spacing = itemCount - 1.0f;
    // The window reaches two thirds of a step each way, while choosing uses half a step. With five
    // items, index 1 is held from about 0.083 to 0.417.
    if (index > 0)
        lowerBound = (i - 0.6666666f) / spacing;
    if (index < items.Count() - 1)
        upperBound = (i + 0.6666666f) / spacing;
}

void ug_voltage_to_enum::Track(int32_t bufferOffset, int32_t sampleFrames)
{
    for (int32_t k = 0; k < sampleFrames; ++k)
    {
        const float x = signalIn[bufferOffset + k];
        // Not-a-number fails both comparisons, so it needs its own test to reach Convert.
        if (x < lowerBound || x > upperBound || std::isnan(x))
            Convert(clock + k, x);
    }
}

void ug_voltage_to_enum::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    if (plug->index != plugSignalIn)
        return;
    if (state == ST_RUN)
    {
        SetProcessRoutine(&ug_voltage_to_enum::Track);
        return;
    }
    // A signal that is not running is converted without consulting the window, so it settles on
    // the nearest item.
    Convert(clock, signalIn[GetBlockPosition()]);
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Voltage To List", 499, 144, &ug_voltage_to_enum::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome registered2 =
    registerModuleLegacy(L"Voltage To List2", 487, 299, &ug_voltage_to_enum2::CreateInstance, 0x100);
} // namespace
