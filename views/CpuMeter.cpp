/*
 * Paints a load graph above a structure box from a CPU history record. cpuMeterDataOf borrows the
 * record's buffers, and drawCpuMeter paints from back to front: tint, scale lines, status cells,
 * two traces, average. Both rings pass through ringPoints, which unrolls them oldest first, and
 * drawTrace, which thins them with reducePolyline and strokes one open path. The meter lies at
 * negative y in the box's coordinates, inside a clip that is popped on each way out once it is
 * pushed.
 */
#include "views/CpuMeter.h"

#include "document/CpuHistory.h"

#include "views/DrawingHelpers.h"
#include "views/PathRecipe.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
constexpr int ringSize = 100;
constexpr std::size_t maxCells = 132;

bool isCellState(uint8_t state)
{
    return state >= 1 && state <= 3;
}

// A ring entry as a finite log10 value.
float entryOf(const float* ring, int32_t index)
{
    const float value = ring[index];
    // The log10 of a zero load is minus infinity. At -7 the point lands at y = -112 + 175 = 63,
    // below the clip's lower edge at -12, so the trace just drops out of sight.
    return std::isfinite(value) ? value : -7.0f;
}

std::vector<drawing::Point> ringPoints(const float* ring, int32_t position, float left)
{
    std::vector<drawing::Point> points;
    // Folds a negative position too, as the C++ remainder keeps the sign: -1 gives 99.
    const int32_t newest = ((position % ringSize) + ringSize) % ringSize;
    for (int32_t j = 0; j < ringSize; ++j)
    {
        // One past the newest entry is the oldest; j = 99 ends on the newest. An entry of 0 (100
        // %) lies on the top edge at -112, and each decade less is 25 lower, so -2 (1 %) lies at
        // -62.
        const float entry = entryOf(ring, (newest + 1 + j) % ringSize);
        points.push_back({left + 1.01f * static_cast<float>(j), -112.0f - 25.0f * entry});
    }
    return points;
}

void drawTrace(drawing::api::IDeviceContext* context, drawing::api::IFactory* factory,
               const std::vector<drawing::Point>& points, drawing::api::IBrush* brush)
{
    const std::vector<drawing::Point> kept = reducePolyline(points);
    if (kept.empty())
        return;
    PathRecipe path;
    path.begin(kept.front(), drawing::FigureBegin::Hollow);
    for (std::size_t i = 1; i < kept.size(); ++i)
        path.line(kept[i]);
    path.end(drawing::FigureEnd::Open);
    ComRef<drawing::api::IPathGeometry> geometry = path.makeGeometry(factory);
    if (geometry)
        context->drawGeometry(geometry.get(), brush, 1.0f, nullptr);
}
} // namespace

// Copies no samples: the pointers lead into the history, so the result holds only while the
// history lives and its buffers stay in place.
CpuMeterData cpuMeterDataOf(const CpuHistory& history)
{
    CpuMeterData data;
    data.ringA = history.loadHistory.data();
    data.ringB = history.peakHistory.data();
    data.status = history.instanceStates.data();
    data.statusCount = history.instanceStates.size();
    data.average = history.average;
    data.position = history.position;
    return data;
}

drawing::Rect cpuMeterRect(float boxWidth)
{
    const float left = (boxWidth - cpuMeterWidth) / 2.0f;
    return {left, -112.0f, left + cpuMeterWidth, -12.0f};
}

std::vector<drawing::Point> reducePolyline(const std::vector<drawing::Point>& points)
{
    if (points.size() < 2)
        return points;
    std::vector<drawing::Point> kept;
    drawing::Point previous = points.front();
    float anchorX = previous.x;
    float intercept = previous.y - 1000.0f;
    float slope = 0.0f;
    for (const drawing::Point& p : points)
    {
        if (std::fabs(p.x - anchorX) < 0.00001f)
            continue;
        const float d = p.y - ((p.x - anchorX) * slope + intercept);
        if (d > 0.3f || d < -0.3f)
        {
            // Keeps the point before the break; the new line runs from it towards the point that
            // broke the old one. For (0,0), (1,0), (2,0), (3,5) the last is 5 off the flat line,
            // so (2,0) is kept and the result is (0,0), (2,0), (3,5).
            kept.push_back(previous);
            const float run = p.x - previous.x;
            slope = std::fabs(run) < 0.00001f ? 0.0f : (p.y - previous.y) / run;
            intercept = previous.y;
            anchorX = previous.x;
        }
        previous = p;
    }
    // The loop only keeps points before the current one, so the last is added here. If all points
    // share one x, it is the only one returned.
    if (kept.empty() || std::fabs(points.back().x - kept.back().x) > 0.00001f)
        kept.push_back(points.back());
    return kept;
}

std::vector<drawing::Point> statusCellOrigins(const uint8_t* status, std::size_t count, float left)
{
    std::vector<drawing::Point> cells;
    if (!status)
        return cells;
    float x = left + 1.0f;
    float y = -111.0f;
    // Stops at the first other state instead of skipping it, so origin i belongs to status[i],
    // which drawCpuMeter relies on for the colours.
    for (std::size_t i = 0; i < std::min(count, maxCells) && isCellState(status[i]); ++i)
    {
        cells.push_back({x, y});
        x += 5.0f;
        // The 20th cell starts at left + 96; the next would start at left + 101, the meter's edge,
        // and opens a new row instead.
        if (x > left + 96.0f)
        {
            x = left + 1.0f;
            y += 5.0f;
        }
    }
    return cells;
}

void drawCpuMeter(drawing::api::IDeviceContext* context, float boxWidth, const CpuMeterData& data)
{
    if (!context || !data.ringA || !data.ringB)
        return;
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    const drawing::Rect area = cpuMeterRect(boxWidth);
    const float x0 = area.left;
    const float x1 = area.right;
    context->pushAxisAlignedClip(&area);

    auto solid = [context](const drawing::Color& colour) { return solidBrush(context, colour); };
    if (auto back = solid({0.0f, 1.0f, 0.0f, 0.125f}))
        context->fillRectangle(&area, back.get());
    ComRef<drawing::api::ISolidColorBrush> lineBrush = solid(srgbColour(0, 100, 0));
    ComRef<drawing::api::ISolidColorBrush> plotBrush = solid({0.0f, 1.0f, 0.0f, 1.0f});
    if (!lineBrush || !plotBrush)
    {
        // The clip is already pushed; without this pop it would go on cutting later drawing in the
        // context.
        context->popAxisAlignedClip();
        return;
    }

    ComRef<drawing::api::ITextFormat> format;
    if (factory)
    {
        factory->createTextFormat("Arial", drawing::FontWeight::Normal, 0, drawing::FontStretch::Normal, 9.0f, 0,
                                  format.put());
        if (format)
            format->setTextAlignment(static_cast<int32_t>(drawing::TextAlignment::Trailing));
    }

    static const char* const labels[] = {"", "10%", "1%", "0.1%"};
    for (int n = 3; n >= 1; --n)
    {
        // n counts decades below 100 %: n = 2 gives floor(50 - 111.5) = -62, the height ringPoints
        // gives an entry of -2.
        const float y = std::floor(25.0f * static_cast<float>(n) - 111.5f);
        context->drawLine({x0 + 24.0f, y + 0.5f}, {x1, y + 0.5f}, lineBrush.get(), 1.0f, nullptr);
        if (format)
        {
            const drawing::Rect label{x0 + 2.0f, y - 4.5f, x0 + 22.0f, y + 7.5f};
            const std::string text = labels[n];
            context->drawTextU(text.c_str(), static_cast<uint32_t>(text.size()), format.get(), &label, lineBrush.get(),
                               0);
        }
    }

    const std::vector<drawing::Point> cells = statusCellOrigins(data.status, data.statusCount, x0);
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        const uint8_t state = data.status[i];
        const drawing::Color colour = state == 1   ? srgbColour(128, 128, 128)
                                      : state == 2 ? drawing::Color{0.376262f, 0.023153f, 0.023153f, 1.0f}
                                                   : drawing::Color{0.0f, 1.0f, 0.0f, 1.0f};
        plotBrush->setColor(&colour);
        const drawing::Rect cell{cells[i].x, cells[i].y, cells[i].x + 4.0f, cells[i].y + 4.0f};
        context->fillRectangle(&cell, plotBrush.get());
    }

    const drawing::Color grey{0.215861f, 0.215861f, 0.215861f, 1.0f};
    plotBrush->setColor(&grey);
    drawTrace(context, factory.get(), ringPoints(data.ringB, data.position, x0), plotBrush.get());
    const drawing::Color white{1.0f, 1.0f, 1.0f, 1.0f};
    // ringA is drawn last so that it lies over the grey trace.
    plotBrush->setColor(&white);
    drawTrace(context, factory.get(), ringPoints(data.ringA, data.position, x0), plotBrush.get());

    if (format)
    {
        char text[64];
        // The average is a fraction: 0.0123 shows as 1.2300 %.
        std::snprintf(text, sizeof text, "%.4f %%", static_cast<double>(data.average) * 100.0);
        const drawing::Color black{0.0f, 0.0f, 0.0f, 1.0f};
        lineBrush->setColor(&black);
        const drawing::Rect where{x0 + 61.0f, -12.0f, x1, -24.0f};
        const std::string average = text;
        context->drawTextU(average.c_str(), static_cast<uint32_t>(average.size()), format.get(), &where,
                           lineBrush.get(), 0);
    }
    context->popAxisAlignedClip();
}
} // namespace WB2
