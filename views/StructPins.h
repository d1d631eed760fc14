#pragma once
// The rows of a structure-view module box: one per visible pin, inputs on the
// left, outputs on the right, from the module description and the module's
// JSON "Pins"; the box outline with a bump for every pin; and the pin under a
// point. Coordinates in DIPs; rows are 12 DIPs high.

#include "interfaces/DrawingTypes.h"
#include "views/PathRecipe.h"

#include <cstdint>
#include <string>
#include <vector>

class Module_Info;
namespace Json
{
class Value;
}

namespace WB2
{
inline constexpr float structRowHeight = 12.0f;

struct StructPin
{
    std::string name;
    int32_t index = 0; // position in the list: the pin index of every presenter call
    int32_t id = 0;
    uint8_t direction = 0;
    uint8_t datatype = 0;
    bool isGuiPin = false;
    bool visible = true;
    bool isContainerIo = false;
    bool autoDuplicate = false;
    bool partial = false;
};

// The pin under a point. No pin is pin -1.
struct PinHit
{
    int32_t pin = -1;
    int32_t id = -1;
    int32_t guiOrdinal = -1;
    int32_t dspOrdinal = -1;
    float distance = 0.0f;
    bool nearOnly = true;

    bool samePin(const PinHit& other) const { return pin == other.pin && nearOnly == other.nearOnly; }
};

// The rows of a module of that type (null: unknown) from its JSON element.
std::vector<StructPin> buildStructPins(const Module_Info* type, const std::wstring& typeId, const Json::Value& element);

int32_t visibleRowCount(const std::vector<StructPin>& pins);
// The visible ordinal of a row; -1 for a hidden or missing row.
int32_t visibleOrdinal(const std::vector<StructPin>& pins, int32_t index);

// Where a wire meets the row's dot: the box edge at the row's middle. A row
// that is not shown answers the right edge below the last row.
gmpi::drawing::Point structPinPosition(const std::vector<StructPin>& pins, const gmpi::drawing::Rect& bounds,
                                       int32_t index);

// Points on a pin's name answer at once (distance 0, not nearOnly); else the
// nearest dot within 18 DIPs, its distance less the dot's 6.
PinHit structPinHitTest(const std::vector<StructPin>& pins, const gmpi::drawing::Rect& bounds,
                        gmpi::drawing::Point point);

// One row of the outline: 0 input, 1 output, 255 the GUI row.
struct OutlineRow
{
    uint8_t direction = 0;
    float height = structRowHeight;
};
// The visible rows, then a GUI row of height `guiHeight` (12 when 0) when
// there are no visible rows or the GUI has a height.
std::vector<OutlineRow> outlineRows(const std::vector<StructPin>& pins, float guiHeight);
// "B" per input, "F" per output, the GUI row's height, ":" and the width.
std::string outlineKey(const std::vector<OutlineRow>& rows, float width);
// One closed, filled figure in box coordinates.
PathRecipe outlineRecipe(const std::vector<OutlineRow>& rows, float width);

// One line per visible row: the row's name on its side, empty on the other.
void rowNameTexts(const std::vector<StructPin>& pins, std::string& inputNames, std::string& outputNames);
} // namespace WB2
