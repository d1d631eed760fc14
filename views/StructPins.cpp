/*
 * Builds the rows behind a structure-view box from the module description and the JSON element,
 * then derives positions, hit tests, outline and name texts from that list. buildStructPins comes
 * first, since the hit test reports the index it stores in each row. Hidden rows stay in the list,
 * so a row's index and its place on screen can differ; visibleOrdinal converts one to the other.
 * For the outline, outlineRows reduces the pins to plain rows, which outlineKey turns into a text
 * key and outlineRecipe into a path.
 */
#include "views/StructPins.h"

#include "core/TextEncoding.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "views/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
constexpr int32_t flagAutoDuplicate = 0x8;
constexpr int32_t flagPrivate = 0x100;
constexpr int32_t flagHidden = 0x2000;
constexpr int32_t flagMinimised = 0x40000;
constexpr int32_t flagContainerIo = 0x80000;

void appendDescribed(std::vector<StructPin>& pins, const Module_Info::PinMap& described, bool gui)
{
    for (const auto& [id, description] : described)
    {
        if (!description)
            continue;
        StructPin pin;
        pin.name = wideToUtf8(description->getName());
        pin.id = id;
        pin.direction = description->getDirection() == 0 ? 0 : 1;
        pin.datatype = static_cast<uint8_t>(description->getDatatype());
        pin.isGuiPin = gui;
        const int32_t flags = description->getFlags();
        // One of the three flags is enough to hide a row, but it still takes up an index: 0x2008
        // is hidden and auto-duplicating.
        pin.visible = (flags & (flagPrivate | flagHidden | flagMinimised)) == 0;
        pin.isContainerIo = (flags & flagContainerIo) != 0;
        pin.autoDuplicate = (flags & flagAutoDuplicate) != 0;
        pins.push_back(std::move(pin));
    }
}

// `to` is the row's final position, because it is inserted after the erase: moving 0 to 2 in a b c
// d gives b c a d. A position outside the list changes nothing.
void moveRow(std::vector<StructPin>& pins, std::size_t from, std::size_t to)
{
    if (from >= pins.size() || to >= pins.size())
        return;
    StructPin row = std::move(pins[from]);
    pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(from));
    pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
}
} // namespace

std::vector<StructPin> buildStructPins(const Module_Info* type, const std::wstring& typeId, const Json::Value& element)
{
    std::vector<StructPin> pins;
    if (type)
    {
        // GUI pins come before DSP pins. Renaming entries in the JSON address rows by position in
        // this order, so swapping the calls would put names on other pins.
        appendDescribed(pins, type->getGuiPins(), true);
        appendDescribed(pins, type->getDspPins(), false);
    }

    // The number an entry refers to. An "Id" sets it, and entries without one count on from there:
    // Id 3, none, Id 9 give 3, 4, 9.
    int64_t running = 0;
    for (const Json::Value& entry : json::readArray(element, "Pins"))
    {
        if (json::has(entry, "Id"))
            running = json::readInt(entry, "Id");
        const bool named = json::has(entry, "name");
        // An entry with both keys adds a complete row, even if it also has "AutoCopy"; the running
        // number becomes its id, not its position.
        if (json::has(entry, "Direction") && json::has(entry, "Datatype"))
        {
            StructPin pin;
            pin.name = json::readString(entry, "name");
            pin.direction = json::readInt(entry, "Direction") == 0 ? 0 : 1;
            pin.datatype = static_cast<uint8_t>(json::readInt(entry, "Datatype"));
            pin.isGuiPin = json::has(entry, "GuiPin");
            pin.id = static_cast<int32_t>(
                std::clamp<int64_t>(running, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            pin.visible = true;
            pin.isContainerIo = true;
            pin.partial = json::has(entry, "partial");
            pins.push_back(std::move(pin));
        }
        else if (!json::has(entry, "AutoCopy"))
        {
            // A negative number names no row.
            if (named && running >= 0 && running < static_cast<int64_t>(pins.size()))
                pins[static_cast<std::size_t>(running)].name = json::readString(entry, "name");
        }
        else
        {
            const int32_t copied = json::readInt(entry, "AutoCopy");
            // Copies have autoDuplicate cleared, so this finds the original even after several
            // copies. Without a match no row is added, though the running number still advances.
            const auto source = std::find_if(
                pins.begin(), pins.end(), [copied](const StructPin& p) { return p.id == copied && p.autoDuplicate; });
            if (source != pins.end())
            {
                StructPin copy = *source;
                if (named)
                    copy.name = json::readString(entry, "name");
                copy.autoDuplicate = false;
                pins.push_back(std::move(copy));
            }
        }
        ++running;
    }

    // The first row still marked goes to the end, below its copies. This waits until the loop is
    // done, because renaming uses positions in the unmoved list.
    const auto duplicating = std::find_if(pins.begin(), pins.end(), [](const StructPin& p) { return p.autoDuplicate; });
    if (duplicating != pins.end())
        moveRow(pins, static_cast<std::size_t>(duplicating - pins.begin()), pins.size() - 1);

    // Positions here count the list after the move above; the rows from 6 up to the old place
    // slide down by one. Shorter lists keep their order.
    if (typeId == L"WB Slider" && pins.size() > 12)
        moveRow(pins, 12, 6);
    else if (typeId == L"WB List Entry" && pins.size() > 8)
        moveRow(pins, 8, 6);

    // Numbered last, since each move above shifts other rows.
    for (std::size_t i = 0; i < pins.size(); ++i)
        pins[i].index = static_cast<int32_t>(i);
    return pins;
}

int32_t visibleRowCount(const std::vector<StructPin>& pins)
{
    return static_cast<int32_t>(std::count_if(pins.begin(), pins.end(), [](const StructPin& p) { return p.visible; }));
}

// With rows shown, hidden, shown, index 2 answers 1: only the visible rows above it count.
int32_t visibleOrdinal(const std::vector<StructPin>& pins, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(pins.size()) || !pins[static_cast<std::size_t>(index)].visible)
        return -1;
    int32_t ordinal = 0;
    for (int32_t i = 0; i < index; ++i)
        ordinal += pins[static_cast<std::size_t>(i)].visible ? 1 : 0;
    return ordinal;
}

drawing::Point structPinPosition(const std::vector<StructPin>& pins, const drawing::Rect& bounds, int32_t index)
{
    const int32_t ordinal = visibleOrdinal(pins, index);
    if (ordinal < 0)
        return {bounds.right, bounds.top + 6.0f + structRowHeight * static_cast<float>(visibleRowCount(pins))};
    const bool output = pins[static_cast<std::size_t>(index)].direction == 1;
    return {output ? bounds.right : bounds.left, bounds.top + 6.0f + structRowHeight * static_cast<float>(ordinal)};
}

PinHit structPinHitTest(const std::vector<StructPin>& pins, const drawing::Rect& bounds, drawing::Point point)
{
    // In a box 60 wide starting at 0, an input's name zone runs from x 18 to 46 and an output's
    // from 14 to 42. Below a width of 24 the zone is empty and only the dots answer.
    const float left = bounds.left + 6.0f;
    const float right = bounds.right - 6.0f;
    const float nameWidth = std::min(right - left, 40.0f);
    PinHit best;
    // 18 squared, so the root is taken once, for the winner. The strict comparison makes exactly
    // 18 a miss and lets the upper of two equally near dots win.
    float bestSquared = 324.0f;
    int32_t guiCount = -1;
    int32_t dspCount = -1;
    int32_t ordinal = 0;
    for (const StructPin& row : pins)
    {
        // Counted before the visibility test, so the ordinals number hidden pins too.
        if (row.isGuiPin)
            ++guiCount;
        else
            ++dspCount;
        if (!row.visible)
            continue;
        const float rowTop = bounds.top + structRowHeight * static_cast<float>(ordinal++);
        const float rowBottom = rowTop + structRowHeight;
        const bool output = row.direction == 1;
        PinHit here;
        here.pin = row.index;
        here.id = row.id;
        here.guiOrdinal = row.isGuiPin ? guiCount : -1;
        here.dspOrdinal = row.isGuiPin ? -1 : dspCount;
        const float nameLeft = output ? right - nameWidth : left + 12.0f;
        const float nameRight = output ? right - 12.0f : left + nameWidth;
        // Both edges belong to the row, so on the line between two rows the upper one answers.
        if (point.x >= nameLeft && point.x <= nameRight && point.y >= rowTop && point.y <= rowBottom)
        {
            here.distance = 0.0f;
            here.nearOnly = false;
            return here;
        }
        const float dy = point.y - (rowTop + 5.5f);
        const float dx = point.x - (output ? bounds.right : bounds.left);
        const float squared = dy * dy + dx * dx;
        if (squared < bestSquared)
        {
            bestSquared = squared;
            best = here;
        }
    }
    // 15 from the centre gives 9, and inside the dot it is 0. A miss also has distance 0, so
    // callers must look at the pin first.
    if (best.pin >= 0)
        best.distance = std::max(std::sqrt(bestSquared) - 6.0f, 0.0f);
    return best;
}

std::vector<OutlineRow> outlineRows(const std::vector<StructPin>& pins, float guiHeight)
{
    std::vector<OutlineRow> rows;
    for (const StructPin& pin : pins)
    {
        if (pin.visible)
            rows.push_back({pin.direction, structRowHeight});
    }
    if (rows.empty() || guiHeight != 0.0f)
        rows.push_back({255, guiHeight != 0.0f ? guiHeight : structRowHeight});
    return rows;
}

// An input, an output and a GUI row of 30 at width 72 give "BF30.000000:72.000000". Pin rows leave
// out their height, so lists differing only there would share a key.
std::string outlineKey(const std::vector<OutlineRow>& rows, float width)
{
    std::string key;
    char number[64];
    for (const OutlineRow& row : rows)
    {
        if (row.direction == 0)
            key += 'B';
        else if (row.direction == 1)
            key += 'F';
        else
        {
            std::snprintf(number, sizeof number, "%f", static_cast<double>(row.height));
            key += number;
        }
    }
    std::snprintf(number, sizeof number, ":%f", static_cast<double>(width));
    key += number;
    return key;
}

// Walks down the left edge, where inputs bulge out, then up the right edge, where outputs do;
// closing the figure draws the top. A single input row at width 72 runs from (0, 0) round the bump
// to (0, 12), on to (66, 12), and curves through (72, 6) to (66, 0).
PathRecipe outlineRecipe(const std::vector<OutlineRow>& rows, float width)
{
    constexpr float s = 3.3166249f;  // the bump's ends lie 1 DIP inside the row, sqrt(11) out
    constexpr float k = 3.3107038f;  // Bezier offset of a quarter circle of radius 6
    constexpr float kc = 2.6892962f; // 6 - k
    // Radius of the small arc between two neighbouring bumps, and how far past the row border a
    // bump meets the straight edge.
    constexpr float joint = 1.2f;
    const auto ccw = drawing::SweepDirection::CounterClockwise;
    const auto cw = drawing::SweepDirection::Clockwise;
    const float w = width;

    PathRecipe path;
    // Returning here also keeps `last` from wrapping round to a huge index.
    if (rows.empty())
        return path;
    const std::size_t last = rows.size() - 1;
    std::vector<float> tops(rows.size());
    float y = 0.0f;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        tops[i] = y;
        y += rows[i].height;
    }
    auto isInput = [&](std::size_t i) { return rows[i].direction == 0; };
    auto isOutput = [&](std::size_t i) { return rows[i].direction == 1; };

    // Left edge, downwards.
    if (isOutput(0))
    {
        path.begin({6.0f, 0.0f}, drawing::FigureBegin::Filled);
        path.bezier({kc, 0.0f}, {0.0f, kc}, {0.0f, 6.0f});
    }
    else
    {
        // (0, 0) already lies on the circle of an input's bump, so that bump starts right at the
        // corner; a GUI row keeps the corner square.
        path.begin({0.0f, 0.0f}, drawing::FigureBegin::Filled);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const float top = tops[i];
        if (isInput(i))
        {
            if (i > 0)
            {
                if (isInput(i - 1))
                    path.arc({-s, top + 1.0f}, joint, cw);
                else
                {
                    path.line({0.0f, top - joint});
                    path.line({-s, top + 1.0f});
                }
            }
            // The bottom line stops 6 short of the right edge, so the upward walk has to open with
            // the matching curve.
            if (i == last)
            {
                path.arc({0.0f, top + 12.0f}, 6.0f, ccw);
                path.line({w - 6.0f, top + 12.0f});
            }
            else
            {
                path.arc({-s, top + 11.0f}, 6.0f, ccw);
            }
        }
        else
        {
            // The bump above ended outside the box, so this returns to the edge. Middle rows
            // otherwise add nothing; the next line spans them.
            if (i > 0 && isInput(i - 1))
                path.line({0.0f, top + joint});
            if (i == last)
            {
                if (isOutput(i))
                {
                    path.line({0.0f, top + 6.0f});
                    path.bezier({0.0f, top + 6.0f + k}, {kc, top + 12.0f}, {6.0f, top + 12.0f});
                    path.line({w, top + 12.0f});
                }
                else
                {
                    path.line({0.0f, top + rows[i].height});
                    path.line({w, top + rows[i].height});
                }
            }
        }
    }

    // Right edge, upwards.
    for (std::size_t n = rows.size(); n-- > 0;)
    {
        const float top = tops[n];
        const float bottom = top + rows[n].height;
        if (isOutput(n))
        {
            // Going upwards, the neighbour already drawn is the row below, n + 1.
            if (n != last)
            {
                if (isOutput(n + 1))
                    path.arc({w + s, bottom - 1.0f}, joint, cw);
                else
                {
                    path.line({w, bottom + joint});
                    path.line({w + s, bottom - 1.0f});
                }
            }
            if (n == 0)
                path.arc({w, top}, 6.0f, ccw);
            else
                path.arc({w + s, top + 1.0f}, 6.0f, ccw);
        }
        else
        {
            if (n == last && isInput(n))
                path.bezier({w - kc, bottom}, {w, top + 6.0f + k}, {w, top + 6.0f});
            if (n != last && isOutput(n + 1))
                path.line({w, bottom - joint});
            if (n == 0)
            {
                if (isInput(n))
                {
                    path.line({w, top + 6.0f});
                    path.bezier({w, top + 6.0f - k}, {w - 6.0f + k, top}, {w - 6.0f, top});
                }
                else
                {
                    path.line({w, top});
                }
            }
        }
    }
    path.end(drawing::FigureEnd::Closed);
    return path;
}

// For input A, a hidden pin and output B the texts are "A\n" and "\nB". Both get the same number
// of lines, which keeps each name level with its row.
void rowNameTexts(const std::vector<StructPin>& pins, std::string& inputNames, std::string& outputNames)
{
    inputNames.clear();
    outputNames.clear();
    bool first = true;
    for (const StructPin& pin : pins)
    {
        if (!pin.visible)
            continue;
        if (!first)
        {
            inputNames += '\n';
            outputNames += '\n';
        }
        first = false;
        (pin.direction == 0 ? inputNames : outputNames) += pin.name;
    }
}
} // namespace WB2
